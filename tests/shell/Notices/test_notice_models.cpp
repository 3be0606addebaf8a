// The widget-free decisions of the pop-up notices, the tray's badge and the
// sounds: tables of cases.
#include "Shell/Notices/DockBadge.h"
#include "Shell/Notices/SlideWindowSkins.h"
#include "Shell/Notices/SoundPlayer.h"
#include "Shell/Notices/ToasterFade.h"
#include "Shell/Notices/ToasterPlacement.h"
#include "Shell/Notices/ToasterRules.h"
#include "Shell/Notices/ToasterTextFitting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;

namespace {

// Every notice window is 175 by 125, so an expected slot is just its top-left corner at that size.
QRect slot(int x, int y) { return QRect(x, y, 175, 125); }

} // namespace

// Placement.

TEST(ToasterPlacement, FillsSlotsUpwardsFromTheBottomRightThenLeft)
{
    // 350 x 375: three rows and two columns, six slots.
    const ToasterPlacement placement(QRect(0, 0, 350, 375));
    // 375 / 125 gives three rows and 350 / 175 gives two columns.
    EXPECT_EQ(placement.rows(), 3);
    EXPECT_EQ(placement.columns(), 2);
    // The right column comes first, from its bottom slot at y = 250 up to y = 0, then the left
    // column the same way.
    const QList<QRect> expected{slot(175, 250), slot(175, 125), slot(175, 0),
                                slot(0, 250),   slot(0, 125),   slot(0, 0)};
    QList<QRect> shown;
    // Each call is given the windows shown so far and must return the next free slot in that
    // order.
    for (const QRect &next : expected) {
        EXPECT_EQ(placement.availableWindowRect(shown), next);
        shown.append(next);
    }
    // The seventh and eighth take the bottom-right slot again and overlap.
    EXPECT_EQ(placement.availableWindowRect(shown), slot(175, 250));
    shown.append(slot(175, 250));
    EXPECT_EQ(placement.availableWindowRect(shown), slot(175, 250));
    // After the first closes, the next takes its place.
    const QList<QRect> afterClose{slot(175, 125)};
    EXPECT_EQ(placement.availableWindowRect(afterClose), slot(175, 250));
}

