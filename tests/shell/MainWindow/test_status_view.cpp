// The own status: the table of statuses and profile commands, and the
// own-status view of the main window that offers them.
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/MainWindow/KCStatusViewWidget.h"
#include "Shell/MainWindow/OwnStatusTable.h"
#include "Utils/KCUtilities.h"

#include <QAction>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;

namespace {

using parley::localized::text;

} // namespace

TEST(OwnStatusTable, TitlesToImagesAndCodes)
{
    struct Case {
        const char *key;
        const char *image;
        int pickedCode;
        int setCode;
    } const cases[] = {
        {"Online", "32x32_normal", 1, 1},
        {"Away", "32x32_other", 3, 6},
        {"Busy", "32x32_busy", 2, 2},
        {"OnThePhone", "32x32_busy", 4, 4},
        {"OnThemeeting", "32x32_other", 5, 5},
        {"AppearOffline", "32x32_offline", 0, 0},
        {"SetMyNickName", "", -1, -1},
        {"ShowMyProfile", "", -1, -1},
        {"SetMyProfile", "", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString title = KCLocalizedString(QLatin1String(c.key));
        const std::optional<OwnStatus> entry = OwnStatusTable::entryForTitle(title);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->image, QLatin1String(c.image));
        EXPECT_EQ(OwnStatusTable::codeForTitle(title, true), c.pickedCode);
        EXPECT_EQ(OwnStatusTable::codeForTitle(title, false), c.setCode);
        EXPECT_EQ(OwnStatusTable::isCommandTitle(title), c.pickedCode < 0);
    }
    // The untranslated word is not the Korean title.
    EXPECT_FALSE(OwnStatusTable::entryForTitle(QStringLiteral("AppearOffline")));
    EXPECT_EQ(OwnStatusTable::codeForTitle(QStringLiteral("Somewhere"), true), -1);
    EXPECT_EQ(OwnStatusTable::keyForServerCode(3), QStringLiteral("Away"));
    EXPECT_TRUE(OwnStatusTable::keyForServerCode(6).isNull());
    EXPECT_TRUE(OwnStatusTable::keyForServerCode(-1).isNull());
}

// The own-status view.

namespace {

struct Refuser final : KCStatusViewDelegate {
    bool statusViewShouldChangeStatus(KCStatusViewWidget *, const QString &title) override
    {
        asked << title;
        return !refuse.contains(title);
    }
    QStringList asked;
    QStringList refuse;
};

struct ChangeRecorder {
    ChangeRecorder()
    {
        token = NotificationCenter::defaultCenter().addObserver(
            QLatin1String(notifications::kChangeStatus), nullptr, [this](const Notification &n) {
                posts << n.userInfo.value(QStringLiteral("title")).toString();
                olds << n.userInfo.value(QStringLiteral("oldTitle")).toString();
            });
    }
    ~ChangeRecorder() { NotificationCenter::defaultCenter().removeObserver(token); }
    QStringList posts;
    QStringList olds;
    NotificationCenter::Token token = 0;
};

} // namespace

TEST(StatusView, TheMenuHoldsTheSixStatusesAndThreeCommands)
{
    KCStatusViewWidget view;
    QStringList titles;
    int separators = 0;
    for (QAction *item : view.menu()->actions()) {
        if (item->isSeparator())
            ++separators;
        else
            titles << item->text();
    }
    QStringList expected;
    for (const char *key : {"Online", "Away", "Busy", "OnThePhone", "OnThemeeting", "AppearOffline", "SetMyNickName",
                            "ShowMyProfile", "SetMyProfile"})
        expected << text(key);
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(separators, 2);
    EXPECT_TRUE(view.menu()->actions().at(6)->isSeparator() && view.menu()->actions().at(8)->isSeparator());
    EXPECT_TRUE(view.title().isEmpty());
    EXPECT_FALSE(view.accessibleName().isEmpty());
}

