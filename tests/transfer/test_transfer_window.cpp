// The file transfer window driven by a transfer manager of the test's own:
// every notification it hears (some posted from another thread), the rows'
// states, the chat lines, the offer's name check, the row and list buttons.

#include "TransferTestSupport.h"

#include "Transfer/TransferTextLine.h"

#include "KCImageButton.h"
#include "ScriptedAlerts.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Web/BridgePage.h"
#include "TestSupport.h"
#include "Transfer/TransferRowLayout.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTextLayout>

#include <thread>

namespace transfer::test {
namespace {

class TransferWindowTest : public ::testing::Test
{
protected:
    TransferWindowTest() : files(center), window(shellWindows, files, &lines, center) {}

    // An offer of these files by the peer (download) or to it.
    void offer(bool download, const QList<std::pair<QString, qint64>> &namesAndSizes)
    {
        QVariantList cookies;
        for (const auto &[name, size] : namesAndSizes) {
            const QString cookie = QStringLiteral("c%1").arg(++mCookies);
            files.addFile(cookie, name, size, download);
            cookies << cookie;
        }
        files.post(download ? nn::kFileDownloadRequestReceived : nn::kFileUploadRequestSent,
                   QVariantMap{{"fileCookies", cookies}});
    }
    TransferProgressView *row(const char *cookie) { return window.transferViewForFileCookie(QLatin1String(cookie)); }

    TransferWorld world;
    parley::test::ScriptedAlerts alerts;
    NotificationCenter center;
    FakeTransferManager files;
    RecordingLines lines;
    parley::shell::ShellWindows shellWindows;
    TransferController window;
    int mCookies = 0;
};

// Made at start-up with the messenger, shown in few runs: its widgets wait
// for the first show or the first row.
TEST_F(TransferWindowTest, ItsWidgetsAreMadeWhenFirstShownOrGivenARow)
{
    EXPECT_TRUE(window.findChildren<QTabWidget *>().isEmpty());
    window.removeAllReceiveTransferList(); // nothing to remove, nothing made
    window.reset();
    EXPECT_TRUE(window.findChildren<QTabWidget *>().isEmpty());
    window.show();
    EXPECT_EQ(window.findChildren<QTabWidget *>().size(), 1);
    EXPECT_EQ(window.tabView()->count(), 2);
    EXPECT_FALSE(window.removeSendAllButton()->isEnabled());

    TransferController another(shellWindows, files, &lines, center);
    offer(true, {{"a.txt", 10}});
    EXPECT_EQ(another.receiveList()->count(), 1);
    EXPECT_TRUE(another.isVisible());
    EXPECT_TRUE(another.acceptReceiveAllButton()->isEnabled());
}

// A row's buttons are pictures only: one without its picture would be an
// invisible place to click.
TEST_F(TransferWindowTest, EveryButtonARowShowsHasItsPictures)
{
    offer(true, {{"a.txt", 10}});
    offer(false, {{"b.txt", 10}});
    QCoreApplication::processEvents(); // the rows show once the pass ends
    int shown = 0;
    for (const char *cookie : {"c1", "c2"}) {
        for (const KCImageButton *button : row(cookie)->findChildren<KCImageButton *>()) {
            if (button->isHidden())
                continue;
            ++shown;
            SCOPED_TRACE(button->toolTip().toStdString());
            EXPECT_FALSE(button->image().isNull());
            EXPECT_FALSE(button->pressedImage().isNull());
        }
    }
    EXPECT_GE(shown, 6); // accept, mail, reject and open; reject, open and mail
}

TEST_F(TransferWindowTest, TheWindowOpensAndComesBackWholeInsideTheScreensFreeArea)
{
    const QRect area = window.screen()->availableGeometry();
    window.showWindow();
    EXPECT_TRUE(area.contains(window.frameGeometry())) << "first show";
    window.hide();
    // Left partly below and right of the screen's edge.
    window.move(area.right() - window.width() / 2, area.bottom() - window.height() / 3);
    window.showWindow();
    EXPECT_TRUE(area.contains(window.frameGeometry()));
    // A window left inside stays where it was.
    window.hide();
    const QPoint inside = area.topLeft() + QPoint(10, 10);
    window.move(inside);
    window.showWindow();
    EXPECT_EQ(window.pos(), inside);
}

TEST_F(TransferWindowTest, AnOfferOfThreeFilesMakesThreeRowsInOrderAndItsChatLines)
{
    offer(true, {{"a.txt", 1023}, {"b.png", 1024}, {"c.bin", 1535}});
    ASSERT_EQ(window.receiveRows().size(), 3);
    EXPECT_TRUE(window.sendRows().isEmpty());
    EXPECT_EQ(window.receiveRows()[0].fileCookie, QStringLiteral("c1"));
    EXPECT_EQ(window.receiveRows()[2].fileCookie, QStringLiteral("c3"));
    EXPECT_EQ(lines.lines, (QStringList{"format K 0 FileTransferDownloadMessage b1@parley.test",
                                        "file K 0 a.txt (1023Bytes)", "file K 0 b.png (1KB)", "file K 0 c.bin (1KB)"}));
    TransferProgressView *first = row("c1");
    EXPECT_EQ(first->idText(), QStringLiteral("From: Kim"));
    EXPECT_EQ(first->fileText(), QStringLiteral("File: a.txt"));
    EXPECT_EQ(first->transferText(), QStringLiteral("Waiting (1023Bytes)"));
    EXPECT_EQ(first->buttonType(), 1);
    EXPECT_EQ(first->transferType(), 0);
    EXPECT_FALSE(first->iconImage().isNull());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.tabView()->currentIndex(), 1);
    EXPECT_TRUE(window.acceptReceiveAllButton()->isEnabled());
    EXPECT_FALSE(window.removeSendAllButton()->isEnabled());

