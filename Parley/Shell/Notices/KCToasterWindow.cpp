/*
 * Builds the pop-up notice window. The constructor makes it a tool window that shows without
 * activating and has a fixed size. It starts at opacity 0 and creates an icon label, a close
 * button, and two emoticon views for the head and the body. placeHeadLine() runs again whenever
 * the icon's geometry or pixmap or the close button's geometry changes, so the head line always
 * fills what is left of its row. paintEvent() draws either the given background stretched over the
 * window or a rounded shaded card. Left presses emit clicked(), the close button emits
 * closeClicked(), and an accepted close emits closed().
 */
#include "KCToasterWindow.h"

#include "ImageRegistry.h"
#include "KCEmoticonView.h"
#include "Utils/KCUtilities.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace parley::shell {

namespace {

// The notice's text is the buddy list's rows' size.
constexpr qreal kTextSize = 11;
// The head line's row, and the room it keeps from the edges and the icon.
constexpr int kHeadTop = 12;
constexpr int kHeadHeight = 18;
constexpr int kMargin = 10;
constexpr int kHeadGap = 6;
// 175 - 20 = 155: the close button's default left edge.
constexpr int kCloseLeft = KCToasterWindow::kWidth - 20;

} // namespace

KCToasterWindow::KCToasterWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      mIconView(new QLabel(this)),
      mCloseButton(new QToolButton(this)),
      mEmoticonHead(new KCEmoticonView(this)),
      mEmoticonBody(new KCEmoticonView(this))
{
    setObjectName(QStringLiteral("ToasterWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    // The window stays invisible after show() until its opacity is raised.
    setWindowOpacity(0);
    setAccessibleName(KCLocalizedString(QStringLiteral("NoticeWindowName")));

    mIconView->setObjectName(QStringLiteral("iconView"));
    mIconView->setGeometry(10, 10, 32, 32);
    mIconView->setAlignment(Qt::AlignCenter);

    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    // With y from 6 to 19, the button overlaps the head row (12 to 29), so placeHeadLine stops the
    // head line before it.
    mCloseButton->setGeometry(kCloseLeft, 6, 14, 14);
    mCloseButton->setAutoRaise(true);
    mCloseButton->setFocusPolicy(Qt::NoFocus);
    const QPixmap close = ImageRegistry::pixmap(QStringLiteral("toast_close"));
    // Without the registered image, the button shows a text glyph instead.
    if (close.isNull())
        mCloseButton->setText(QStringLiteral("\u00D7"));
    else
        mCloseButton->setIcon(close);
    mCloseButton->setIconSize(QSize(10, 10));
    mCloseButton->setToolTip(KCLocalizedString(QStringLiteral("NoticeClose")));
    mCloseButton->setAccessibleName(KCLocalizedString(QStringLiteral("NoticeClose")));
    connect(mCloseButton, &QToolButton::clicked, this, &KCToasterWindow::closeClicked);

    mEmoticonHead->setObjectName(QStringLiteral("emoticonHead"));
    // The icon has no pixmap yet, so left = 10. The close button at 155 gives right = 153, and the
    // head line becomes (10, 12, 143, 18).
    placeHeadLine();
    mEmoticonHead->setMultiLine(false);
    mEmoticonHead->setTextSize(kTextSize);
    mEmoticonHead->setFocusPolicy(Qt::NoFocus);

    mEmoticonBody->setObjectName(QStringLiteral("emoticonBody"));
    mEmoticonBody->setGeometry(44, 34, 124, 82);
    mEmoticonBody->setMultiLine(true);
    mEmoticonBody->setTextSize(kTextSize);
    mEmoticonBody->setAllowEnter(false);
    mEmoticonBody->setFocusPolicy(Qt::NoFocus);
}

void KCToasterWindow::setCloseButtonRect(const QRect &rect)
{
    mCloseButton->setGeometry(rect);
    placeHeadLine();
}

void KCToasterWindow::setIconRect(const QRect &rect)
{
    mIconView->setGeometry(rect);
    placeHeadLine();
}

void KCToasterWindow::placeHeadLine()
{
    // The whole row but for an icon or the close button on it (the chat
    // skin puts its icon below the head line, the close button at its end).
    const QRect row(0, kHeadTop, kWidth, kHeadHeight);
    const QRect icon = mIconView->geometry();
    const QRect close = mCloseButton->geometry();
    // An icon slot without a pixmap, or lying off the row, does not push the head line right.
    const bool iconOnRow = !mIconView->pixmap().isNull() && icon.intersects(row);
    // An icon at (10, 10, 32, 32) has right() = 41, so the head line starts at 41 + 1 + 6 = 48.
    const int left = iconOnRow ? icon.right() + 1 + kHeadGap : kMargin;
    // A close button that is off the row, or left of the head's start, is ignored, and the head
    // line runs to 175 - 10 = 165.
    const int right = close.intersects(row) && close.left() > left ? close.left() - 2 : kWidth - kMargin;
    mEmoticonHead->setGeometry(left, kHeadTop, right - left, kHeadHeight);
}

void KCToasterWindow::setIconImage(const QPixmap &image)
{
    // Scaled to the label's size times the image's device pixel ratio, keeping its aspect. A 2.0
    // image in the 32 x 32 label gets 64 x 64 pixels. A null image clears the label.
    mIconView->setPixmap(image.isNull() ? QPixmap()
                                        : image.scaled(mIconView->size() * image.devicePixelRatio(),
                                                       Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Gaining or losing a pixmap changes whether the icon counts on the head row.
    placeHeadLine();
}

void KCToasterWindow::setBackgroundImage(const QPixmap &image)
{
    mBackground = image;
    update();
}

void KCToasterWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!mBackground.isNull()) {
        // A given background covers the whole window and replaces the drawn card.
        painter.drawPixmap(rect(), mBackground);
        return;
    }
    // The plain panel: a rounded card with a soft top-to-bottom shade.
    QPainterPath card;
    // The half-pixel inset puts the one-pixel border on pixel centres, and the corners have radius
    // 8.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
    shade.setColorAt(1, QColor(0xe4, 0xea, 0xf3));
    painter.fillPath(card, shade);
    painter.setPen(QColor(0x8a, 0x9b, 0xb4));
    painter.drawPath(card);
}

void KCToasterWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The close button is a child widget and takes its own presses, so only presses elsewhere
        // reach here and count as a click.
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mousePressEvent(event);
}

void KCToasterWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // closed() is emitted only when the close actually went through.
    if (event->isAccepted())
        emit closed();
}

} // namespace parley::shell
