// The bridge page: the portal's entry points and their codes, the exact bytes
// of the form it writes (with hostile values too), the escaping of the
// portal's addresses against Python's, and where the file lives and for how
// long.
#include "BuddyManagement/PLMyInfoManager.h"
#include "PlugInTestSupport.h"
#include "Shell/Web/BridgeForm.h"
#include "Shell/Web/BridgePage.h"
#include "Shell/Web/KoreanCodePage.h"
#include "ShellDoubles.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace parley;
using namespace parley::plugins::test;

namespace parley {
// gtest's printer uses this overload when an EXPECT_EQ on BridgeCall values fails. It lives in
// namespace parley so gtest's argument-dependent lookup can find it. A null param or return
// address prints as "(none)", so it can be told apart from an empty string such as the "mobile="
// tail of an SMS call.
void PrintTo(const BridgeCall &c, std::ostream *os)
{
    *os << c.code.toStdString() << " param=" << (c.param.isNull() ? "(none)" : c.param.toStdString())
        << " r_url=" << (c.returnURL.isNull() ? "(none)" : c.returnURL.toStdString()) << " h_flag=" << c.hFlag;
}
} // namespace parley

namespace {

// Records the calls of the entry points instead of writing pages.
class RecordingBridge final : public BridgePage
{
public:
    using BridgePage::BridgePage;
    // Instead of writing and opening a page, each entry point's final call becomes one BridgeCall.
    // Tests can then compare code, parameter, return address and flag without touching files, an
    // opener or a scheduler.
    void bridgePageCall(const QString &code, const QString &param, const QString &returnURL, int hFlag) override
    {
        // Appends in call order and is never cleared here, so a test that makes several calls must
        // clear `calls` between them.
        calls.append({code, param, returnURL, hFlag});
    }
    QList<BridgeCall> calls;
};

// The own account, the endpoints and the server configuration of a test.
class BridgeTest : public ::testing::Test
{
protected:
    // Gives every test the same own account, and its values reappear in the expected parameters.
    // For example, "TICKET=TK" comes from the ticket, "cmn=100001" and the F009/F010 parameters
    // from the CMN, and "or-1"/"q7-1" from the two mininook CMNs.
    void SetUp() override
    {
        PLMyInfoManager &me = PLMyInfoManager::sharedManager();
        me.resetForTesting();
        me.setTicket(QStringLiteral("TK"));
        me.setCMN(QStringLiteral("100001"));
        me.setLoginID(QStringLiteral("alice"));
        me.setVelaID(QStringLiteral("alice"));
        me.setMQ7CMN(QStringLiteral("q7-1"));
        me.setMOrchardCMN(QStringLiteral("or-1"));
        PLEndpoints endpoints;
        endpoints.webBridge = QStringLiteral("https://bridge.test");
        endpoints.webMailHome = QStringLiteral("https://mail.test/home");
        PLEndpoints::setCurrent(endpoints);
        // An empty configuration means no "Q7:...bridge_url" key overrides the bridge host; tests
        // that need one set it themselves.
        PLConfManager::sharedManager().setMConfDict(QVariantMap{});
        // Saved so TearDown can put it back. The bridge file is written under this variable's
        // folder, which is why each test points it at its own temporary directory.
        mOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // A failed ASSERT in SetUp ends the test before the environment is changed.
        ASSERT_TRUE(mRuntime.isValid());
        // Gives the temporary folder the owner-only mode that the XDG base directory rules require
        // of a runtime folder.
        QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", mRuntime.path().toUtf8());
    }
    // Undoes SetUp in reverse so the shared singletons and the environment start fresh for the
    // next test.
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", mOldRuntime);
        PLMyInfoManager::sharedManager().resetForTesting();
        PLConfManager::sharedManager().resetForTesting();
        PLEndpoints::setCurrent(PLEndpoints());
    }
    // The one path every BridgePage in these tests writes to: <runtime>/parley/bridge.html.
    QString bridgeFile() const { return mRuntime.path() + QStringLiteral("/parley/bridge.html"); }
    // A missing file yields an empty array, so a byte comparison fails plainly instead of aborting
    // the test.
    QByteArray writtenBytes() const
    {
        QFile file(bridgeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The registry the bridge pages find the buddy list in.
    parley::shell::ShellWindows mWindows;
    // QTemporaryDir removes itself with its contents on destruction, taking the bridge folder and
    // file with it.
    QTemporaryDir mRuntime;
    QByteArray mOldRuntime;
};

// The fixed wrapper of every written form, which submits itself on load. The expected bytes of
// each case are kHead + action URL + the quote-closing rest of the form tag and hidden fields +
// kTail.
const char kHead[] = "<html><head><meta http-equiv='Content-Type' content='text/html; charset=EUC-KR'></head></head>"
                     "<body onLoad='javascript:BridgeForm.submit();'><form name = 'BridgeForm' method = 'post' "
                     "action = '";
const char kTail[] = "</form></body></html>";

} // namespace

// Each case calls one entry point and expects exactly one recorded call. The cases share the own
// account and `buddy`, and some change their modes, so the order of the table matters.
TEST_F(BridgeTest, EveryEntryPointPostsItsCodeParameterAndFlag)
{
    // Installs a buddy-list model in mWindows for the lifetime of the test, so the bridge pages
    // find one in the registry.
    BuddyModel model(mWindows);
    auto buddy = std::make_shared<PLBuddy>(QStringLiteral("200002"));
    buddy->setVelaID(QStringLiteral("bob"));
    buddy->setOrchardCMN(QStringLiteral("or-2"));
    buddy->setMQ7CMN(QStringLiteral("q7-2"));
    // A null string, unlike QString(""), marks a field the call leaves out.
    const QString none;
    struct Case {
        const char *name;
        std::function<void(BridgePage &)> call;
        BridgeCall expected;
    };
    // Later cases depend on earlier ones. "own Q7" leaves the user in Q7 mode, which
    // "showMyMininook(Q7)" needs for D011 q7-1 flag 2. The Tarn case switches both Q7 modes off
    // and Tarn on, which the next case relies on for D046 or-1 flag 3.
    const Case cases[] = {
        {"showCertFAQ", [](BridgePage &b) { b.showCertFAQ(); }, {"E256", none, none, -1}},
        {"showVelaMsgBoxHelp", [](BridgePage &b) { b.showVelaMsgBoxHelp(); }, {"E072", none, none, -1}},
        {"showVelaVelaComHome", [](BridgePage &b) { b.showVelaVelaComHome(); }, {"G035", none, none, -1}},
        {"showVelaOrchardHome", [](BridgePage &b) { b.showVelaOrchardHome(); }, {"D010", none, none, -1}},
        {"showParleyHome", [](BridgePage &b) { b.showParleyHome(); }, {"E043", none, none, -1}},
        {"showParleyFAQ", [](BridgePage &b) { b.showParleyFAQ(); }, {"E009", none, none, -1}},
        {"showParleyHottip", [](BridgePage &b) { b.showParleyHottip(); }, {"E008", none, none, -1}},
        {"showParleyMininook", [](BridgePage &b) { b.showParleyMininook(); }, {"D009", none, none, -1}},
        {"showParleyHelp", [](BridgePage &b) { b.showParleyHelp(); }, {"E068", none, none, -1}},
        {"showConfirmMail", [](BridgePage &b) { b.showConfirmMail(); }, {"G129", "TICKET=TK", none, -1}},
        {"showVelaMemo", [](BridgePage &b) { b.showVelaMemo(); }, {"H215", "go=%2F%3Fcmn%3D100001", none, -1}},
        {"showVelaChat(id)", [](BridgePage &b) { b.showVelaChat(QStringLiteral("bob@parley.test")); },
         {"H217", "cmn=100001&boxType=C&searchKey=user&searchValue=bob%40parley.test", none, -1}},
        {"showVelaChat(none)", [](BridgePage &b) { b.showVelaChat(QString()); }, {"H216", none, none, -1}},
        {"showVelaMail(YES)", [](BridgePage &b) { b.showVelaMail(true); }, {"G125", "TICKET=TK", none, -1}},
        {"showVelaMail(NO)", [](BridgePage &b) { b.showVelaMail(false); }, {"G124", "TICKET=TK", none, -1}},
        {"showVelaJoin(YES)", [](BridgePage &b) { b.showVelaJoin(true); }, {"A019", none, none, -1}},
        {"showVelaJoin(NO)", [](BridgePage &b) { b.showVelaJoin(false); }, {"A021", none, none, -1}},
        {"showVelaFindID(YES)", [](BridgePage &b) { b.showVelaFindID(true); }, {"A018", none, none, -1}},
        {"showVelaFindID(NO)", [](BridgePage &b) { b.showVelaFindID(false); }, {"A020", none, none, -1}},
        {"showVelaMainHomepage(YES)", [](BridgePage &b) { b.showVelaMainHomepage(true); }, {"G104", none, none, -1}},
        {"showVelaMainHomepage(NO)", [](BridgePage &b) { b.showVelaMainHomepage(false); }, {"G094", none, none, -1}},
        {"showOrchardMainHomepage(YES)", [](BridgePage &b) { b.showOrchardMainHomepage(true); }, {"D008", none, none, -1}},
        {"showOrchardMainHomepage(NO)", [](BridgePage &b) { b.showOrchardMainHomepage(false); }, {"D007", none, none, -1}},
        {"showBuddyProfile", [buddy](BridgePage &b) { b.showBuddyProfile(buddy); }, {"F009", "200002", none, -1}},
        {"showProfile", [](BridgePage &b) { b.showProfile(QStringLiteral("300003")); }, {"F009", "300003", none, -1}},
        {"showMyProfile", [](BridgePage &b) { b.showMyProfile(); }, {"F009", "100001", none, -1}},
        {"showMyProfileSettings", [](BridgePage &b) { b.showMyProfileSettings(); }, {"F010", "100001", none, -1}},
        {"showBuddyMininook", [buddy](BridgePage &b) { b.showBuddyMininook(buddy); }, {"D024", "or-2", none, 1}},
        {"showMyMininook", [](BridgePage &b) { b.showMyMininook(); }, {"D023", "or-1", none, 1}},
        // The buddy's page follows the buddy's mode, the user's own page the user's.
        {"showBuddyMininook(own Q7)", [buddy](BridgePage &b) {
             // Only the user's mode changes, and the buddy's page still gives D024 "or-2" flag 1:
             // the buddy's own mode decides it.
             PLMyInfoManager::sharedManager().setQ7Mode(true);
             b.showBuddyMininook(buddy);
         }, {"D024", "or-2", none, 1}},
        {"showBuddyMininook(Q7)", [buddy](BridgePage &b) {
             // Now the buddy is in Q7 mode, so its page switches to D012 with its Q7 CMN "q7-2"
             // and flag 2.
             buddy->setQ7Mode(true);
             b.showBuddyMininook(buddy);
         }, {"D012", "q7-2", none, 2}},
        {"showMyMininook(Q7)", [](BridgePage &b) { b.showMyMininook(); }, {"D011", "q7-1", none, 2}},
        {"showBuddyMininook(Tarn)", [buddy](BridgePage &b) {
             // Q7 is cleared on both sides so that Tarn is the only mode left. A buddy still in Q7
             // would otherwise get the Q7 page.
             PLMyInfoManager::sharedManager().setQ7Mode(false);
             PLMyInfoManager::sharedManager().setTarnMode(true);
             buddy->setQ7Mode(false);
             buddy->setTarnMode(true);
             b.showBuddyMininook(buddy);
         }, {"D047", "or-2", none, 3}},
        {"showMyMininook(Tarn)", [](BridgePage &b) { b.showMyMininook(); }, {"D046", "or-1", none, 3}},
        {"showVelaSMS(none)", [](BridgePage &b) { b.showVelaSMS({}); }, {"G047", "TICKET=TK&ID=alice&mobile=", none, -1}},
        {"showBridgePageForSVC(ORRP)", [](BridgePage &b) {
             // With no code of its own, ORRP's code comes from the service table (B003). The
             // passed flag of -1 is replaced by the service's flag, 1.
             b.showBridgePageForSVC(QStringLiteral("ORRP"), QString(), -1, QStringLiteral("https://or.test/p"));
         }, {"B003", none, "https://or.test/p", 1}},
        {"showBridgePageForSVC(NCHP, own code)", [](BridgePage &b) {
             // A code and a flag that are given win. The recorded flag is 0 even though
             // hFlagForSVC("NCHP") answers 2.
             b.showBridgePageForSVC(QStringLiteral("NCHP"), QStringLiteral("X001"), 0, QStringLiteral("r"));
         }, {"X001", none, "r", 0}},
    };
    // Built with the registry alone, since the recording override never writes or opens a page.
    RecordingBridge bridge(mWindows);
    for (const Case &c : cases) {
        // Names the failing case in gtest's output, since all cases share one test.
        SCOPED_TRACE(c.name);
        bridge.calls.clear();
        c.call(bridge);
        // ASSERT stops the loop when the count is wrong, so calls[0] is never read from an empty
        // list.
        ASSERT_EQ(bridge.calls.size(), 1);
        EXPECT_EQ(bridge.calls[0], c.expected);
    }
}

// Three notices are dropped: MAIL has no code in the service table, ORRP has a null return
// address, and a null service is rejected even when a code is given.
TEST_F(BridgeTest, NoticesWithoutACodeOrAReturnAddressOpenNothing)
{
    RecordingBridge bridge(mWindows);
    bridge.showBridgePageForSVC(QStringLiteral("MAIL"), QString(), -1, QStringLiteral("https://x.test"));
    bridge.showBridgePageForSVC(QStringLiteral("ORRP"), QString(), -1, QString());
    bridge.showBridgePageForSVC(QString(), QStringLiteral("B003"), 1, QStringLiteral("https://x.test"));
    EXPECT_TRUE(bridge.calls.isEmpty());
    EXPECT_EQ(BridgeForm::hFlagForSVC(QStringLiteral("NCHP")), 2);
    EXPECT_EQ(BridgeForm::hFlagForSVC(QStringLiteral("MAIL")), -1);
    // The table holds 22 services, and lookup is case-sensitive: "Q7ML" finds D022, while "q7ml"
    // finds nothing.
    EXPECT_EQ(BridgeForm::bridgeCodeDict().size(), 22);
    EXPECT_EQ(BridgeForm::bridgeCodeForSVC(QStringLiteral("Q7ML")), QStringLiteral("D022"));
    EXPECT_TRUE(BridgeForm::bridgeCodeForSVC(QStringLiteral("q7ml")).isNull());
}

// Each entry is mapped to a buddy through BuddyModel's velaID lookup. Buddies with a mobile number
// become "name|mobile", joined by ";". For bob, carol (no number) and dan, that gives "밥|010-1;Dan
// & Co|010-3", with the "&" left as it is.
TEST_F(BridgeTest, SmsRecipientsAreTheBuddiesWithAMobileNumber)
{
    BuddyModel model(mWindows);
    const auto make = [&](const char *id, const char *name, const char *mobile) {
        auto buddy = std::make_shared<PLBuddy>(QLatin1String(id));
        buddy->setVelaID(QLatin1String(id));
        buddy->setName(QString::fromUtf8(name));
        buddy->setMobile(QLatin1String(mobile));
        model.buddies.append(buddy);
    };
    make("bob", "밥", "010-1");
    make("carol", "Carol", "");
    make("dan", "Dan & Co", "010-3");
    const auto entry = [](const char *id) { return QVariantMap{{QStringLiteral("velaID"), QLatin1String(id)}}; };
    EXPECT_EQ(BridgePage::smsRecipients(model, {entry("bob"), entry("carol"), entry("dan")}),
              QString::fromUtf8("밥|010-1;Dan & Co|010-3"));
    // Only between recipients: a last buddy without a number leaves no ";" behind.
    EXPECT_EQ(BridgePage::smsRecipients(model, {entry("bob"), entry("carol")}), QString::fromUtf8("밥|010-1"));
    // A skipped first buddy leaves no leading ";" either.
    EXPECT_EQ(BridgePage::smsRecipients(model, {entry("carol"), entry("bob")}), QString::fromUtf8("밥|010-1"));
    // An ID no buddy has contributes nothing, leaving an empty string.
    EXPECT_EQ(BridgePage::smsRecipients(model, {entry("nobody")}), QString());
}

// A real page with a recording opener and a manual scheduler. The file is written and "opened",
// but its timed removal never runs, so each case can read it back before the next one overwrites
// it.
TEST_F(BridgeTest, TheFormsBytesAreTheTemplateInCodePage949)
{
    RecordingOpener opener;
    parley::shell::test::ManualScheduler scheduler;
    BridgePage bridge(mWindows, &opener, &scheduler);
    struct Case {
        const char *name;
        std::function<void()> call;
        QByteArray fields; // after the action
    };
    const Case cases[] = {
        {"fixed page", [&] { bridge.showCertFAQ(); },
         "https://bridge.test/index.php' target='_parent'><input type = hidden name = 't' value = 'TK'>"
         "<input type = hidden name = 'code' value = 'E256'>"},
        // The "&" separators of a parameter are written as references.
        {"chat box of a buddy", [&] { bridge.showVelaChat(QStringLiteral("bob@parley.test")); },
         "https://bridge.test/index.php' target='_parent'><input type = hidden name = 't' value = 'TK'>"
         "<input type = hidden name = 'code' value = 'H217'><input type = hidden name = 'param' value = "
         "'cmn=100001&amp;boxType=C&amp;searchKey=user&amp;searchValue=bob%40parley.test'>"},
        {"notice with a flag", [&] {
             bridge.showBridgePageForSVC(QStringLiteral("ORRP"), QString(), -1, QStringLiteral("https://or.test/p?a=1"));
         },
         "https://bridge.test/index.php' target='_parent'><input type = hidden name = 't' value = 'TK'>"
         "<input type = hidden name = 'code' value = 'B003'><input type = hidden name = 'r_url' value = "
         "'https://or.test/p?a=1'><input type = hidden name = 'h_flag' value = '1'>"},
        {"flag 0 is written", [&] { bridge.bridgePageCall(QStringLiteral("X9"), QString(), QString(), 0); },
         "https://bridge.test/index.php' target='_parent'><input type = hidden name = 't' value = 'TK'>"
         "<input type = hidden name = 'code' value = 'X9'><input type = hidden name = 'h_flag' value = '0'>"},
        // Korean text goes in code page 949: "한글" is c7d1 b1db.
        {"Korean parameter", [&] { bridge.bridgePageCall(QStringLiteral("F009"), QString::fromUtf8("한글"), QString(), -1); },
         "https://bridge.test/index.php' target='_parent'><input type = hidden name = 't' value = 'TK'>"
         "<input type = hidden name = 'code' value = 'F009'><input type = hidden name = 'param' value = '\xc7\xd1\xb1\xdb'>"},
    };
    // The cases share one page and one file, and every call rewrites the whole file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // Compares the whole file. A flag of -1 and a null parameter or return address leave their
        // inputs out, while a flag of 0 is still written.
        EXPECT_EQ(writtenBytes(), QByteArray(kHead) + c.fields + kTail);
    }
    // One open per case, and the last one opened the bridge file itself as a local file URL.
    ASSERT_EQ(opener.opened.size(), int(std::size(cases)));
    EXPECT_EQ(opener.opened.last(), QUrl::fromLocalFile(bridgeFile()));
}