    lines.lines.clear();
    offer(false, {{"up.txt", 5LL * 1024 * 1024 * 1024}});
    EXPECT_EQ(window.tabView()->currentIndex(), 0);
    EXPECT_EQ(lines.lines, (QStringList{"format K 0 FileTransferUploadMessage b1@parley.test",
                                        "file K 0 up.txt (5242880KB)"}));
    EXPECT_EQ(row("c4")->idText(), QStringLiteral("To: Kim"));
    EXPECT_EQ(row("c4")->buttonType(), 3);
}

TEST_F(TransferWindowTest, RowStatesForEachNotification)
{
    struct Step {
        const char *notification;
        QVariantMap change; // applied to the record before the post
        int buttonType;
        const char *transferText;
        bool dateShown;                   // "Finished <date>": only a row that finished
        const char *chatLine;             // "" for none
        const char *recordFlag = nullptr; // a flag the post set in the record
    };
    // Each offers one file "f.txt": 1KB from the peer, or 8KB to it.
    struct Scenario {
        bool download;
        QList<Step> steps;
    };
    const Scenario scenarios[] = {
        {true,
         {{nn::kFileDownloadPartReceived, {{"ioIndex", 512}, {"transPercent", 50.0f}}, 2, "Receiving (512Bytes/1KB)", false, ""},
          {nn::kFileDownloadEndReceived, {{"ioIndex", 1024}, {"isDone", true}}, 6, "Done (1KB)", true, "message K 1 f.txt was transferred."},
          // A late part keeps the row as it ended.
          {nn::kFileDownloadPartReceived, {{"ioIndex", 700}}, 6, "Done (1KB)", true, ""}}},
        {true,
         {{nn::kFileDownloadPartReceived, {{"ioIndex", 100}}, 2, "Receiving (100Bytes/1KB)", false, ""},
          {nn::kFileDownloadFailed, {}, 0, "Cancelled (1KB)", false, "message K 2 f.txt was cancelled."},
          {nn::kFileDownloadPartReceived, {{"ioIndex", 200}}, 0, "Cancelled (1KB)", false, ""}}},
        {true, {{nn::kFileDownloadCancelled, {}, 0, "Cancelled (1KB)", false, "message K 2 f.txt was cancelled."}}},
        {true, {{nn::kFileDownloadRejected, {}, 0, "Cancelled (1KB)", false, "message K 2 f.txt was cancelled."}}},
        {true,
         {{nn::kMailDownloadStart, {}, 0, "Coming by mail (1KB)", false, "message K 0 f.txt is being sent by mail.", "isMail"},
          {nn::kMailDownloadEnd, {}, 6, "Done (1KB)", true, "message K 1 f.txt was transferred."}}},
        {true, {{nn::kMailDownloadCancelled, {}, 5, "Waiting (1KB)", false, "message K 2 f.txt cannot be sent by mail."}}},
        {true, {{nn::kMailDownloadUnavailable, {}, 2, "Waiting (1KB)", false, ""}}},

        {false,
         {{nn::kFileUploadPartSent, {{"ioIndex", 2048}, {"transPercent", 25.0f}}, 2, "Sending (2KB/8KB)", false, ""},
          {nn::kFileUploadEnd, {{"ioIndex", 8192}}, 6, "Done (8KB)", true, "message K 1 f.txt was transferred."},
          {nn::kFileUploadPartSent, {}, 6, "Done (8KB)", true, ""}}},
        {false, {{nn::kFileUploadCancelled, {}, 6, "Cancelled (8KB)", false, "message K 2 f.txt was cancelled."}}},
        {false, {{nn::kFileUploadRejected, {}, 6, "Cancelled (8KB)", false, "message K 2 f.txt was cancelled."}}},
        {false,
         {{nn::kMailUploadStart, {{"ioIndex", 1024}}, 0, "Sending by mail (1KB/8KB)", false, "message K 0 f.txt is being sent by mail."},
          {nn::kMailUploadEnd, {}, 6, "Done (8KB)", true, "message K 1 f.txt was transferred.", "isDone"}}},
        {false, {{nn::kMailUploadFailed, {}, 3, "Cancelled (8KB)", false, "message K 2 Sending f.txt by mail failed."}}},
        {false, {{nn::kMailUploadCancelled, {}, 4, "Waiting (8KB)", false, "message K 2 f.txt cannot be sent by mail."}}},
    };
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.steps.first().notification);
        window.reset();
        files.calls.clear();
        offer(scenario.download, {{"f.txt", scenario.download ? 1024 : 8192}});
        const QString cookie = (scenario.download ? window.receiveRows() : window.sendRows()).last().fileCookie;
        TransferProgressView *view = window.transferViewForFileCookie(cookie);
        for (const Step &step : scenario.steps) {
            SCOPED_TRACE(step.notification);
            lines.lines.clear();
            for (auto it = step.change.cbegin(); it != step.change.cend(); ++it)
                files.set(cookie, it.key().toLatin1().constData(), it.value());
            files.post(step.notification, cookie);
            EXPECT_EQ(view->buttonType(), step.buttonType);
            EXPECT_EQ(view->transferText(), QLatin1String(step.transferText));
            EXPECT_TRUE(parley::test::waitUntil([&] { return view->isDateShown() == step.dateShown; }, 2000));
            EXPECT_EQ(lines.lines, *step.chatLine ? QStringList{QLatin1String(step.chatLine)} : QStringList{});
            if (step.recordFlag) {
                EXPECT_TRUE(files.records.value(cookie).value(QLatin1String(step.recordFlag)).toBool());
            }
        }
    }
    EXPECT_EQ(alerts.keys(), QStringList{"SentFileMailErrorTitle"});
}