TEST(ToasterPlacement, StaysOnTheScreenItsAreaIsOn)
{
    struct Case {
        const char *what;
        QRect available;
        QRect first;
    } const cases[] = {
        {"one screen with a bottom panel", QRect(0, 0, 1920, 1040), slot(1745, 915)},
        // Measured from x = 0 the slot would sit under the panel or on the first screen.
        {"a panel on the left", QRect(64, 0, 1856, 1080), slot(1745, 955)},
        {"the second screen to the right", QRect(1920, 0, 1280, 1024), slot(3025, 899)},
        {"a screen to the left of the primary", QRect(-1280, 0, 1280, 1024), slot(-175, 899)},
        {"a panel on top", QRect(0, 32, 800, 568), slot(625, 475)},
        // Smaller than a slot: one slot at its top-left corner, never zero rows.
        {"a tiny screen", QRect(10, 20, 100, 60), slot(10, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToasterPlacement placement(c.available);
        // Even an area smaller than a slot has one slot, which then sticks out past the area's
        // right and bottom.
        EXPECT_GE(placement.slotCount(), 1);
        // With nothing shown, the first slot hugs the area's bottom-right corner: for the left
        // panel, x = 64 + 1856 - 175 = 1745 and y = 1080 - 125 = 955; for the screen left of the
        // primary, x = -1280 + 1280 - 175 = -175, so negative coordinates are kept.
        EXPECT_EQ(placement.availableWindowRect({}), c.first);
    }
}

// Fade.

TEST(ToasterFade, FadesInHoldsFadesOutThenCloses)
{
    // Each case gives the show time before one step, the alpha it should set (none while holding
    // or closing), whether it closes, and the show time after.
    struct Case {
        float before;
        std::optional<double> alpha;
        bool close;
        float after;
    } const cases[] = {
        {0.0f, 0.025, false, 0.05f},
        {1.0f, 0.525, false, 1.05f},
        {1.95f, 1.0, false, 2.0f},
        {2.0f, std::nullopt, false, 2.05f},   // hold
        {6.95f, std::nullopt, false, 7.0f},
        {7.0f, 0.975, false, 7.05f},          // fade out
        {8.95f, 0.0, false, 9.0f},
        {9.0f, std::nullopt, true, -1.0f},    // done
        {-1.0f, std::nullopt, false, -1.0f},  // finished: stays so, closes no more
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        // Worked through the cases: every step adds 0.05; fading in, alpha is the new time over 2
        // (1.05 / 2 = 0.525) and reaches 1 at 2.0; from 2.0 to 7.0 it holds with no alpha; fading
        // out it is 1 minus (time - 7) / 2, so 7.05 gives 0.975 and 9.0 gives 0; at 9.0 it closes
        // and the time becomes -1, which then never changes.
        const ToasterFadeStep step = ToasterFade::step(c.before);
        EXPECT_NEAR(step.showTime, c.after, 1e-4);
        EXPECT_EQ(step.close, c.close);
        ASSERT_EQ(step.alpha.has_value(), c.alpha.has_value());
        if (c.alpha) {
            EXPECT_NEAR(*step.alpha, *c.alpha, 1e-4);
        }
    }
}

TEST(ToasterFade, ANoticeLivesAboutOneHundredAndEightyTicks)
{
    float t = 0;
    int ticks = 0;
    bool closed = false;
    double peak = 0;
    // The loop is capped at a thousand ticks, so a fade that never closes fails instead of
    // hanging.
    while (!closed && ticks < 1000) {
        const ToasterFadeStep step = ToasterFade::step(t);
        t = step.showTime;
        if (step.alpha)
            peak = std::max(peak, *step.alpha);
        closed = step.close;
        ++ticks;
    }
    EXPECT_TRUE(closed);
    // 9.0 / 0.05 = 180 steps bring the time to 9.0 and one more step closes, so 181, with a tick
    // of slack for float drift.
    EXPECT_NEAR(ticks, 181, 1);
    EXPECT_NEAR(peak, 1.0, 0.03);
}

// Text fitting.

TEST(ToasterTextFitting, ShortensToTheLongestStartThatFits)
{
    // upTo(n) stands in for a layout check: a string fits when it has at most n UTF-16 units.
    const auto upTo = [](int n) { return [n](const QString &s) { return s.size() <= n; }; };
    struct Case {
        QString text;
        int room;
        QString shown;
    } const cases[] = {
        {QStringLiteral("Hello"), 8, QStringLiteral("Hello")},
        {QStringLiteral("Hello world"), 8, QStringLiteral("Hello...")},
        {QStringLiteral("Hello world"), 3, QStringLiteral("...")},
        {QStringLiteral("Hello world"), 0, QStringLiteral("...")},
        {QStringLiteral("안녕하세요 반갑습니다"), 6, QStringLiteral("안녕하...")},
        // An emoji is never cut in half.
        {QStringLiteral("ab\U0001F600cd"), 5, QStringLiteral("ab...")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // For "Hello world" in 8, the longest start that fits with its dots is "Hello" (5 + 3 =
        // 8); with room 3 or less only the dots are left, and they are returned even at room 0,
        // where they do not fit.
        EXPECT_EQ(ToasterTextFitting::fit(c.text, upTo(c.room)), c.shown);
    }
    // A very long text is cut first and still ends in dots.
    const QString longText(100000, QLatin1Char('x'));
    int layouts = 0;
    const QString shown = ToasterTextFitting::fit(longText, [&layouts](const QString &s) {
        ++layouts;
        return s.size() <= 50;
    });
    EXPECT_EQ(shown, QString(47, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_LT(layouts, 20);
}

TEST(ToasterTextFitting, TheHeadLineShortensTheNameInsideItsFormat)
{
    const auto upTo = [](int n) { return [n](const QString &s) { return s.size() <= n; }; };
    // Only the name is shortened; the format's own words stay whole.
    EXPECT_EQ(ToasterTextFitting::fitFormatted(QStringLiteral("%1 says:"), QStringLiteral("Bob"), upTo(14)),
              QStringLiteral("Bob says:"));
    // " says:" takes 6 of the 14 units, leaving 8 for the name: "Barth" plus three dots.
    EXPECT_EQ(ToasterTextFitting::fitFormatted(QStringLiteral("%1 says:"), QStringLiteral("Bartholomew"), upTo(14)),
              QStringLiteral("Barth... says:"));
    // The name is data: a "%2" in it is not a placeholder.
    EXPECT_EQ(ToasterTextFitting::fitFormatted(QStringLiteral("%1 님의 대화"), QStringLiteral("%2%1"), upTo(40)),
              QStringLiteral("%2%1 님의 대화"));
}

// The types.

TEST(ToasterRules, DispatchIconsSoundsAndMarksByType)
{
    // Each slide type maps to a kind, a default icon, a default sound and a sister-service group.
    struct Case {
        const char *type;
        ToasterKind kind;
        const char *icon;
        const char *sound;
        int group;
    } const cases[] = {
        {"CHAT", ToasterKind::Chat, "ToastIconChat", "recv_chat", 0},
        {"LGIN", ToasterKind::Login, "ToastIconLogin", "buddy_login", 0},
        {"MEMO", ToasterKind::Memo, "ToastIconMemo", "recv_memo", 0},
        {"MAIL", ToasterKind::Mail, "ToastIconMail", "minicubby", 0},
        {"REML", ToasterKind::Mail, "ToastIconMail", "minicubby", 0},
        {"FILE", ToasterKind::File, "ToastIconChat", "trans_comp", 0},
        {"MCNT", ToasterKind::MultiLogin, "toast_device", "minicubby", 0},
        {"MEMOCNT", ToasterKind::None, "ToastIconMemo", "minicubby", 0},
        {"ORRP", ToasterKind::SisterService, "ToastIconOrchard", "minicubby", 1},
        {"Q7PC", ToasterKind::SisterService, "ToastIconOrchard", "minicubby", 1},
        {"NCHP", ToasterKind::SisterService, "ToastIconHome", "minicubby", 2},
        {"7QAP", ToasterKind::SisterService, "ToastIconOrchard", "minicubby", 2},
        {"TNSC", ToasterKind::SisterService, "ToastIconOrchard", "minicubby", 3},
        {"Q7ML", ToasterKind::SisterService, "ToastIconOrchard", "minicubby", 3},
        {"XXXX", ToasterKind::None, "ToastIconOrchard", "minicubby", 0},
        {"chat", ToasterKind::None, "ToastIconOrchard", "minicubby", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QString type = QLatin1String(c.type);
        // Lowercase "chat" gets none of CHAT's values, so type matching is case-sensitive; unknown
        // types fall back to the Orchard icon and the minicubby sound, with group 0.
        EXPECT_EQ(ToasterRules::kindForSlideType(type), c.kind);
        EXPECT_EQ(ToasterRules::defaultIconForSlideType(type), QLatin1String(c.icon));
        EXPECT_EQ(ToasterRules::defaultSoundForSlideType(type), QLatin1String(c.sound));
        EXPECT_EQ(ToasterRules::sisterGroupForSlideType(type), c.group);
    }
    // Group 1 lights the sister-service mark, group 2 lights the personal-page mark, and group 3
    // lights neither.
    EXPECT_TRUE(ToasterRules::sisterServiceMarkForGroup(1));
    EXPECT_FALSE(ToasterRules::personalPageMarkForGroup(1));
    EXPECT_TRUE(ToasterRules::personalPageMarkForGroup(2));
    EXPECT_FALSE(ToasterRules::sisterServiceMarkForGroup(2));
    EXPECT_FALSE(ToasterRules::personalPageMarkForGroup(3) || ToasterRules::sisterServiceMarkForGroup(3));
}

// Skins.

TEST(SlideWindowSkins, RectanglesAreMeasuredFromTheBottomLeft)
{
    // Rectangles come as "{{x, y}, {w, h}}" with y measured up from the bottom of the 125-high
    // notice, so the top is 125 - y - h: {{10, 83}, {32, 32}} becomes top 10, and {{46.4, 9},
    // {122, 92}} becomes x 46, top 24.
    struct Case {
        const char *text;
        std::optional<QRect> rect;
    } const cases[] = {
        {"{{10, 83}, {32, 32}}", QRect(10, 10, 32, 32)},
        {"{{0,0},{175,125}}", QRect(0, 0, 175, 125)},
        {" { { 46.4 , 9 } , { 122 , 92 } } ", QRect(46, 24, 122, 92)},
        {"{{-5, 0}, {10, 10}}", QRect(-5, 115, 10, 10)},
        {"{10, 83, 32, 32}", std::nullopt},
        {"{{10, 83}, {-32, 32}}", std::nullopt},
        {"{{a, 83}, {32, 32}}", std::nullopt},
        {"{{1e9, 0}, {32, 32}}", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A flat list, a negative size, a non-number, 1e9 as a coordinate and an empty string all
        // give no rectangle.
        EXPECT_EQ(SlideWindowSkins::rectFromString(QLatin1String(c.text)), c.rect);
    }
    // "orMainCMN" here and "ormaincmn" in the next test both give 1, so the filter name is matched
    // without regard to case; an empty string gives 2, as "c2" does.
    EXPECT_EQ(SlideWindowSkins::filterForString(QStringLiteral("C1")), 0);
    EXPECT_EQ(SlideWindowSkins::filterForString(QStringLiteral("orMainCMN")), 1);
    EXPECT_EQ(SlideWindowSkins::filterForString(QStringLiteral("c2")), 2);
    EXPECT_EQ(SlideWindowSkins::filterForString(QString()), 2);
}

TEST(SlideWindowSkins, ASkinNeedsVersionBaseAndItsTypeAndLoadsOnlyLocalImages)
{
    const QUrl plist = QUrl::fromLocalFile(QStringLiteral("/opt/parley/SlideWindow/SlideWindow.plist"));
    const QVariantMap skin{{QStringLiteral("icon"), QStringLiteral("login.png")},
                           {QStringLiteral("backgound"), QStringLiteral("bg.png")},
                           {QStringLiteral("text_pos"), QStringLiteral("{{46, 9}, {122, 92}}")},
                           {QStringLiteral("code"), QStringLiteral("B003")},
                           {QStringLiteral("filterType"), QStringLiteral("ormaincmn")}};
    const QVariantMap full{{QStringLiteral("version"), 1},
                           {QStringLiteral("base_url"), QStringLiteral("images")},
                           {QStringLiteral("LGIN"), skin}};

    // The relative base_url is joined to the plist's folder, so login.png becomes
    // /opt/parley/SlideWindow/images/login.png.
    const std::optional<SlideWindowSkin> found = SlideWindowSkins(full, plist).skinForType(QStringLiteral("LGIN"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->iconFile, QStringLiteral("/opt/parley/SlideWindow/images/login.png"));
    EXPECT_EQ(found->backgroundFile, QStringLiteral("/opt/parley/SlideWindow/images/bg.png"));
    EXPECT_EQ(found->textRect, QRect(46, 24, 122, 92));
    // The skin has no icon rectangle key, so none is given; the text rectangle is flipped from the
    // bottom as in the previous test.
    EXPECT_FALSE(found->iconRect);
    EXPECT_EQ(found->code, QStringLiteral("B003"));
    EXPECT_EQ(found->filter, 1);

    struct Case {
        const char *what;
        QVariantMap dictionary;
        const char *type;
    } const missing[] = {
        {"no version", QVariantMap{{QStringLiteral("base_url"), QStringLiteral("images")}, {QStringLiteral("LGIN"), skin}}, "LGIN"},
        {"no base", QVariantMap{{QStringLiteral("version"), 1}, {QStringLiteral("LGIN"), skin}}, "LGIN"},
        {"no entry for the type", full, "CHAT"},
    };
    for (const Case &c : missing) {
        SCOPED_TRACE(c.what);
        // Each of version, base_url and the type's own entry is required: without any one of them,
        // no skin is returned.
        EXPECT_FALSE(SlideWindowSkins(c.dictionary, plist).skinForType(QLatin1String(c.type)));
    }

    // A skin served from the network is never fetched; "pref" keeps the
    // default; a name climbing out of the folder is refused.
    QVariantMap remote = full;
    remote.insert(QStringLiteral("base_url"), QStringLiteral("http://skins.example/toast"));
    // The skin is still returned, only with an empty icon path.
    EXPECT_TRUE(SlideWindowSkins(remote, plist).skinForType(QStringLiteral("LGIN"))->iconFile.isEmpty());
    QVariantMap odd = full;
    QVariantMap oddSkin = skin;
    oddSkin.insert(QStringLiteral("icon"), QStringLiteral("pref"));
    oddSkin.insert(QStringLiteral("backgound"), QStringLiteral("../../etc/passwd"));
    odd.insert(QStringLiteral("LGIN"), oddSkin);
    const std::optional<SlideWindowSkin> oddFound = SlideWindowSkins(odd, plist).skinForType(QStringLiteral("LGIN"));
    // Both odd names leave their file paths empty, while the rest of the skin is kept.
    EXPECT_TRUE(oddFound->iconFile.isEmpty());
    EXPECT_TRUE(oddFound->backgroundFile.isEmpty());
}

TEST(SlideWindowSkins, OurSkinsCoverEveryTypeWeShow)
{
    // The plist as built into the resources, so the shipped skins themselves are checked.
    const SlideWindowSkins skins =
        SlideWindowSkins::load(QStringLiteral(PARLEY_RESOURCE_BUILD_DIR "/SlideWindow/SlideWindow.plist"));
    const QStringList types{"LGIN", "CHAT", "MEMO", "MEMOCNT", "MAIL", "REML", "MCNT", "ORRP", "ORME", "ORFR",
                            "ORPC", "Q7ME", "Q7FR", "Q7PC", "ORHP", "Q7HP", "NCHP", "7QRP", "7QSC", "7QAP",
                            "Q7RP", "Q7RG", "Q7GF", "Q7GR", "ORRG", "TNRP", "TNAP", "TNSC", "Q7ML"};
    for (const QString &type : types) {
        SCOPED_TRACE(type.toStdString());
        const std::optional<SlideWindowSkin> skin = skins.skinForType(type);
        ASSERT_TRUE(skin);
        EXPECT_TRUE(QFileInfo(skin->backgroundFile).isFile()) << skin->backgroundFile.toStdString();
        ASSERT_TRUE(skin->textRect);
        EXPECT_TRUE(QRect(0, 0, 175, 125).contains(*skin->textRect));
        // Both rectangles must fit inside the 175 by 125 notice.
        EXPECT_TRUE(QRect(0, 0, 175, 125).contains(*skin->closeButtonRect));
        // The text does not run under the close button.
        EXPECT_FALSE(skin->textRect->intersects(*skin->closeButtonRect));
    }
    // The classic sister service's notices hide in Q7 and Tarn modes, Q7's
    // show only about the own home; the others always pass.
    EXPECT_EQ(skins.slideFilterTypeForSlideType(QStringLiteral("ORRP")), 0);
    EXPECT_EQ(skins.slideFilterTypeForSlideType(QStringLiteral("Q7RP")), 1);
    EXPECT_EQ(skins.slideFilterTypeForSlideType(QStringLiteral("TNRP")), 2);
    // A missing plist gives an empty dictionary rather than an error, so every lookup then finds
    // no skin.
    EXPECT_TRUE(SlideWindowSkins::load(QStringLiteral("/nonexistent/SlideWindow.plist")).dictionary().isEmpty());
}

// The tray's badge.

TEST(DockBadge, TheCountSitsOnTheBackgroundInTheTopRightCorner)
{
    // A plain blue 64 by 64 icon and a plain red 36 by 36 badge make each pixel's source easy to
    // tell.
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0, 0, 255));
    QImage badge(36, 36, QImage::Format_ARGB32_Premultiplied);
    badge.fill(QColor(255, 0, 0));

    // With a count of 0 no badge is drawn, and the icon comes back as it was.
    const QImage plain = DockBadge::compose(icon, badge, 0);
    EXPECT_EQ(plain, icon.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    const QImage two = DockBadge::compose(icon, badge, 2);
    ASSERT_EQ(two.size(), icon.size());
    // Outside the badge the icon is untouched; inside it the background shows
    // with white text near its middle and none at its edges.
    EXPECT_EQ(two.pixelColor(5, 60), QColor(0, 0, 255));
    EXPECT_EQ(two.pixelColor(27, 1), QColor(0, 0, 255));
    EXPECT_EQ(two.pixelColor(29, 1), QColor(255, 0, 0));
    EXPECT_EQ(two.pixelColor(62, 34), QColor(255, 0, 0));
    // Neither blue nor red has any green, so a pixel with green above 200 can only be white text.
    int white = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 28; x < 64; ++x)
            if (two.pixelColor(x, y).green() > 200)
                ++white;
    EXPECT_GT(white, 20);
    // Drawn anew each time: "1" after "2" leaves no trace of the "2".
    EXPECT_NE(DockBadge::compose(icon, badge, 1), two);
    EXPECT_EQ(DockBadge::compose(icon, badge, 2), two);

    // Lifted three above the middle (a downward y here).
    EXPECT_EQ(DockBadge::textOrigin(QSizeF(36, 36), QSizeF(16, 30)), QPointF(10, 0));

    // Longer numbers shrink to stay off the badge's edges, and still show.
    for (int count : {12, 99, 999}) {
        SCOPED_TRACE(count);
        const QImage many = DockBadge::compose(icon, badge, count);
        int inside = 0;
        int atTheEdges = 0;
        for (int y = 0; y < 36; ++y) {
            for (int x = 28; x < 64; ++x) {
                if (many.pixelColor(x, y).green() <= 200)
                    continue;
                // A white pixel counts as being at an edge when it lies within kTextInset - 2
                // columns of either side of the badge; even 999 must keep clear of both sides.
                const bool edge = x < 28 + DockBadge::kTextInset - 2 || x >= 64 - DockBadge::kTextInset + 2;
                ++(edge ? atTheEdges : inside);
            }
        }
        EXPECT_EQ(atTheEdges, 0);
        EXPECT_GT(inside, 20);
    }
}

// Sounds.

TEST(SoundPlayer, PlaysOurSoundWithTheFirstPlayerInstalled)
{
    // The wave file holds only "RIFF": the starter below never runs anything, so only the file's
    // presence matters.
    QTemporaryDir folder;
    QFile sound(folder.filePath(QStringLiteral("buddy_login.wav")));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write("RIFF");
    sound.close();

    struct Case {
        const char *what;
        QStringList installed;
        const char *name;
        bool plays;
        QString program;
        QStringList arguments;
    } const cases[] = {
        {"PipeWire first", {"pw-play", "paplay", "aplay"}, "buddy_login", true, "/usr/bin/pw-play",
         {folder.filePath(QStringLiteral("buddy_login.wav"))}},
        {"PulseAudio", {"paplay", "aplay"}, "buddy_login", true, "/usr/bin/paplay",
         {folder.filePath(QStringLiteral("buddy_login.wav"))}},
        {"ALSA quietly", {"aplay"}, "buddy_login", true, "/usr/bin/aplay",
         {QStringLiteral("-q"), folder.filePath(QStringLiteral("buddy_login.wav"))}},
        {"no player", {}, "buddy_login", false, {}, {}},
        {"no such sound", {"aplay"}, "recv_chat", false, {}, {}},
        {"not a plain name", {"aplay"}, "../buddy_login", false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString started;
        QStringList arguments;
        // The player gets the sound folder, a lookup that finds a program in /usr/bin only if the
        // case lists it, and a starter that records what it would run and reports success.
        const SoundPlayer player(
            folder.path(),
            [&c](const QString &program) {
                return c.installed.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
            },
            [&](const QString &program, const QStringList &args) {
                started = program;
                arguments = args;
                return true;
            });
        // Players are tried in the order pw-play, paplay, aplay, and only aplay gets -q before the
        // file; with no player, no such sound, or a name that is not plain, play returns false and
        // nothing is started.
        EXPECT_EQ(player.play(QLatin1String(c.name)), c.plays);
        EXPECT_EQ(started, c.program);
        EXPECT_EQ(arguments, c.arguments);
    }
}

// A burst of lines asks for a sound per line: a sound still playing (our
// sounds are shorter than kSoundMs) is not started again, another sound is,
// and the same sound plays again once it is over. A player that did not
// start leaves the next one free to.
TEST(SoundPlayer, ASoundStillPlayingIsNotStartedAgain)
{
    QTemporaryDir folder;
    for (const char *name : {"recv_chat.wav", "trans_comp.wav"}) {
        QFile sound(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        sound.write("RIFF");
    }
    // The clock is a variable the steps move, and it is passed to the player as its fourth
    // argument.
    qint64 now = 1000;
    QStringList started;
    bool starts = true;
    const SoundPlayer player(
        folder.path(), [](const QString &program) { return QStringLiteral("/usr/bin/") + program; },
        [&](const QString &, const QStringList &args) {
            // The starter records a sound only when it is set to succeed, and it returns that
            // result, so a failed launch leaves no entry.
            if (starts)
                started << QFileInfo(args.last()).baseName();
            return starts;
        },
        [&now] { return now; });
    struct Step {
        qint64 at;
        const char *name;
        bool launches;
        bool plays;
    } const steps[] = {
        {1000, "recv_chat", true, true},
        {1000, "recv_chat", true, false},   // the same instant: a burst
        {1000, "trans_comp", true, true},   // another sound
        {1499, "recv_chat", true, false},   // still playing
        {1500, "recv_chat", false, false},  // over, but the player fails
        {1501, "recv_chat", true, true},    // so the next one starts
        {1600, "trans_comp", true, true},
    };
    // Each sound is tracked on its own, so trans_comp starts at 1000 while recv_chat plays; the
    // steps put a sound's end between 499 and 500 ms after its start, and the failed launch at
    // 1500 does not count as playing, so 1501 starts.
    for (const Step &step : steps) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(step.name)).arg(step.at).toStdString());
        now = step.at;
        starts = step.launches;
        const qsizetype before = started.size();
        EXPECT_EQ(player.play(QLatin1String(step.name)), step.plays);
        // A true result must come with exactly one start, and a false one with none.
        EXPECT_EQ(started.size() - before, step.plays ? 1 : 0);
    }
    // At 1600, recv_chat was last started at 1501, so all thousand calls fall while it plays and
    // none of them starts it again.
    for (int line = 0; line < 1000; ++line)
        player.play(QStringLiteral("recv_chat"));
    EXPECT_EQ(started.count(QStringLiteral("recv_chat")), 2) << "a thousand lines at once, no more players";
}

TEST(SoundPlayer, OurSoundsAreShortWaveFiles)
{
    for (const char *name : {"login", "buddy_login", "recv_chat", "recv_memo", "trans_comp", "minicubby"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(PARLEY_RESOURCE_BUILD_DIR "/Sounds/%1.wav").arg(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_GT(bytes.size(), 44);
        EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
        // A canonical wave file starts with "RIFF", then the size, then "WAVEfmt " at byte 8.
        EXPECT_EQ(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        // PCM, mono, 22 050 Hz, 16 bits; under half a second.
        const auto u16 = [&bytes](int at) { return uchar(bytes[at]) | uchar(bytes[at + 1]) << 8; };
        // Format 1 at byte 20 is PCM; the channel count is at 22, the 32-bit sample rate at 24,
        // and the bits per sample at 34.
        EXPECT_EQ(u16(20), 1);
        EXPECT_EQ(u16(22), 1);
        EXPECT_EQ(u16(24) | u16(26) << 16, 22050);
        EXPECT_EQ(u16(34), 16);
        // The data size at byte 40 must equal everything after the 44-byte header, so no other
        // chunk sits between them.
        const int dataBytes = u16(40) | u16(42) << 16;
        EXPECT_EQ(dataBytes, bytes.size() - 44);
        // Under 22050 bytes means under 11025 two-byte samples, which is under half a second at
        // 22050 Hz.
        EXPECT_LT(dataBytes, 22050);
        // Not silence.
        int loud = 0;
        // Samples are signed 16-bit; more than 100 of them beyond 3000 either way rules out a
        // silent file.
        for (int i = 44; i + 1 < bytes.size(); i += 2)
            if (std::abs(qint16(u16(i))) > 3000)
                ++loud;
        EXPECT_GT(loud, 100);
    }
}
