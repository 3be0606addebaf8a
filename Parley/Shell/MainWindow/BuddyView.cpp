/*
 * Lays out the buddy window's main view from top to bottom. The own status button sits beside the
 * status and nickname lines, followed by a row of portal buttons, a framed slot for the buddy list
 * and a row of tool buttons. Two slots take widgets from outside through fillSlot, which swaps a
 * slot's contents. Each swap reruns orderTabs, so Tab runs from the own status to the status
 * widget, then the list, then the buttons. Buttons whose image is missing show a symbol drawn in
 * its place, and the status button shows a coloured dot.
 */
#include "BuddyView.h"

#include "ImageRegistry.h"
#include "KCMenuButton.h"
#include "Utils/KCUtilities.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace parley::shell {

namespace {

// Our image of that name or, while it is missing, a symbol drawn in its
// place, so that no button is blank.
QPixmap imageOr(const char *imageName, const QString &symbol, const QFont &font, const QColor &color)
{
    // An image that is found is used as it is, at its own size.
    const QPixmap image = ImageRegistry::pixmap(QLatin1String(imageName));
    if (!image.isNull())
        return image;
    // Drawn at device pixel ratio 2: 40x36 pixels that lay out as 20x18 and stay sharp on dense
    // screens.
    QPixmap drawn(QSize(20, 18) * 2);
    drawn.setDevicePixelRatio(2);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    QFont symbolFont = font;
    symbolFont.setPixelSize(15);
    painter.setFont(symbolFont);
    // The symbol is centred in the logical 20x18 box, in 15 px of the button's font and its
    // ButtonText colour.
    painter.drawText(QRect(0, 0, 20, 18), Qt::AlignCenter, symbol);
    return drawn;
}

QToolButton *toolButton(QWidget *parent, const char *objectName, const char *imageName, const QString &symbol,
                        const QString &text = {})
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoRaise(true);
    const QPixmap image = imageOr(imageName, symbol, button->font(), button->palette().color(QPalette::ButtonText));
    button->setIcon(image);
    // The icon size follows the image's logical size, for example 20x18 for a drawn symbol.
    button->setIconSize(image.deviceIndependentSize().toSize());
    button->setText(text);
    // A button given text shows it beside the icon; in this view, that is the mail and memo
    // counts.
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    return button;
}

// The widget a slot holds, if any.
QWidget *slotWidget(QWidget *slot)
{
    // fillSlot leaves at most one item in a slot, at index 0. An empty slot gives null.
    QLayoutItem *item = slot->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

// The first widget in `widget` (itself or inside it, in the order they were
// made) that Tab stops at, as `view` will show it: a container takes no focus
// of its own. Not by the focus chain, which orderTabs() rearranges.
QWidget *tabStopIn(QWidget *widget, const QWidget *view)
{
    if (!widget)
        return nullptr;
    const auto stops = [view](const QWidget *w) {
        // Tests the TabFocus bit rather than equality, so StrongFocus and WheelFocus count too.
        // Visibility is judged relative to view, so stops are found even while the window itself
        // is hidden.
        return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(view);
    };
    if (stops(widget))
        return widget;
    // findChildren looks through every descendant, not only direct children; the first one that
    // matches wins.
    const QList<QWidget *> inside = widget->findChildren<QWidget *>();
    const auto found = std::find_if(inside.begin(), inside.end(), stops);
    return found == inside.end() ? nullptr : *found;
}

} // namespace