TEST_F(TransferWindowTest, AFailedDownloadShowsWhyInItsRow)
{
    offer(true, {{"f.txt", 1024}});
    const QString cookie = window.receiveRows().last().fileCookie;
    TransferProgressView *view = window.transferViewForFileCookie(cookie);
    const QString reason = QStringLiteral("The folder /no/such could not be created, so the file was not received.");
    lines.lines.clear();
    files.post(nn::kFileDownloadFailed, {{"fileCookie", cookie}, {"reason", reason}});
    EXPECT_EQ(view->buttonType(), 0);
    EXPECT_EQ(view->transferText(), reason);
    EXPECT_EQ(view->toolTip(), reason) << "the whole text where the row is too narrow";
    EXPECT_EQ(lines.lines, QStringList{"message K 2 f.txt was cancelled."});
}

// A lost line takes the buddy list while the transfers go on: a row that
// ends then still names the peer, as its offer did.
TEST_F(TransferWindowTest, ARowEndingWithoutTheBuddyListNamesThePeerAsItsOfferDid)
{
    offer(true, {{"down.txt", 1024}});
    offer(false, {{"up.txt", 8192}});
    PLBuddyManager::sharedManager().reset();
    files.set("c1", "isDone", true);
    files.post(nn::kFileDownloadEndReceived, "c1");
    files.post(nn::kFileUploadEnd, "c2");
    EXPECT_EQ(row("c1")->idText(), QStringLiteral("Received from Kim"));
    EXPECT_EQ(row("c2")->idText(), QStringLiteral("To: Kim"));
}

TEST_F(TransferWindowTest, ARenameAndAMailStartUpdateTheRecordAndTheRow)
{
    offer(true, {{"f.txt", 10}});
    files.post(nn::kRenameFileNotification, QVariantMap{{"fileCookie", "c1"}, {"filePath", "/downloads/f (1).txt"}});
    EXPECT_EQ(row("c1")->fileText(), QStringLiteral("File: f (1).txt"));
    EXPECT_EQ(row("c1")->buttonType(), 3);
    files.post(nn::kMailDownloadStart, "c1");
    EXPECT_TRUE(files.records.value("c1").value("isMail").toBool());
    // Unknown cookies are ignored.
    files.post(nn::kFileDownloadEndReceived, "nope");
    files.post(nn::kFileUploadCancelled, "nope");
    EXPECT_EQ(window.receiveRows().size(), 1);
}

TEST_F(TransferWindowTest, NotificationsFromAnotherThreadAreHandledOnTheMainThread)
{
    offer(false, {{"f.txt", 4096}, {"g.txt", 4096}});
    files.set("c1", "ioIndex", 1024);
    files.set("c1", "transPercent", 25.0f);
    // Progress, the mail upload's cookie and byte count from a worker.
    std::thread worker([&] {
        files.post(nn::kFileUploadPartSent, "c1");
        files.post(nn::kUploadFileCookieNotification, "c2");
        files.post(nn::kURLConnectionProgress, QVariantMap{{"bytesWritten", qint64(2048)},
                                                           {"totalBytes", qint64(4096)},
                                                           {"percent", 0.5f}});
    });
    worker.join();
    // Nothing ran on the worker; the main thread catches up.
    EXPECT_FALSE(files.readOffMainThread);
    EXPECT_TRUE(parley::test::waitUntil([&] { return row("c2")->transferText().startsWith("Sending (2KB"); }));
    EXPECT_EQ(row("c1")->transferText(), QStringLiteral("Sending (1KB/4KB)"));
    EXPECT_EQ(window.lastFileCookie(), QStringLiteral("c2"));
    EXPECT_EQ(row("c2")->progress(), 50.0);

    // An aborted upload: its thread goes on only once the cancellation ran.
    bool cancelledWhenPostReturned = false;
    std::thread sender([&] {
        files.post(nn::kFileUploadFailed, "c1");
        cancelledWhenPostReturned = files.uploadCancelled;
    });
    EXPECT_TRUE(parley::test::waitUntil([&] { return files.uploadCancelled.load(); }));
    sender.join();
    EXPECT_TRUE(cancelledWhenPostReturned);
    EXPECT_EQ(row("c1")->transferText(), QStringLiteral("Cancelled (4KB)"));
    EXPECT_FALSE(files.readOffMainThread);
}

TEST_F(TransferWindowTest, HostileNamesAreRefusedAfterAWarningAndTheirRowsShowIt)
{
    struct Case {
        const char *name;
        bool refused;
    } cases[] = {
        {"ok.txt", false},           {"../x", true},        {"%2e%2e%2fx", true}, {"%2E%2E%2Fx", true},
        {"%2E%2e%2f..%2Fetc", true}, {"..", true},          {"a%2Fb", true},      {"a/b", true},
        {"%2e%2e", true},            {"100%25 sure", false}, {"%zz.txt", false},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(TransferController::isAcceptableFileName(QString::fromUtf8(tc.name)), !tc.refused);
    }
    offer(true, {{"fine.txt", 10}, {"%2E%2e%2fevil", 10}, {"..%2f..%2fevil", 10}});
    EXPECT_EQ(alerts.keys(), (QStringList{"InvalidFileErrorTitle", "InvalidFileErrorTitle"}));
    EXPECT_EQ(alerts.shown[0].message, QStringLiteral("The file name \"%2E%2e%2fevil\" could put the file outside your "
                                                      "download folder, so it was refused."));
    EXPECT_EQ(files.calls, (QStringList{"reject c2", "reject c3"}));
    ASSERT_EQ(window.receiveRows().size(), 3);
    EXPECT_EQ(row("c1")->buttonType(), 1);
    EXPECT_EQ(row("c2")->buttonType(), 0);
    EXPECT_EQ(row("c2")->transferText(), QStringLiteral("Cancelled (10Bytes)"));
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("message K 2 %2E%2e%2fevil was cancelled.")));
}

