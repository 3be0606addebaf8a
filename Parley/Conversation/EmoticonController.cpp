/*
 * Builds the emoticon pop-up. A title, an optional preferences button and a close button sit along
 * the top; a column of category tabs sits on the left, in mBackView, and the picture grid on the
 * right. The tabs come from the source's categories, placed by EmoticonPaletteLayout. The grid
 * shows the category named by the selected tab's text. Every close deletes the palette, and the
 * QPointer in sharedPalette then goes null, so defaultController builds a fresh one. The
 * preferences handler is static and is shared by every palette.
 */
#include "EmoticonController.h"

#include "EmoticonPaletteLayout.h"
#include "EmoticonPaletteSource.h"
#include "KCPaletteChrome.h"
#include "KCPaletteTabButton.h"
#include "Utils/KCUtilities.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// The palette is fixed at 309 by 248: 87 + 222 wide, and 22 + 226 high.
constexpr int kTabWidth = 87;
constexpr int kTabBoxHeight = 226;
constexpr int kGridWidth = 222;
constexpr int kTitleHeight = 22;

std::function<void()> &preferencesHandler()
{
    // Read when a palette is built, to decide whether the button shows, and again when the button
    // is clicked.
    static std::function<void()> handler;
    return handler;
}

QPointer<EmoticonController> &sharedPalette()
{
    static QPointer<EmoticonController> palette;
    return palette;
}

const char kTabOn[] = "tab_on_emoticon";
const char kTabOff[] = "tab_off_e";

} // namespace

EmoticonController *EmoticonController::defaultController()
{
    QPointer<EmoticonController> &palette = sharedPalette();
    if (!palette)
        palette = new EmoticonController(defaultEmoticonPaletteSource());
    return palette;
}

EmoticonController::EmoticonController(const EmoticonPaletteSource *source)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), mSource(source)
{
    // Every way of closing deletes this palette, so nothing may use it after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kTabWidth + kGridWidth, kTitleHeight + kTabBoxHeight);
    setAutoFillBackground(true);

    // The size is fixed above, so width() is 309 here and the title is 249 wide, starting at x 8.
    // The buttons at right insets 44 and 22 then span x 265 to 284 and 287 to 306.
    mTitleField = KCAddPaletteTitle(this, QStringLiteral("EmoticonTitle"), width() - 60, kTitleHeight);

    mPreferencesButton = KCAddPaletteButton(this, QStringLiteral("\u2699"), QStringLiteral("PalettePreferences"), 44);
    // Visibility is decided only here; a handler set later appears only on the next palette built.
    mPreferencesButton->setVisible(bool(preferencesHandler()));
    connect(mPreferencesButton, &QToolButton::clicked, this, &EmoticonController::preferenceAction);

    auto *closeButton = KCAddPaletteButton(this, QStringLiteral("\u2715"), QStringLiteral("PaletteClose"), 22);
    connect(closeButton, &QToolButton::clicked, this, &EmoticonController::closeAction);

    mBackView = new QWidget(this);
    mBackView->setGeometry(0, kTitleHeight, kTabWidth, kTabBoxHeight);

    mEmoticonPalette = new KCEmoticonPaletteView(mSource, this);
    mEmoticonPalette->setGeometry(kTabWidth, kTitleHeight, kGridWidth, kTabBoxHeight);
    mEmoticonPalette->setDelegate(this);
    // The title must exist before the grid, which takes its accessible name from it.
    mEmoticonPalette->setAccessibleName(mTitleField->text());

    reloadEmoticonCategories();
}

EmoticonController::~EmoticonController() = default;

void EmoticonController::setPreferencesHandler(std::function<void()> handler)
{
    preferencesHandler() = std::move(handler);
}

QRect EmoticonController::frameForPoint(const QPoint &point, const QSize &size)
{
    return KCPaletteFrame(point, size, KCFreeAreaAt(point));
}

void EmoticonController::reloadEmoticonCategories()
{
    // The old tabs are deleted first; being children of mBackView, they would otherwise stay on
    // screen.
    qDeleteAll(mTabArray);
    mTabArray.clear();
    const QStringList categories = mSource ? mSource->emoticonLocalCategories() : QStringList();
    const QList<QRect> frames = EmoticonPaletteLayout::tabFrames(int(categories.size()));
    for (qsizetype i = 0; i < categories.size(); ++i) {
        auto *tab = new KCPaletteTabButton(categories[i], mBackView);
        // Each layout frame is converted into mBackView's coordinates using the tab box's height.
        tab->setGeometry(EmoticonPaletteLayout::toWidget(frames[i], kTabBoxHeight));
        tab->setImageName(QLatin1String(i == 0 ? kTabOn : kTabOff));
        tab->setChecked(i == 0);
        tab->setProperty("categoryIndex", int(i));
        // The tab is captured as a pointer; the connection ends when the tab is deleted, for
        // example by the next reload.
        connect(tab, &KCPaletteTabButton::clicked, this, [this, tab] { emoticonCategoryAction(tab); });
        tab->show();
        mTabArray.append(tab);
    }
}

void EmoticonController::emoticonCategoryAction(KCPaletteTabButton *tab)
{
    for (KCPaletteTabButton *each : mTabArray) {
        each->setImageName(QLatin1String(each == tab ? kTabOn : kTabOff));
        each->setChecked(each == tab);
    }
    // The tab's text doubles as the category key, so a tab's label must match its category's name
    // in the source.
    mEmoticonPalette->setEmoticonCategory(tab->text());
}

void EmoticonController::showEmoticonPalette(const QPoint &point, EmoticonPaletteDelegate *delegate)
{
    mDelegate = delegate;
    setGeometry(frameForPoint(point, size()));
    // Because each palette is deleted on close, this runs once per palette and selects the first
    // tab; with no categories, nothing is selected.
    if (mIsFirstShow) {
        if (!mTabArray.isEmpty())
            emoticonCategoryAction(mTabArray.first());
        mIsFirstShow = false;
    }
    show();
    raise();
    activateWindow();
    mEmoticonPalette->setFocus();
}

void EmoticonController::preferenceAction()
{
    // The handler runs before close, which deletes the palette.
    if (preferencesHandler())
        preferencesHandler()();
    close();
}

void EmoticonController::emoticonPaletteViewDidSelectEmoticon(KCEmoticonPaletteView *view, const QString &token)
{
    // The delegate is told before close(), because closing deletes this palette.
    if (mDelegate)
        mDelegate->emoticonPaletteViewDidSelectEmoticon(view, token);
    close();
}

void EmoticonController::keyPressEvent(QKeyEvent *event)
{
    // Escape closes, and so deletes, the palette; every other key goes to the base class.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