BuddyView::BuddyView(QWidget *parent)
    : QWidget(parent), mStatusSlot(new QWidget(this)), mBuddyListSlot(new QFrame(this))
{
    setObjectName(QStringLiteral("BuddyView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto *top = new QHBoxLayout;
    myStatusButton = new KCMenuButton(this);
    myStatusButton->setObjectName(QStringLiteral("myStatusButton"));
    myStatusButton->setFlat(true);
    // Runs after myStatusButton exists, because setStatusImage sets its icon.
    setStatusImage(QStringLiteral("32x32_normal"));
    myStatusButton->setFixedSize(36, 36);
    top->addWidget(myStatusButton);
    auto *names = new QVBoxLayout;
    mStatusSlot->setObjectName(QStringLiteral("statusSlot"));
    auto *statusLayout = new QVBoxLayout(mStatusSlot);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    // The status slot's first content. setStatusWidget hides this label when another widget takes
    // its place.
    buddyStatusField = new QLabel(mStatusSlot);
    buddyStatusField->setTextFormat(Qt::PlainText);
    QFont bold = buddyStatusField->font();
    bold.setBold(true);
    buddyStatusField->setFont(bold);
    statusLayout->addWidget(buddyStatusField);
    names->addWidget(mStatusSlot);
    nickNameView = new QLabel(this);
    nickNameView->setObjectName(QStringLiteral("nickNameView"));
    nickNameView->setTextFormat(Qt::PlainText);
    names->addWidget(nickNameView);
    top->addLayout(names, 1);
    sessionMgrButton = toolButton(this, "sessionMgrButton", "main_device01", QStringLiteral("\u2338"));
    sessionMgrButton->hide();
    // Aligned, so that its fixed height does not cap the row's: the own
    // status and nickname keep their whole height while it shows.
    top->addWidget(sessionMgrButton, 0, Qt::AlignVCenter);
    layout->addLayout(top);

    auto *portal = new QHBoxLayout;
    velaButton = toolButton(this, "velaButton", "20x15_vela", QStringLiteral("V"));
    orchardButton = toolButton(this, "orchardButton", "20x15_orchard", QStringLiteral("O"));
    homeButton = toolButton(this, "homeButton", "GoHomeButton", QStringLiteral("\u2302"));
    // The "0" is the count shown beside the mail and memo icons until it is replaced.
    mailButton = toolButton(this, "mailButton", "20x15_mail", QStringLiteral("\u2709"), QStringLiteral("0"));
    memoButton = toolButton(this, "memoButton", "20x15_memo", QStringLiteral("\u270E"), QStringLiteral("0"));
    for (QToolButton *button : {velaButton, orchardButton, homeButton})
        portal->addWidget(button);
    portal->addStretch(1);
    portal->addWidget(mailButton);
    portal->addWidget(memoButton);
    layout->addLayout(portal);

    mBuddyListSlot->setObjectName(QStringLiteral("buddyListSlot"));
    // Framed and filled with the Base colour, so an empty list slot still looks like a list.
    static_cast<QFrame *>(mBuddyListSlot)->setFrameShape(QFrame::StyledPanel);
    mBuddyListSlot->setAutoFillBackground(true);
    mBuddyListSlot->setBackgroundRole(QPalette::Base);
    auto *listLayout = new QVBoxLayout(mBuddyListSlot);
    listLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mBuddyListSlot, 1);

    auto *bottom = new QHBoxLayout;
    viewTypeButton = toolButton(this, "viewTypeButton", "main_viewtype", QStringLiteral("\u2630"));
    addBuddyButton = toolButton(this, "addBuddyButton", "main_addbuddy", QStringLiteral("+"));
    addGroupButton = toolButton(this, "addGroupButton", "main_addgroup", QStringLiteral("\u229E"));
    smsButton = toolButton(this, "smsButton", "main_sms", QStringLiteral("\u2706"));
    communicationViewerButton = toolButton(this, "communicationViewerButton", "main_msgviewer", QStringLiteral("\u25A4"));
    for (QToolButton *button : {viewTypeButton, addBuddyButton, addGroupButton, smsButton, communicationViewerButton})
        bottom->addWidget(button);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    // Tooltips are set here and again by any later call to retranslate.
    retranslate();
}

void BuddyView::setStatusImage(const QString &imageName)
{
    QPixmap image = ImageRegistry::pixmap(imageName);
    if (image.isNull()) {
        // A dot in the status's colour while our image is missing.
        const QColor colour = imageName.endsWith(QLatin1String("normal")) ? QColor(0x3c, 0xb3, 0x4a)
            : imageName.endsWith(QLatin1String("busy"))                   ? QColor(0xd9, 0x3b, 0x30)
            : imageName.endsWith(QLatin1String("other"))                  ? QColor(0xf0, 0x9a, 0x1a)
                                                                          : QColor(0x9a, 0x9a, 0x9a);
        // For example, "32x32_normal" takes the first colour, and a name with none of the three
        // endings takes grey. The dot is 16 units, inset 4, on a 24x24 logical icon drawn at 48x48
        // pixels.
        image = QPixmap(QSize(24, 24) * 2);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(colour.darker(130));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(4, 4, 16, 16));
    }
    // A found image keeps its own size, and a drawn dot gives a 24x24 icon.
    myStatusButton->setIcon(image);
    myStatusButton->setIconSize(image.deviceIndependentSize().toSize());
}