// A name shows as what it is: the file name as it will be saved (an
// override or a run of blanks cannot hide its true end), the sender's name
// on one line and isolated, so "From: " keeps its place.
TEST_F(TransferWindowTest, NamesShowAsWhatTheyAreOnOneLineOfTheirOwn)
{
    PLBuddyManager::sharedManager().buddyForID(QStringLiteral("b1@parley.test"))->setName(QStringLiteral("Kim\u2028\u202Enav"));
    offer(true, {{QStringLiteral("invoice\u202etxt.exe"), 10},
                 {QStringLiteral("photo.jpg") + QString(40, QLatin1Char(' ')) + QStringLiteral(".exe"), 10},
                 {QStringLiteral("\u3164\u115F\u2800\u2029.txt"), 10}});
    ASSERT_EQ(window.receiveRows().size(), 3);
    EXPECT_EQ(row("c1")->fileText(), QStringLiteral("File: invoice_txt.exe"));
    EXPECT_EQ(row("c2")->fileText(), QStringLiteral("File: photo.jpg") + QString(40, QLatin1Char('_')) + QStringLiteral(".exe"));
    EXPECT_EQ(row("c3")->fileText(), QStringLiteral("File: ____.txt"));
    // Too long for its row, a file name keeps its end in sight.
    ASSERT_TRUE(row("c2")->fileLine()->shownText().contains(QChar(0x2026)));
    EXPECT_TRUE(row("c2")->fileLine()->shownText().endsWith(QLatin1String(".exe")));
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("file K 0 invoice_txt.exe (10Bytes)"))) << lines.lines.join('\n').toStdString();

    const QString from = row("c1")->idLine()->shownText();
    EXPECT_EQ(row("c1")->idText(), QStringLiteral("From: \u2068Kim \u202Enav\u2069"));
    EXPECT_FALSE(from.contains(QChar(0x2028)));
    // Drawn: "From:" first, the name's reversed letters after it.
    QTextLayout layout(from);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    ASSERT_EQ(layout.lineCount(), 1);
    const qsizetype colon = from.indexOf(QLatin1Char(':'));
    const qsizetype reversed = from.indexOf(QLatin1String("nav"));
    EXPECT_LT(line.cursorToX(int(colon)), line.cursorToX(int(reversed) + 1));
    EXPECT_GT(line.cursorToX(int(reversed) + 1), line.cursorToX(int(reversed) + 2));
}

// The icon comes from the name's type: a name that reads right to left (and
// so shows isolated) gets its type's icon like any other.
TEST_F(TransferWindowTest, ARightToLeftNameGetsTheIconOfItsType)
{
    // A theme of one icon, the type's.
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    QDir(themes.path()).mkpath(QStringLiteral("t/32x32/mimetypes"));
    QFile index(themes.filePath(QStringLiteral("t/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=t\nDirectories=32x32/mimetypes\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n");
    index.close();
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(themes.filePath(QStringLiteral("t/32x32/mimetypes/application-pdf.png"))));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("t"));

    offer(true, {{QStringLiteral("report.pdf"), 10}, {QStringLiteral("\u062A\u0642\u0631\u064A\u0631.pdf"), 10}});
    ASSERT_EQ(window.receiveRows().size(), 2);
    ASSERT_EQ(row("c1")->iconImage().name(), QStringLiteral("application-pdf"));
    EXPECT_EQ(row("c2")->iconImage().name(), QStringLiteral("application-pdf"));
}

TEST_F(TransferWindowTest, RowButtonsCallTheManagerByTheTransfersState)
{
    offer(true, {{"a", 10}, {"b", 10}});
    offer(false, {{"c", 10}});
    files.set("c2", "ioIndex", 5);
    window.transferViewAccept(row("c1"), "c1");
    EXPECT_EQ(row("c1")->buttonType(), 2);
    window.transferViewReject(row("c1"), "c1"); // nothing received: a refusal
    window.transferViewReject(row("c2"), "c2"); // bytes received: a cancel
    window.transferViewReject(row("c3"), "c3"); // a send: a cancel
    EXPECT_EQ(files.calls, (QStringList{"accept c1", "reject c1", "cancelDownload c2", "cancelUpload c3"}));

    // Mail with a portal ID: the row's direction picks the call.
    files.calls.clear();
    offer(true, {{"d", 10}});
    offer(false, {{"e", 10}});
    window.transferViewMail(row("c4"), "c4");
    window.transferViewMail(row("c5"), "c5");
    EXPECT_EQ(files.calls, (QStringList{"receiveMail c4", "sendMail c5"}));
    EXPECT_EQ(row("c4")->buttonType(), 0);
    EXPECT_EQ(row("c5")->buttonType(), 0);
}

// The shell's bridge page with its calls recorded instead of opened.
class RecordingBridgePage final : public parley::BridgePage
{
public:
    using parley::BridgePage::BridgePage;
    void bridgePageCall(const QString &code, const QString &param, const QString &, int) override
    {
        calls << code + " " + param;
    }
    QStringList calls;
};

// "Open" on a mail row opens the web mailbox signed in, as the main window's
// mail button does; so it still does once the transfer is over and the
// manager has forgotten it: the row stays the user's until removed.
TEST_F(TransferWindowTest, OpeningAMailRowOpensTheMailboxWithTheUsersTicket)
{
    RecordingBridgePage bridge(shellWindows);
    shellWindows.setBridgePage(&bridge);
    PLMyInfoManager::sharedManager().setTicket(QStringLiteral("T-42"));
    offer(true, {{"a", 10}});
    files.set("c1", "isMail", true);
    window.transferViewOpen(row("c1"), "c1");
    EXPECT_EQ(bridge.calls, QStringList{"G125 TICKET=T-42"});

    files.set("c1", "isDone", true);
    files.post(nn::kMailDownloadEnd, "c1");
    files.records.remove("c1");
    window.transferViewOpen(row("c1"), "c1");
    EXPECT_EQ(bridge.calls, (QStringList{"G125 TICKET=T-42", "G125 TICKET=T-42"}));
    EXPECT_EQ(window.receiveRows().size(), 1);
    EXPECT_EQ(row("c1")->buttonType(), 6);
    shellWindows.setBridgePage(nullptr);
    PLMyInfoManager::sharedManager().setTicket(QString());
}

