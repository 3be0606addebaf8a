/*
 * Paints the buddy list's rows as the tree view's item delegate, and supplies their height and the
 * group-name editor. A group row is drawn by the style in a bold copy of the cell's font. A buddy
 * row gets the style's background, a status icon, the display text laid out piece by piece with
 * emoticon images and an ellipsis, and, when enabled, the talk and home buttons. Painting records
 * the buttons' x positions in mButtons, which the view's hit test reads, so those positions exist
 * only after a buddy row has been painted and are cleared while the buttons are hidden. Presses
 * come back through talkAction and orchardAction to mDelegate.
 */
#include "KCParleyCell.h"

#include "BuddyListModel.h"
#include "BuddyString.h"
#include "EmoticonManager.h"
#include "ImageRegistry.h"
#include "KCDefaultFont.h"
#include "Log.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace parley {

namespace {

// The colour of unselected text; selected rows draw in white.
const QColor kTextColor(48, 48, 48);

// Gives null for group rows or any non-buddy row, so callers only need to test the pointer.
PLBuddyPtr buddyAt(const QModelIndex &index)
{
    if (index.data(BuddyListModel::KindRole).toInt() != BuddyListModel::BuddyItem)
        return nullptr;
    return index.data(BuddyListModel::BuddyRole).value<PLBuddyPtr>();
}

// Near-opaque white, so a plate hides the selection colour beneath a button.
const QColor kButtonPlateColor(255, 255, 255, 235);
constexpr qreal kButtonPlateRadius = 3.0;

// Uses integer division; for example, a 24-wide area at x=100 and a 16-wide image give x=104.
QRect centredIn(const QRect &area, const QSize &size)
{
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

} // namespace

KCParleyCell::KCParleyCell(QObject *parent) : QStyledItemDelegate(parent), mFont(GetDefaultFontOfSize(11)) {}

// A buddy with the BL bit set gets a block icon, the offline one for status 0. Other buddies
// follow the status table, where an out-of-range code gives an empty name and so a null image.
QString KCParleyCell::iconNameForBuddy(const PLBuddy &buddy)
{
    if (buddy.buddyFlagBLBit())
        return buddy.status() == 0 ? QStringLiteral("16x16_offlineBlock") : QStringLiteral("16x16_onlineBlock");
    return BuddyString::buddyStatusImageName(buddy.status());
}

// A null buddy counts as disabled, here and for the home button.
bool KCParleyCell::isTalkButtonEnabled(const PLBuddy *buddy) { return buddy && buddy->isTalkAvailable(); }

bool KCParleyCell::isOrButtonEnabled(const PLBuddy *buddy) { return buddy && !buddy->orchardCMN().isEmpty(); }

QString KCParleyCell::talkImageName(const PLBuddy *buddy)
{
    return isTalkButtonEnabled(buddy) ? QStringLiteral("talk_on(16x16)") : QStringLiteral("talk_off(16x16)");
}

QString KCParleyCell::orchardImageName(const PLBuddy *buddy)
{
    if (!isOrButtonEnabled(buddy))
        return QStringLiteral("home_off(16x16)");
    // An enabled home button shows "home_new" while the guest book has a new post.
    return buddy->isOrchardGuestBookHasNewPost() ? QStringLiteral("home_new(16x16)") : QStringLiteral("home_on(16x16)");
}

// mImages caches each name on first use, including a null pixmap when the registry has none, so a
// missing image is not asked for again. An empty name is never cached.
QPixmap KCParleyCell::image(const QString &name) const
{
    if (name.isEmpty())
        return {};
    auto found = mImages.constFind(name);
    if (found == mImages.constEnd())
        found = mImages.insert(name, ImageRegistry::pixmap(name));
    return found.value();
}

KCParleyCellGeometry KCParleyCell::geometryForRow(const QRect &rect, const PLBuddy *buddy) const
{
    KCParleyCellImageSizes sizes;
    // With a null buddy, the icon size stays at its default.
    if (buddy)
        sizes.icon = image(iconNameForBuddy(*buddy)).deviceIndependentSize().toSize();
    // The text leaves room for the enabled images, as they are the widest.
    sizes.talk = image(QStringLiteral("talk_on(16x16)")).deviceIndependentSize().toSize();
    sizes.orchard = image(QStringLiteral("home_on(16x16)")).deviceIndependentSize().toSize();
    // The layout gets the left margin and whether buttons show, and places the icon, text and
    // buttons from these.
    return KCParleyCellLayout(rect, sizes, mLeftMargin, mIsShowButton);
}

const EmoticonManager &KCParleyCell::catalogue() const
{
    // The shared emoticon manager is fetched on first use only.
    if (!mCatalogue)
        mCatalogue = &EmoticonManager::sharedManager();
    return *mCatalogue;
}

QPixmap KCParleyCell::emoticon(const QString &token) const
{
    // A null path means the token has no file, and then a null pixmap is returned.
    const QString path = catalogue().emoticonFileNameForEmoticon(token);
    QPixmap pixmap;
    // The process-wide QPixmapCache is keyed by file path, so rows showing the same emoticon share
    // one load.
    if (!path.isNull() && !QPixmapCache::find(path, &pixmap)) {
        pixmap = QPixmap(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

KCEmoticonLayout KCParleyCell::layoutText(const QString &text, const QRect &textRect) const
{
    const QFontMetricsF metrics(mFont);
    KCEmoticonLayoutMetrics measure;
    measure.textWidth = [&](const QString &s) { return metrics.horizontalAdvance(s); };
    // With emoticons off, or a token whose image is missing, a token is text.
    measure.imageSize = [&](const QString &piece) {
        // Zero size marks the piece as text to the layout.
        return mIsShowEmoticon && catalogue().isEmoticon(piece) ? QSizeF(catalogue().emoticonImageSize(piece))
                                                                 : QSizeF();
    };
    // A name is one line: a line break in it shows as a space.
    const QString line = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QStringList pieces =
        mIsShowEmoticon ? EmoticonManager::emoticonParsingWithString(line, &catalogue()) : QStringList{line};
    // The measuring lambdas capture locals by reference, which holds because they are used only
    // within this call.
    return KCLayoutEmoticonPieces(pieces, QRectF(textRect), KCEmoticonLayoutOptions{}, measure);
}

void KCParleyCell::paintBuddy(QPainter *painter, const QStyleOptionViewItem &option, const PLBuddy &buddy,
                              const QString &text) const
{
    const QRect &rect = option.rect;
    const KCParleyCellGeometry g = geometryForRow(rect, &buddy);
    painter->drawPixmap(g.iconRect.topLeft(), image(iconNameForBuddy(buddy)));

    const QFontMetricsF metrics(mFont);
    // Centres the font's height in the row. For example, y=40, height 20, font height 14 and
    // ascent 11 give a baseline at 40+3+11=54.
    const qreal baseline = rect.y() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    const bool highlighted = option.state & QStyle::State_Selected;
    painter->setFont(mFont);
    painter->setPen(highlighted ? QColor(Qt::white) : kTextColor);
    // Only the line's x positions are taken; the row centres its text and images.
    const KCEmoticonLayout line = layoutText(text, g.textRect);
    for (const KCEmoticonLayoutItem &item : line.items) {
        switch (item.kind) {
        case KCEmoticonLayoutItem::Kind::Image: {
            const QPixmap image = emoticon(item.text);
            const QSizeF size = item.rect.size();
            // Each emoticon is centred vertically by its own height, while its x comes from the
            // layout.
            painter->drawPixmap(QRectF(QPointF(item.rect.left(), rect.y() + (rect.height() - size.height()) / 2), size),
                                image, QRectF(image.rect()));
            break;
        }
        case KCEmoticonLayoutItem::Kind::Text: painter->drawText(QPointF(item.rect.left(), baseline), item.text); break;
        case KCEmoticonLayoutItem::Kind::Ellipsis:
            // The ellipsis is drawn as separate dots, one per character of the item, spaced by the
            // layout's dotWidth.
            for (int i = 0; i < item.text.size(); ++i)
                painter->drawText(QPointF(item.rect.left() + i * line.dotWidth, baseline), QStringLiteral("."));
            break;
        }
    }

    // A button is pressed where it is drawn: the positions are reported
    // only while the buttons show.
    if (mIsShowButton) {
        const QPixmap talk = image(talkImageName(&buddy));
        const QPixmap home = image(orchardImageName(&buddy));
        const QRect talkImage = centredIn(g.talkRect, talk.deviceIndependentSize().toSize());
        const QRect homeImage = centredIn(g.orchardRect, home.deviceIndependentSize().toSize());
        if (highlighted) {
            // The buttons' colours drown in the selection band (the home
            // button's blue in its blue): each sits on a light plate there,
            // which keeps its look, and so its state, as on any other row.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(kButtonPlateColor);
            // The plates go down before the images, so each image sits on top of its plate.
            for (const QRect &plate : {talkImage, homeImage})
                painter->drawRoundedRect(QRectF(plate), kButtonPlateRadius, kButtonPlateRadius);
            painter->restore();
        }
        painter->drawPixmap(talkImage, talk);
        painter->drawPixmap(homeImage, home);
        // One cell paints every row, so the last painted buddy row's positions are the ones the
        // view tests.
        mButtons->setTalkStartX(g.talkX, g.talkRect.width());
        mButtons->setOrStartX(g.orchardX, g.orchardRect.width());
    } else {
        // With the buttons hidden, the positions are cleared, so a press reaches the row.
        mButtons->clearTalkButtonX();
        mButtons->clearOrButtonX();
    }
}

void KCParleyCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int kind = index.data(BuddyListModel::KindRole).toInt();
    if (kind == BuddyListModel::GroupItem) {
        QStyleOptionViewItem groupOption(option);
        // initStyleOption fills in the group's text and state, and the font is then replaced with
        // a bold copy.
        initStyleOption(&groupOption, index);
        groupOption.font = mFont;
        groupOption.font.setBold(true);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &groupOption, painter, widget);
        return;
    }
    const PLBuddyPtr buddy = buddyAt(index);
    if (!buddy)
        return;
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    // Clearing text and icon leaves the style drawing only the selection and hover background; the
    // cell draws the content itself.
    background.text.clear();
    background.icon = {};
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    painter->save();
    // The clip keeps long pieces and plates inside the row.
    painter->setClipRect(option.rect);
    paintBuddy(painter, option, *buddy, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize KCParleyCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Every row gets the fixed height, and the width comes from the base delegate.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

QWidget *KCParleyCell::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only group lines are edited, and only a group with an ID.
    if (index.data(BuddyListModel::KindRole).toInt() != BuddyListModel::GroupItem) {
        // A buddy row gets no editor; the attempt is only logged.
        if (const PLBuddyPtr buddy = buddyAt(index))
            plLog(QStringLiteral("selected buddycell : %1").arg(buddy->name()));
        return nullptr;
    }
    const PLGroupPtr group = index.data(BuddyListModel::GroupRole).value<PLGroupPtr>();
    // A group with an empty ID cannot be renamed.
    if (!group || group->groupID().isEmpty())
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setFont(mFont);
    editor->setFrame(false);
    (void)option;
    return editor;
}

void KCParleyCell::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The bare name, without the counts of the title.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(index.data(Qt::EditRole).toString());
}

void KCParleyCell::talkAction(const QModelIndex &index)
{
    // A non-buddy row or an unset delegate is ignored, as in orchardAction.
    if (const PLBuddyPtr buddy = buddyAt(index); buddy && mDelegate)
        mDelegate->memoAction(buddy);
}

void KCParleyCell::orchardAction(const QModelIndex &index)
{
    if (const PLBuddyPtr buddy = buddyAt(index); buddy && mDelegate)
        mDelegate->orchardAction(buddy);
}

} // namespace parley