void BuddyView::retranslate()
{
    const std::pair<QToolButton *, const char *> tips[] = {
        {velaButton, "ToolTipVelaMain"},       {orchardButton, "ToolTipOrchardMain"},
        {homeButton, "ToolTipGoMyHome"},       {mailButton, "ToolTipReadMail"},
        {memoButton, "ToolTipReadMemo"},       {viewTypeButton, "ToolTipViewType"},
        {addBuddyButton, "ToolTipAddBuddy"},   {addGroupButton, "ToolTipAddGroup"},
        {smsButton, "ToolTipSMS"},             {communicationViewerButton, "ToolTipMsgViewer"},
    };
    // myStatusButton and sessionMgrButton get no tooltip here.
    for (const auto &[button, key] : tips)
        button->setToolTip(parley::KCLocalizedString(QLatin1String(key)));
}

void BuddyView::fillSlot(QWidget *slot, QWidget *widget)
{
    QLayout *layout = slot->layout();
    // Takes every item out. Deleting a layout item leaves its widget alive, so old widgets are
    // only hidden and stay children of the slot.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->hide();
        delete item;
    }
    // A null widget leaves the slot empty.
    if (widget) {
        // Reparenting into the slot makes the slot, and so this view, the widget's Qt parent.
        widget->setParent(slot);
        layout->addWidget(widget);
        widget->show();
    }
}

void BuddyView::setStatusWidget(QWidget *widget)
{
    fillSlot(mStatusSlot, widget);
    // The tab chain depends on what the slots hold, so it is rebuilt after each swap.
    orderTabs();
}

void BuddyView::setBuddyListWidget(QWidget *widget)
{
    fillSlot(mBuddyListSlot, widget);
    orderTabs();
}

void BuddyView::orderTabs()
{
    // Filled slots join the focus chain at its end, after every tool button.
    // The list comes right after the own status instead, the buttons after
    // it: Tab reaches the buddies at once and every button still by keyboard.
    QWidget *const chain[] = {myStatusButton,
                              tabStopIn(slotWidget(mStatusSlot), this),
                              tabStopIn(slotWidget(mBuddyListSlot), this),
                              sessionMgrButton,
                              velaButton,
                              orchardButton,
                              homeButton,
                              mailButton,
                              memoButton,
                              viewTypeButton,
                              addBuddyButton,
                              addGroupButton,
                              smsButton,
                              communicationViewerButton};
    // Each entry is chained after the previous entry that is not null, so empty slots, or slots
    // with no tab stop, drop out while the rest stay linked in order.
    QWidget *previous = nullptr;
    for (QWidget *widget : chain) {
        if (!widget)
            continue;
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void BuddyView::focusBuddyList()
{
    // Does nothing when the list slot is empty or nothing in it takes Tab focus.
    if (QWidget *stop = tabStopIn(slotWidget(mBuddyListSlot), this))
        stop->setFocus(Qt::OtherFocusReason);
}

} // namespace parley::shell