TEST_F(TransferWindowTest, MailWithoutAPortalIDOffersTheLinkPane)
{
    RecordingPrefs prefs(shellWindows);
    PLMyInfoManager::sharedManager().setVelaID(QString());
    offer(false, {{"a", 10}});
    alerts.answer(1);
    window.transferViewMail(row("c1"), "c1");
    EXPECT_TRUE(prefs.calls.isEmpty());
    alerts.answer(0);
    window.transferViewMail(row("c1"), "c1");
    EXPECT_EQ(prefs.calls, (QStringList{"user me@parley.test", "link pane", "show"}));
    EXPECT_EQ(alerts.keys(), (QStringList{"VelaComLinkTitle", "VelaComLinkTitle"}));
    EXPECT_EQ(row("c1")->buttonType(), 3); // unchanged
    EXPECT_TRUE(files.calls.isEmpty());
}

TEST_F(TransferWindowTest, AcceptAllSkipsDoneCancelledAndRunningRowsAndChangesNoRow)
{
    offer(true, {{"a", 10}, {"b", 10}, {"c", 10}, {"d", 10}});
    files.set("c2", "isDone", true);
    files.set("c3", "isCancelled", true);
    files.set("c4", "ioIndex", 3);
    window.acceptReceiveAllButton()->click();
    EXPECT_EQ(files.calls, QStringList{"accept c1"});
    EXPECT_EQ(row("c1")->buttonType(), 1);
}

TEST_F(TransferWindowTest, RemoveAllRefusesOrCancelsFirstAndEmptiesTheList)
{
    offer(true, {{"offered", 10}, {"half", 10}, {"cancelled", 10}});
    files.set("c2", "ioIndex", 5);
    files.set("c3", "isCancelled", true);
    alerts.answer(1);
    window.removeReceiveAllButton()->click();
    EXPECT_EQ(window.receiveRows().size(), 3);
    EXPECT_TRUE(files.calls.isEmpty());

    lines.lines.clear();
    alerts.answer(0);
    window.removeReceiveAllButton()->click();
    EXPECT_EQ(files.calls, (QStringList{"reject c1", "cancelDownload c2", "remove c1", "remove c2", "remove c3"}));
    EXPECT_EQ(lines.lines, (QStringList{"message K 2 offered was cancelled.", "message K 2 half was cancelled."}));
    EXPECT_TRUE(window.receiveRows().isEmpty());
    EXPECT_EQ(window.receiveList()->count(), 0);
    EXPECT_FALSE(window.removeReceiveAllButton()->isEnabled());
    EXPECT_FALSE(window.acceptReceiveAllButton()->isEnabled());
    EXPECT_EQ(alerts.shown.back().style, KCAlertRequest::Style::Critical);
    // Their cookies are forgotten for good.
    files.post(nn::kFileDownloadEndReceived, "c1");
    EXPECT_EQ(window.transferViewForFileCookie("c1"), nullptr);

    offer(false, {{"sending", 10}, {"sent", 10}});
    files.set("c5", "isDone", true);
    files.calls.clear();
    window.reset(); // sign-out: no question
    EXPECT_EQ(files.calls, (QStringList{"cancelUpload c4", "remove c4", "remove c5"}));
    EXPECT_TRUE(window.sendRows().isEmpty());
}

// Offers that arrive while the question is up are not among the rows the
// user agreed to remove: they stay, untouched, on both tabs.
TEST_F(TransferWindowTest, RemoveAllTakesTheRowsPresentWhenAskedAndKeepsOffersThatArriveMeanwhile)
{
    class OfferWhileAsking final : public KCAlertPresenter
    {
    public:
        OfferWhileAsking(std::function<void()> arrive, KCAlertPresenter *before)
            : mArrive(std::move(arrive)), mBefore(before)
        {
            KCSetAlertPresenter(this);
        }
        ~OfferWhileAsking() override { KCSetAlertPresenter(mBefore); }
        KCAlertAnswer ask(const KCAlertRequest &) override
        {
            mArrive();
            return {0, false, {}};
        }
        void show(const KCAlertRequest &, std::function<void(const KCAlertAnswer &)>) override {}

    private:
        std::function<void()> mArrive;
        KCAlertPresenter *mBefore;
    };
    const auto cookies = [](const QList<TransferController::Row> &rows) {
        QStringList out;
        for (const TransferController::Row &row : rows)
            out << row.fileCookie;
        return out;
    };
    for (const bool download : {true, false}) {
        SCOPED_TRACE(download ? "receiving" : "sending");
        offer(download, {{"asked", 10}});
        const QString asked = QStringLiteral("c%1").arg(mCookies);
        const QString arrived = QStringLiteral("c%1").arg(mCookies + 1);
        files.calls.clear();
        {
            OfferWhileAsking question([&] { offer(download, {{"arrived", 10}}); }, &alerts);
            (download ? window.removeReceiveAllButton() : window.removeSendAllButton())->click();
        }
        const QString stop = download ? QStringLiteral("reject ") : QStringLiteral("cancelUpload ");
        EXPECT_EQ(files.calls, (QStringList{stop + asked, "remove " + asked}));
        EXPECT_EQ(cookies(download ? window.receiveRows() : window.sendRows()), QStringList{arrived});
        EXPECT_EQ((download ? window.receiveList() : window.sendList())->count(), 1);
        EXPECT_TRUE(window.transferViewForFileCookie(arrived));
    }
}