TEST(StatusView, EveryChangeAsksTheDelegateThenShowsTicksAndPosts)
{
    KCStatusViewWidget view;
    Refuser delegate;
    view.setDelegate(&delegate);
    ChangeRecorder changes;

    view.setTitle(text("Online"));
    EXPECT_EQ(view.title(), text("Online"));
    EXPECT_EQ(view.checkedTitle(), text("Online"));
    EXPECT_FALSE(view.isUserSelected());
    view.setTitle(text("Busy"), true);
    EXPECT_TRUE(view.isUserSelected());
    // The same status again still posts.
    view.setTitle(text("Busy"), true);
    EXPECT_EQ(changes.posts, (QStringList{text("Online"), text("Busy"), text("Busy")}));
    EXPECT_EQ(changes.olds, (QStringList{QString(), text("Online"), text("Busy")}));

    // A command posts, but the shown status and its tick stay.
    view.setTitle(text("SetMyNickName"), true);
    EXPECT_EQ(changes.posts.last(), text("SetMyNickName"));
    EXPECT_EQ(view.title(), text("Busy"));
    EXPECT_EQ(view.checkedTitle(), text("Busy"));

    // A refused change: nothing moves, nothing is posted.
    delegate.refuse = {text("AppearOffline")};
    const qsizetype posted = changes.posts.size();
    view.setTitle(text("AppearOffline"), false);
    EXPECT_EQ(changes.posts.size(), posted);
    EXPECT_EQ(view.title(), text("Busy"));
    EXPECT_TRUE(view.isUserSelected());

    // From the menu the choice is the user's, refused or not.
    QAction *offline = view.menu()->actions().at(5);
    view.setTitle(text("Online"), false);
    offline->trigger();
    EXPECT_EQ(view.title(), text("Online"));
    EXPECT_TRUE(view.isUserSelected());
    QAction *away = view.menu()->actions().at(1);
    away->trigger();
    EXPECT_EQ(view.title(), text("Away"));
    EXPECT_TRUE(view.isUserSelected());

    // A title no entry has is shown with nothing ticked.
    view.setTitle(QStringLiteral("Somewhere"));
    EXPECT_EQ(view.title(), QStringLiteral("Somewhere"));
    EXPECT_TRUE(view.checkedTitle().isEmpty());
}

TEST(StatusView, OnlyALeftPressOpensTheMenu)
{
    QWidget window;
    auto *view = new KCStatusViewWidget(&window);
    view->resize(view->sizeHint());
    window.show();
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(20, 8));
    EXPECT_FALSE(view->menu()->isVisible());
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_TRUE(view->menu()->isVisible());
    EXPECT_TRUE(view->isClick());
    view->menu()->hide();
    EXPECT_FALSE(view->isClick());
    // From the keyboard too.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(view->menu()->isVisible());
    view->menu()->hide();
}

// A title longer than the old fixed band: the band under the mouse grows
// with it (white text off the band could not be read), but never past the
// view, and never below its 94 points.
TEST(StatusView, TheBandTakesTheWholeTitleUpToTheViewsWidth)
{
    QWidget window;
    auto *view = new KCStatusViewWidget(&window);
    window.show();
    QEnterEvent enter(QPointF(20, 8), QPointF(20, 8), view->mapToGlobal(QPointF(20, 8)));
    QApplication::sendEvent(view, &enter);
    ASSERT_TRUE(view->isHover());
    QFont font = view->font();
    font.setPointSizeF(11);
    const auto isBand = [](const QImage &image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.blue() > c.red() + 60;
    };
    const struct {
        QString title;
        int viewWidth;
    } cases[] = {
        {QStringLiteral("\uC624\uD504\uB77C\uC778\uC73C\uB85C \uD45C\uC2DC"), 400},
        {QStringLiteral("Appear Offline to everybody"), 400},
        {QStringLiteral("Appear Offline to everybody"), 120},
        {QStringLiteral("On"), 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " in " + std::to_string(c.viewWidth));
        view->resize(c.viewWidth, 21);
        view->setTitle(c.title);
        const int end = qMin(qMax(94, 16 + QFontMetrics(font).horizontalAdvance(c.title) + 2), c.viewWidth);
        const QImage picture = view->grab().toImage();
        const int middle = picture.height() - 1 - 8 * int(picture.devicePixelRatio());
        const qreal ratio = picture.devicePixelRatio();
        EXPECT_TRUE(isBand(picture, int((end - 3) * ratio), middle)) << "the band reaches past the title";
        if (end + 6 < c.viewWidth) {
            EXPECT_FALSE(isBand(picture, int((end + 6) * ratio), middle)) << "and ends soon after it";
        }
    }
    // The layout is asked for room for the whole title.
    EXPECT_GE(view->sizeHint().width(), 16 + QFontMetrics(font).horizontalAdvance(view->title()));
}

// The open menu holds the mouse, so the view hears no leave: once the menu
// closes with the mouse elsewhere, the band goes.
TEST(StatusView, TheHoverBandGoesWhenTheMenuClosesAwayFromTheMouse)
{
    QWidget window;
    auto *view = new KCStatusViewWidget(&window);
    view->resize(view->sizeHint());
    window.show();
    QEnterEvent enter(QPointF(20, 8), QPointF(20, 8), view->mapToGlobal(QPointF(20, 8)));
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(view->isHover());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(view->menu()->isVisible());
    EXPECT_TRUE(view->isClick());
    // The mouse goes off while the menu is open (the menu has it): the
    // application knows, but no leave reaches the view.
    view->setAttribute(Qt::WA_UnderMouse, false);
    view->menu()->hide();
    EXPECT_FALSE(view->underMouse());
    EXPECT_FALSE(view->isHover());
    EXPECT_FALSE(view->isClick());
}
