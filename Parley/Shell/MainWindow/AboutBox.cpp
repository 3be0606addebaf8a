/*
 * Builds the single About window: a frameless dialog whose white view holds the title, the version
 * line and a user line. sharedBox creates it on demand and keeps a weak pointer. WA_DeleteOnClose
 * deletes the window on every close, which clears that pointer, so the next call builds a fresh
 * one. The user line is refilled each time the window is shown or activated.
 */
#include "AboutBox.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "KCDefaultFont.h"
#include "ParleyVersion.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace parley::shell {

// A QPointer, so it reads null once the window has been deleted.
QPointer<AboutBox> AboutBox::sShared;

AboutBox *AboutBox::sharedBox(std::function<bool()> isSignedIn)
{
    if (!sShared)
        sShared = new AboutBox;
    // An empty function leaves the one given earlier in place, so a later call without it keeps
    // naming the user.
    if (isSignedIn)
        sShared->mIsSignedIn = std::move(isSignedIn);
    return sShared;
}

AboutBox *AboutBox::existingBox() { return sShared; }

AboutBox::AboutBox() : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    // Every close deletes the window, so hideWindow, a click or a loss of focus each ends this
    // instance.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(KCLocalizedString(QStringLiteral("MenuAbout")));
    setFont(GetDefaultFontOfSize(11));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    whiteView = new KCWhiteView(this);
    // This box receives whiteViewClicked; the destructor clears the delegate again.
    whiteView->setDelegate(this);
    outer->addWidget(whiteView);
    QPalette text = palette();
    text.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    whiteView->setPalette(text);

    // Clicks on the labels reach the white view beneath them.
    auto *layout = new QVBoxLayout(whiteView);
    layout->setContentsMargins(28, 24, 28, 24);
    auto *name = new QLabel(KCLocalizedString(QStringLiteral("ParleyTitle")), whiteView);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    versionField = new QLabel(whiteView);
    versionField->setObjectName(QStringLiteral("versionField"));
    versionField->setAlignment(Qt::AlignCenter);
    userField = new QLabel(whiteView);
    userField->setObjectName(QStringLiteral("userField"));
    userField->setAlignment(Qt::AlignCenter);
    // Plain text, so a user's name is never read as markup.
    userField->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    layout->addSpacing(8);
    layout->addWidget(versionField);
    layout->addWidget(userField);
    // With the labels transparent to the mouse, every click reaches the white view, and
    // whiteViewClicked closes the window.
    for (QLabel *label : whiteView->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    versionField->setText(versionText());
    // At least 300 wide, with the height taken from the layout. The fixed size is set before
    // centring, so rect() is final.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString AboutBox::versionText()
{
    return QStringLiteral("%1  ( build:%2 )").arg(QLatin1String(kBundleVersion), QLatin1String(kBuildVersion));
}

void AboutBox::showWindow()
{
    show();
    raise();
    activateWindow();
    // Filled at once too: without a window manager the window may never become active.
    windowDidBecomeKey();
}

void AboutBox::hideWindow() { close(); }

void AboutBox::windowDidBecomeKey()
{
    // A missing callback counts as not signed in, and the name stays empty.
    const bool signedIn = mIsSignedIn && mIsSignedIn();
    // The localized AboutUser text takes the name as %1, which is empty when nobody is signed in.
    const QString name = signedIn ? PLMyInfoManager::sharedManager().name() : QString();
    userField->setText(KCLocalizedString(QStringLiteral("AboutUser")).arg(name));
}

bool AboutBox::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        windowDidBecomeKey();
    else if (event->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(event);
}

// Clears the delegate before QWidget's destructor deletes the white view as a child, so that view
// never calls back into a half-destroyed box.
AboutBox::~AboutBox() { whiteView->setDelegate(nullptr); }

void AboutBox::whiteViewClicked(KCWhiteView *) { close(); }

} // namespace parley::shell