// An offer that comes while the window's own Remove All question is up
// brings the window forward behind the question: the question keeps the
// keyboard (the window took it, and Return no longer answered).
TEST_F(TransferWindowTest, AnOfferDuringTheRemoveAllQuestionLeavesTheKeyboardWithIt)
{
    offer(true, {{"asked", 10}});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    KCSetAlertPresenter(nullptr); // the kit's own dialog
    bool asked = false;
    QString activeAfterOffer;
    QTimer::singleShot(0, &window, [&] {
        QPointer<QWidget> question;
        asked = parley::test::waitUntil(
            [&] {
                question = QApplication::activeModalWidget();
                return question && QApplication::activeWindow() == question;
            },
            5000);
        offer(true, {{"arrived", 10}});
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        QWidget *active = QApplication::activeWindow();
        activeAfterOffer = !active ? QStringLiteral("none")
                           : active == question ? QStringLiteral("the question")
                                                : QString::fromLatin1(active->metaObject()->className());
        if (question)
            QTest::keyClick(question, Qt::Key_Escape);
    });
    window.removeReceiveAllButton()->click();
    KCSetAlertPresenter(&alerts);
    ASSERT_TRUE(asked);
    EXPECT_EQ(activeAfterOffer.toStdString(), "the question");
    EXPECT_EQ(window.receiveRows().size(), 2) << "cancelled: both rows stay";
}

TEST_F(TransferWindowTest, ClosingHidesAndTheNextOfferShowsItAgain)
{
    offer(true, {{"a", 10}});
    ASSERT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.receiveRows().size(), 1);
    offer(false, {{"b", 10}});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TransferWindowTest, SelectingARowTurnsItsTextWhite)
{
    offer(true, {{"a", 10}, {"b", 10}});
    window.receiveList()->setCurrentRow(0);
    EXPECT_TRUE(row("c1")->isSelectedView());
    window.receiveList()->setCurrentRow(1);
    EXPECT_FALSE(row("c1")->isSelectedView());
    EXPECT_TRUE(row("c2")->isSelectedView());
}

// A list that takes the focus makes its first row current without selecting
// it, and Qt draws that row with a faint tint at most: its text stays dark
// (it was white, unreadable). Only a selected row, drawn on the strong
// highlight, is white, and a row that loses its selection turns dark again
// though it stays current.
TEST_F(TransferWindowTest, OnlyASelectedRowIsWhiteNotTheCurrentOne)
{
    offer(true, {{"a", 10}, {"b", 10}});
    TransferRowList *list = window.receiveList();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    ASSERT_TRUE(parley::test::waitUntil([&] { return list->currentRow() == 0; }, 5000));
    ASSERT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(row("c1")->isSelectedView());
    EXPECT_EQ(row("c1")->idLine()->color(), QColor(Qt::black));

    list->setCurrentRow(1);
    EXPECT_TRUE(row("c2")->isSelectedView());
    EXPECT_FALSE(row("c1")->isSelectedView());
    list->clearSelection();
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(row("c2")->isSelectedView()) << "no longer selected, though still current";
    EXPECT_EQ(row("c2")->fileLine()->color(), QColor(Qt::black));
}

// An offer whose rows land below the last row in sight is scrolled to:
// the window came forward on its tab with the new rows out of sight.
TEST_F(TransferWindowTest, ANewOfferIsScrolledIntoSight)
{
    window.resize(440, 380);
    for (int n = 0; n < 12; ++n)
        offer(true, {{QStringLiteral("photo-%1.jpg").arg(n), 1000}});
    TransferRowList *list = window.receiveList();
    ASSERT_TRUE(parley::test::waitUntil([&] { return row("c12")->isVisible(); }, 5000)) << "the newest row out of sight";
    EXPECT_TRUE(list->viewport()->rect().contains(row("c12")->geometry()));
    // Offered while the user looks at the first rows: the new one comes into sight.
    list->scrollToTop();
    QCoreApplication::processEvents();
    ASSERT_FALSE(row("c12")->isVisible());
    offer(true, {{QStringLiteral("late.jpg"), 1000}});
    EXPECT_TRUE(parley::test::waitUntil([&] { return row("c13")->isVisible(); }, 5000));
    EXPECT_TRUE(list->viewport()->rect().contains(row("c13")->geometry()));
}

// Each row lies on its item, as tall as the item, so that the list's
// selection highlight holds the whole row; the last row ends inside the list
// when scrolled to the end.
TEST_F(TransferWindowTest, ARowFillsItsItemAndTheLastOneEndsInsideTheList)
{
    window.resize(440, 380);
    for (int n = 0; n < 12; ++n)
        offer(true, {{QStringLiteral("photo-%1.jpg").arg(n), 1000}});
    TransferRowList *list = window.receiveList();
    list->setCurrentRow(11);
    list->scrollToBottom();
    ASSERT_TRUE(parley::test::waitUntil([&] { return row("c12")->isVisible(); }, 5000));
    for (const int r : {10, 11}) {
        SCOPED_TRACE(r);
        const QRect item = list->visualRect(list->model()->index(r, 0));
        TransferProgressView *view = list->rowView(r);
        EXPECT_EQ(view->geometry(), item);
        // The lowest line inside the item, with room below it.
        EXPECT_LE(view->mapTo(list->viewport(), view->transferLine()->geometry().bottomLeft()).y(), item.bottom() - 3);
    }
    EXPECT_EQ(list->rowView(11)->geometry().bottom(), list->viewport()->rect().bottom()) << "cut at the list's end";
}