// The ticket, the configured action and a notice's code and return address are HTML-escaped as
// attribute values. ' becomes &#39;, " becomes &quot;, < and > become &lt; and &gt;, and & becomes
// &amp;. An "&amp;" already in the input is escaped again into "&amp;amp;", so values cannot close
// the quote or the tag.
TEST_F(BridgeTest, HostileValuesStayValuesOfTheForm)
{
    RecordingOpener opener;
    parley::shell::test::ManualScheduler scheduler;
    BridgePage bridge(mWindows, &opener, &scheduler);
    // The ticket, the configured address and a notice's return address come from the server.
    PLMyInfoManager::sharedManager().setTicket(QStringLiteral("a'b\"c"));
    PLConfManager::sharedManager().setMConfDict(
        QVariantMap{{QStringLiteral("Q7:orchard_bridge_url"), QStringLiteral("https://o.test/b.php?x=1&y='2'")}});
    bridge.showBridgePageForSVC(QStringLiteral("ORPC"), QStringLiteral("B015'><script>alert(1)</script>"), -1,
                                QStringLiteral("x'><img src=y onerror=alert(2)>&amp;"));
    EXPECT_EQ(writtenBytes(),
              QByteArray(kHead)
                  + "https://o.test/b.php?x=1&amp;y=&#39;2&#39;' target='_parent'><input type = hidden name = 't' "
                    "value = 'a&#39;b&quot;c'><input type = hidden name = 'code' value = "
                    "'B015&#39;&gt;&lt;script&gt;alert(1)&lt;/script&gt;'><input type = hidden name = 'r_url' value = "
                    "'x&#39;&gt;&lt;img src=y onerror=alert(2)&gt;&amp;amp;'><input type = hidden name = 'h_flag' "
                    "value = '1'>"
                  + kTail);
    // A character the code page lacks is written as a reference, which the browser posts back as itself.
    bridge.showProfile(QString::fromUtf8("x😀y"));
    // The emoji is outside code page 949, so it is written as a numeric character reference
    // instead of being lost.
    EXPECT_TRUE(writtenBytes().contains("value = 'x&#128512;y'"));
}