// A buddy who offers and cancels without end: each tab keeps its last
// kEndedRowsKept ended rows (cancelled, refused, failed or completed), the
// one that ended longest ago leaving first as remove-all would take it (the
// manager's record with the row); rows still running stay however old, a
// row that has just ended stays however old its offer, and the other tab
// keeps its own count.
TEST_F(TransferWindowTest, EndedRowsBeyondTheBoundLeaveOldestFirstAsRemoveWould)
{
    constexpr int kKept = TransferController::kEndedRowsKept;
    window.resize(440, 380);
    offer(true, {{"waiting.jpg", 10}}); // c1, never answered
    offer(false, {{"sent.jpg", 10}});   // c2, completed
    files.post(nn::kFileUploadEnd, "c2");
    offer(true, {{"done.jpg", 10}});    // c3, received
    files.post(nn::kFileDownloadEndReceived, "c3");
    const auto cookie = [](int n) { return QStringLiteral("c%1").arg(n); };
    // c4 on: offered and cancelled at once, one after another.
    constexpr int kChurn = kKept + 20;
    for (int n = 0; n < kChurn; ++n) {
        offer(true, {{QStringLiteral("photo-%1.jpg").arg(n), 1000}});
        files.set(cookie(mCookies), "isCancelled", true);
        files.post(n % 2 ? nn::kFileDownloadCancelled : nn::kFileDownloadFailed, cookie(mCookies));
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<TransferController::Row> &rows = window.receiveRows();
    ASSERT_EQ(rows.size(), 1 + kKept) << "the waiting row and the last ended ones";
    EXPECT_EQ(rows.first().fileCookie, cookie(1)) << "a row still waiting stays";
    EXPECT_EQ(rows.at(1).fileCookie, cookie(4 + kChurn - kKept)) << "the oldest ended leave first";
    EXPECT_EQ(rows.last().fileCookie, cookie(3 + kChurn));
    EXPECT_EQ(window.receiveList()->count(), 1 + kKept);
    EXPECT_EQ(window.findChildren<TransferProgressView *>().size() - 1, 1 + kKept) << "gone rows leave no view";
    // c3 (completed, oldest) and c4.. went with their records; c1 and the Send tab's c2 stay.
    for (const int gone : {3, 4, 3 + kChurn - kKept}) {
        SCOPED_TRACE(gone);
        EXPECT_TRUE(files.calls.contains("remove " + cookie(gone)));
        EXPECT_FALSE(files.records.contains(cookie(gone)));
        EXPECT_EQ(window.transferViewForFileCookie(cookie(gone)), nullptr);
    }
    EXPECT_FALSE(files.calls.contains("remove " + cookie(4 + kChurn - kKept)));
    EXPECT_EQ(window.sendRows().size(), 1);
    EXPECT_TRUE(row("c2"));
    EXPECT_FALSE(files.calls.contains(QStringLiteral("remove c1")));
    EXPECT_FALSE(files.calls.filter(QRegularExpression(QStringLiteral("^(reject|cancel)"))).size())
        << "ended rows are not answered again";
    // A late notification of a row gone changes nothing; the rows kept still answer.
    files.post(nn::kFileDownloadEndReceived, cookie(4));
    files.set(cookie(1), "ioIndex", qint64(5));
    files.post(nn::kFileDownloadPartReceived, cookie(1));
    EXPECT_TRUE(row("c1")->transferText().startsWith(QLatin1String("Receiving")));
    // The oldest offer completes at last: its row stays to be opened, and the
    // row that ended longest ago goes in its place.
    files.set(cookie(1), "isDone", true);
    files.post(nn::kFileDownloadEndReceived, cookie(1));
    ASSERT_EQ(rows.size(), kKept);
    EXPECT_EQ(rows.first().fileCookie, cookie(1));
    EXPECT_TRUE(row("c1")->transferText().startsWith(QLatin1String("Done")));
    EXPECT_EQ(rows.at(1).fileCookie, cookie(5 + kChurn - kKept));
    // Remove-all still empties the tab; the rows that ended get no answer.
    offer(true, {{"last.jpg", 10}});
    files.calls.clear();
    alerts.answer(0);
    window.removeReceiveAllButton()->click();
    EXPECT_EQ(files.calls.first(), "reject " + cookie(mCookies));
    EXPECT_EQ(files.calls.filter(QRegularExpression(QStringLiteral("^(reject|cancel)"))).size(), 1);
    EXPECT_TRUE(window.receiveRows().isEmpty());
    EXPECT_EQ(window.receiveList()->count(), 0);
}

// Rows that leave above the part of the list in sight do not move it: the
// row the user looks at stays where it is.
TEST_F(TransferWindowTest, RowsLeavingAboveTheSightLeaveItAsItWas)
{
    constexpr int kKept = TransferController::kEndedRowsKept;
    window.resize(440, 380);
    const auto cookie = [](int n) { return QStringLiteral("c%1").arg(n); };
    const auto churn = [&](int pairs) {
        for (int n = 0; n < pairs; ++n) {
            offer(true, {{QStringLiteral("photo-%1.jpg").arg(mCookies), 1000}});
            files.post(nn::kFileDownloadCancelled, cookie(mCookies));
        }
    };
    churn(kKept);
    TransferRowList *list = window.receiveList();
    ASSERT_TRUE(parley::test::waitUntil([&] { return row(qPrintable(cookie(kKept)))->isVisible(); }, 5000));
    // The user scrolls to the middle and looks at a row there.
    const QString looked = cookie(kKept / 2);
    list->scrollToItem(list->item(kKept / 2 - 1), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    TransferProgressView *view = window.transferViewForFileCookie(looked);
    ASSERT_TRUE(view && view->isVisible());
    const QRect where = view->geometry();
    churn(10);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.receiveRows().size(), kKept);
    ASSERT_EQ(window.transferViewForFileCookie(looked), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), where);
    EXPECT_EQ(list->visualRect(list->model()->index(kKept / 2 - 1 - 10, 0)), where);
}

// A buddy who offers and cancels faster than the window's passes come:
// within one pass the ended rows beyond the bound leave one by one, each at
// the same cost however many rows the tab holds. No row is placed or builds
// its controls meanwhile (the rows that come and go are never shown), and a
// row that leaves is gone at once, not piled up until the pass ends. Once
// the pass ends, the rows in sight are placed, and no others.
TEST_F(TransferWindowTest, RowsThatComeAndGoWithinAPassAreNeverPlacedNorBuilt)
{
    constexpr int kKept = TransferController::kEndedRowsKept;
    window.resize(440, 380);
    const auto churn = [&](int pairs) {
        for (int n = 0; n < pairs; ++n) {
            offer(true, {{QStringLiteral("photo-%1.jpg").arg(mCookies), 1000}});
            files.set(QStringLiteral("c%1").arg(mCookies), "isCancelled", true);
            files.post(nn::kFileDownloadCancelled, QStringLiteral("c%1").arg(mCookies));
        }
    };
    churn(kKept);
    QCoreApplication::processEvents();
    TransferRowList *list = window.receiveList();
    const int inSight = list->viewport()->height() / TransferRowLayout::rowHeight() + 1;
    ASSERT_EQ(window.receiveRows().size(), kKept);
    ASSERT_TRUE(row("c1")->isVisible());
    const qint64 placed = list->placements();
    const qint64 built = TransferProgressView::controlsMade();

    // Within one pass, ten times the rows in sight come and go at the top.
    constexpr int kFlood = 300;
    churn(kFlood);
    EXPECT_EQ(list->placements(), placed) << "rows placed while the pass went on";
    EXPECT_EQ(TransferProgressView::controlsMade(), built) << "rows built while the pass went on";
    ASSERT_EQ(window.receiveRows().size(), kKept);
    EXPECT_EQ(window.receiveRows().first().fileCookie, QStringLiteral("c%1").arg(kFlood + 1));
    EXPECT_LE(window.findChildren<TransferProgressView *>().size(), qsizetype(kKept + inSight))
        << "rows gone are held until the pass ends";

    // The pass ends: the rows now in sight show, each placed and built once.
    QCoreApplication::processEvents();
    EXPECT_LE(list->placements() - placed, inSight);
    EXPECT_LE(TransferProgressView::controlsMade() - built, inSight);
    const QString top = QStringLiteral("c%1").arg(kFlood + 1);
    ASSERT_TRUE(window.transferViewForFileCookie(top));
    EXPECT_TRUE(window.transferViewForFileCookie(top)->isVisible());
    EXPECT_EQ(window.transferViewForFileCookie(top)->geometry(), list->visualRect(list->model()->index(0, 0)));
    EXPECT_EQ(list->shownRowCount(), std::min(inSight, kKept));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChildren<TransferProgressView *>().size(), kKept);
}

// Ten thousand offers, a hundred to a pass of the event loop as a flood of
// them would come: each costs one row, made without its controls, and only
// the rows in sight are shown and placed (the list used to show, place and
// walk every row at each pass). The rows still answer, scroll and select.
TEST_F(TransferWindowTest, TenThousandOffersKeepOnlyTheRowsInSightLive)
{
    constexpr int kOffers = 10000;
    window.resize(440, 380);
    const int widgetsBefore = int(window.findChildren<QWidget *>().size());
    constexpr int kPerPass = 100;
    qint64 placedAtFirstPass = 0;
    for (int n = 0; n < kOffers; ++n) {
        offer(true, {{QStringLiteral("photo-%1.jpg").arg(n), 1000}});
        if (n % kPerPass == kPerPass - 1)
            QCoreApplication::processEvents();
        if (n == kPerPass - 1)
            placedAtFirstPass = window.receiveList()->placements();
    }
    QCoreApplication::processEvents();
    TransferRowList *list = window.receiveList();
    ASSERT_EQ(window.receiveRows().size(), kOffers);
    ASSERT_EQ(list->count(), kOffers);
    const int inSight = list->viewport()->height() / TransferRowLayout::rowHeight() + 1;
    const QList<TransferProgressView *> views = window.findChildren<TransferProgressView *>();
    ASSERT_EQ(views.size(), kOffers);
    // The newest offer is scrolled to once the flood pauses: the rows in
    // sight at each such scroll are placed and built, no other.
    ASSERT_TRUE(parley::test::waitUntil([&] { return row("c10000")->isVisible(); }, 5000));
    const int scrolls = list->lastRowScrolls();
    EXPECT_GE(scrolls, 1);
    EXPECT_LE(std::count_if(views.begin(), views.end(), [](const QWidget *v) { return v->isVisible(); }), inSight);
    EXPECT_LE(std::count_if(views.begin(), views.end(), [](const TransferProgressView *v) { return v->hasControls(); }),
              (scrolls + 1) * inSight);
    // One widget per row: the rows never in sight have no controls.
    EXPECT_LE(int(window.findChildren<QWidget *>().size()) - widgetsBefore, kOffers + 20 * (scrolls + 1) * inSight);
    EXPECT_LE(list->placements() - placedAtFirstPass, qint64(scrolls) * (inSight + 1))
        << "rows placed again while offers came";

    // An earlier offer answers its notification and shows once scrolled to.
    EXPECT_TRUE(list->viewport()->rect().contains(row("c10000")->geometry()));
    files.set("c5000", "ioIndex", qint64(500));
    files.set("c5000", "transPercent", 50.0f);
    files.post(nn::kFileDownloadPartReceived, "c5000");
    EXPECT_EQ(row("c5000")->transferText(), QStringLiteral("Receiving (500Bytes/1000Bytes)"));
    EXPECT_FALSE(row("c5000")->isVisible());
    list->setCurrentRow(4999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(row("c5000")->isVisible());
    EXPECT_TRUE(row("c5000")->isSelectedView());
    EXPECT_TRUE(list->viewport()->rect().contains(row("c5000")->geometry()));
    EXPECT_FALSE(row("c1")->isVisible());
    EXPECT_LE(list->shownRowCount(), inSight);
}

} // namespace
} // namespace transfer::test