// The configured vela address beats the orchard address, which beats the endpoints' bridge host
// plus "/index.php". The page re-reads the configuration on each call.
TEST_F(BridgeTest, TheConfiguredAddressesComeBeforeTheBridgeHost)
{
    BridgePage bridge(mWindows);
    EXPECT_EQ(bridge.bridgePageUrl(), QStringLiteral("https://bridge.test/index.php"));
    PLConfManager::sharedManager().setMConfDict(
        QVariantMap{{QStringLiteral("Q7:orchard_bridge_url"), QStringLiteral("https://orchard.test/b")}});
    EXPECT_EQ(bridge.bridgePageUrl(), QStringLiteral("https://orchard.test/b"));
    PLConfManager::sharedManager().setMConfDict(
        QVariantMap{{QStringLiteral("Q7:orchard_bridge_url"), QStringLiteral("https://orchard.test/b")},
                    {QStringLiteral("Q7:vela_bridge_url"), QStringLiteral("https://vela.test/b")}});
    EXPECT_EQ(bridge.bridgePageUrl(), QStringLiteral("https://vela.test/b"));
}

// The report address is always code A054 plus the percent-encoded ticket: "T+k/=" gives
// "T%2Bk%2F%3D". A null parameter leaves r_param out. A parameter that is already escaped is
// encoded once more, so "%3d" becomes "%253d" and "YQ==" becomes "YQ%3D%3D".
TEST_F(BridgeTest, TheReportPageEscapesItsParameterOnce)
{
    BridgePage bridge(mWindows);
    PLMyInfoManager::sharedManager().setTicket(QStringLiteral("T+k/="));
    EXPECT_EQ(bridge.reportPageUrl(QString()), QStringLiteral("https://bridge.test/index.php?code=A054&t=T%2Bk%2F%3D"));
    // The chat hands over the escaped form of buddy=...&text=...; it becomes one value of the address.
    EXPECT_EQ(bridge.reportPageUrl(QStringLiteral("buddy%3dbob%7cBob%7c2%26text%3dYQ==")),
              QStringLiteral("https://bridge.test/index.php?code=A054&t=T%2Bk%2F%3D"
                             "&r_param=buddy%253dbob%257cBob%257c2%2526text%253dYQ%3D%3D"));
}

// Python's quote with cp949 is the independent reference. safe="!*'()" also overrides quote's
// default safe "/", so "/" is encoded too, as the last check confirms with "%2F%26".
TEST_F(BridgeTest, UrlencodeMatchesPythonInCodePage949)
{
    const QStringList texts{QStringLiteral("/"),
                            QStringLiteral("&"),
                            QStringLiteral(";/?:@&=+$,#"),
                            QStringLiteral("!*'()"),
                            QStringLiteral("-_.~ AZaz09"),
                            QString::fromUtf8("한글 메모 테스트"),
                            QString::fromUtf8("漢字①"),
                            QString::fromUtf8("\"<tab>\t%\n"),
                            QString::fromUtf8("emoji 😀 end")};
    QJsonArray input;
    for (const QString &t : texts)
        input.append(t);
    // errors='replace' turns characters missing from cp949 into "?", which quote then encodes. The
    // emoji line checks that urlencode does the same.
    const QByteArray output = python(QStringLiteral(
        "import json, sys, urllib.parse\n"
        "texts = json.load(sys.stdin)\n"
        "print(json.dumps([urllib.parse.quote(t, safe=\"!*'()\", encoding='cp949', errors='replace') for t in texts]))\n"),
                                     QJsonDocument(input).toJson());
    const QJsonArray expected = QJsonDocument::fromJson(output).array();
    // If Python failed, its output is empty, so the sizes differ. The output is printed with the
    // failure, and the reason is on stderr.
    ASSERT_EQ(expected.size(), texts.size()) << output.toStdString();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(BridgeForm::urlencode(texts[i]), expected[i].toString());
    }
    EXPECT_EQ(BridgeForm::urlencode(QStringLiteral("/&")), QStringLiteral("%2F%26"));
}

// A folder left at 0755 is tightened to 0700 before the ticket is written into it. The file is
// created as 0600, and exactly one removal is scheduled, 10 seconds later.
TEST_F(BridgeTest, TheFileIsTheUsersAloneAndGoesTenSecondsLater)
{
    RecordingOpener opener;
    parley::shell::test::ManualScheduler scheduler;
    BridgePage bridge(mWindows, &opener, &scheduler);
    // A folder left open to others is closed before the ticket goes in.
    const QString folder = mRuntime.path() + QStringLiteral("/parley");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    bridge.showParleyHome();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(bridgeFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(scheduler.delays, QList<double>{10.0});

    // A second page within the ten seconds: the first removal leaves it.
    bridge.showParleyFAQ();
    EXPECT_TRUE(scheduler.runNext());
    EXPECT_TRUE(QFileInfo::exists(bridgeFile()));
    EXPECT_TRUE(writtenBytes().contains("'E009'"));
    EXPECT_TRUE(scheduler.runNext());
    EXPECT_FALSE(QFileInfo::exists(bridgeFile()));

    // Quitting removes it at once.
    bridge.showParleyHelp();
    EXPECT_TRUE(QFileInfo::exists(bridgeFile()));
    // Removal on quit does not wait for the scheduler.
    bridge.removeBridgeFile();
    EXPECT_FALSE(QFileInfo::exists(bridgeFile()));
}

// When "parley" is a symbolic link, the page writes nothing through it and opens nothing, and it
// reports no bridge file path.
TEST_F(BridgeTest, AFolderThatIsALinkOrSomeoneElsesGetsNoTicket)
{
    RecordingOpener opener;
    parley::shell::test::ManualScheduler scheduler;
    BridgePage bridge(mWindows, &opener, &scheduler);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), mRuntime.path() + QStringLiteral("/parley")));
    bridge.showParleyHome();
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_TRUE(BridgePage::bridgeFilePath().isNull());
}

// With an empty portal ID, mail opens the configured mail home directly, and no bridge file is
// written.
TEST_F(BridgeTest, WithoutAPortalIDTheMailHomeOpensAsItIs)
{
    RecordingOpener opener;
    parley::shell::test::ManualScheduler scheduler;
    BridgePage bridge(mWindows, &opener, &scheduler);
    PLMyInfoManager::sharedManager().setVelaID(QString());
    bridge.showVelaMail(true);
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://mail.test/home"))});
    EXPECT_FALSE(QFileInfo::exists(bridgeFile()));
}
