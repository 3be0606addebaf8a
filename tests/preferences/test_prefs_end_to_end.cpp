// The preferences window with the real account-session facade, the local
// service and parley-headless as a buddy: linking and unlinking the other
// service's account, a result nobody asked for, the portal's refusal, the
// sister service's pages, and a new display name reaching a buddy.
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "HeadlessPeer.h"
#include "LocalService.h"
#include "NotificationCenter.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/OrchardPane.h"
#include "Preferences/PrefsController.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Preferences/PrefsFacadeSession.h"
#include "Preferences/PrefsServices.h"
#include "Preferences/VelaComPane.h"
#include "PrefsTestDoubles.h"
#include "RawPeer.h"
#include "ScriptedAlerts.h"
#include "ServiceFixture.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLParleySession.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "Utils/ParleyStringAdditions.h"
#include "Utils/PrefsManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parley::test {
namespace {

QString gChain;
QString gKey;

// Builds an account id from the first entry of KCDefaultDomain(). For example, portal("vera")
// gives "vera@" followed by that entry. The accounts file and every sign-in use this helper, so
// the ids always match.
QString portal(const char *name) { return QLatin1String(name) + QLatin1Char('@') + KCDefaultDomain().at(0); }
// Same as portal, but uses the fifth entry of KCDefaultDomain(). These ids are the sister-service
// accounts (erin, sam), whose login type differs in the accounts file.
QString sister(const char *name) { return QLatin1String(name) + QLatin1Char('@') + KCDefaultDomain().at(4); }

// The shell as the window sees it while a real facade signs in.
class FacadeShell final : public PrefsShell
{
public:
    // Both members wrap the same facade. loginStatus reads the live facade, so the window sees a
    // sign-in as soon as the facade reports it.
    explicit FacadeShell(PLParleySession *facade) : mFacade(facade), mSession(facade) {}
    bool loginStatus() const override { return mFacade->isLoggedIn(); }
    QString currentUserID() const override { return userID; }
    // Returns a member, so the session lives exactly as long as the shell. TearDown unregisters
    // the shell from PrefsServices before destroying it.
    PrefsSession *session() override { return &mSession; }
    // The window's requests to quit or open other windows do nothing here, so no test can leave
    // extra windows behind.
    void terminateApplication() override {}
    void showBuddyProfile(const PLBuddyPtr &) override {}
    void showMyProfileSettings() override {}
    void showVelaJoin(bool) override {}
    void showVelaFindID(bool) override {}
    // Records each URL in the order the window asked for it. SisterServicePagesAreServed checks
    // paths by that order.
    void openURL(const QUrl &url) override { urls << url; }

    // Set by signIn before the login starts, because currentUserID answers from this field and not
    // from the facade.
    QString userID;
    QList<QUrl> urls;

private:
    // Not owned. The fixture destroys the shell before the facade, so this pointer never outlives
    // its target.
    PLParleySession *mFacade;
    PrefsFacadeSession mSession;
};

class PrefsEndToEndTest : public ::testing::Test
{
protected:
    // Runs once for the suite. On any failure it returns early and leaves gChain empty, and SetUp
    // then fails every test with a message.
    static void SetUpTestSuite()
    {
        const QString home = isolatedHome();
        const auto at = [&home](const char *name) { return QDir(home).filePath(QLatin1String(name)); };
        // The shared test chain, under the names this suite uses in the home.
        const TestPki &pki = TestPki::shared();
        // The && chain stops at the first failure: nothing is copied if the chain was never made,
        // and later files are skipped once one copy fails.
        const bool copied = pki.made && QFile::copy(pki.caPem, at("prefs-ca.pem"))
            && QFile::copy(pki.key, at("prefs-server.key")) && QFile::copy(pki.goodChain, at("prefs-chain.pem"));
        if (!copied)
            return;
        gChain = at("prefs-chain.pem");
        gKey = at("prefs-server.key");
        // The client (and parley-headless) trust only the test authority.
        qputenv("SSL_CERT_FILE", at("prefs-ca.pem").toLocal8Bit());
        qputenv("SSL_CERT_DIR", home.toLocal8Bit());
        PLEncrypUtil::install();
    }

    void SetUp() override
    {
        ASSERT_FALSE(gChain.isEmpty()) << "the openssl tool made no certificates";
        // Each test gets its own defaults file inside its temporary folder, and TearDown points
        // the defaults back at the normal path.
        UserDefaults::standardUserDefaults().setPath(mFolder.filePath(QStringLiteral("defaults.plist")));
        UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("ko")},
                                                       QLatin1String(kAppleLanguagesKey));
        // The shared managers are singletons, so buddies and linked ids from an earlier test would
        // otherwise carry into this one.
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().resetForTesting();

        const QString data = mFolder.filePath(QStringLiteral("accounts.json"));
        QFile file(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Vera and Bob list each other as buddies, and Pat has no buddies. Erin and Sam have login
        // type "Y" and an empty velaID, so Sam starts unlinked and Erin is free to be linked from
        // Vera.
        file.write(QStringLiteral(R"({"accounts": [
  {"id": "%1", "password": "vera-pw", "cmn": "200001", "name": "Vera", "nickName": "Vera", "loginType": "N",
   "ticket": "ticket-vera", "buddies": [{"id": "%2", "flags": "1101"}]},
  {"id": "%2", "password": "bob-pw", "cmn": "200002", "name": "Bob", "loginType": "N",
   "buddies": [{"id": "%1", "flags": "1101"}]},
  {"id": "%3", "password": "pat-pw", "cmn": "200003", "name": "Pat", "loginType": "N"},
  {"id": "%4", "password": "erin-pw", "cmn": "900002", "name": "Erin", "loginType": "Y", "velaID": ""},
  {"id": "%5", "password": "sam-pw", "cmn": "900003", "name": "Sam", "loginType": "Y", "velaID": ""}
]})")
                       .arg(portal("vera"), portal("bob"), portal("pat"), sister("erin"), sister("sam"))
                       .toUtf8());
        file.close();

        // A fresh local service per test, serving TLS with the copied chain and key. start fills
        // error when it fails, and the assertion prints it.
        mService = std::make_unique<localservice::LocalService>();
        localservice::ServiceOptions options;
        options.dataFile = data;
        options.certChainFile = gChain;
        options.keyFile = gKey;
        QString error;
        ASSERT_TRUE(mService->start(options, &error)) << error.toStdString();
        // The endpoints are saved here and restored in TearDown. Dispatch goes to the local
        // service, and every web page points at its web port, so links open by the window resolve
        // locally.
        mSavedEndpoints = PLEndpoints::current();
        PLEndpoints endpoints = mSavedEndpoints;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = mService->dispatchPort();
        const QString web = QStringLiteral("http://127.0.0.1:%1").arg(mService->webPort());
        endpoints.webMail = endpoints.webMemo = endpoints.webSister = web;
        endpoints.webSisterMember = endpoints.webSisterHelp = web;
        PLEndpoints::setCurrent(endpoints);

        // The shell and the user provider are registered before any preferences window is created,
        // since the window reads them through PrefsServices and PrefsManager.
        mFacade = std::make_unique<PLParleySession>();
        mShell = std::make_unique<FacadeShell>(mFacade.get());
        PrefsServices::setShell(mShell.get());
        PrefsManager::setCurrentUserProvider(&mUser);
        // An empty name and a null sender subscribe to every notification. Each one is stored as
        // its name plus a one-element list holding userInfo, which waitFor reads back with
        // args.value(0).
        mObserver = NotificationCenter::defaultCenter().addObserver(
            QString(), nullptr, [this](const Notification &n) { mPosted.append({n.name, {n.userInfo}}); });
    }

    void TearDown() override
    {
        // The window is closed before its services go away, and deferred deletes are flushed so
        // its widgets are destroyed while the shell and facade still exist.
        if (PrefsController::isAvailable())
            PrefsController::defaultController()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NotificationCenter::defaultCenter().removeObserver(mObserver);
        PrefsServices::setShell(nullptr);
        PrefsManager::setCurrentUserProvider(nullptr);
        // The shell goes first because it holds a raw pointer to the facade. Posted events run
        // before the service stops, then the shared state is reset.
        mShell.reset();
        mFacade.reset();
        runPostedEvents();
        mService.reset();
        PLEndpoints::setCurrent(mSavedEndpoints);
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().resetForTesting();
        UserDefaults::standardUserDefaults().setPath(UserDefaults::defaultPath());
    }

    // Stores the id in both the user provider and the shell, then seeds that user's dictionary
    // with the default preferences before logging in. It searches from index 0, which suffices
    // because each test signs in once.
    bool signIn(const QString &userID, const QString &password)
    {
        mUser.id = userID;
        mShell->userID = userID;
        UserDefaults::standardUserDefaults().setUserDictionary(userID, KCDefaultUserPreferences());
        mFacade->loginWithUserID(userID, password, {});
        return waitFor("ParleyLoginCompleted", 0, 15000).has_value();
    }

    // The index the next notification will take. Pass it as `from` so only later notifications
    // count.
    qsizetype mark() const { return mPosted.size(); }
    // The user info of the first notification of that name since `from`.
    std::optional<QVariantMap> waitFor(const char *name, qsizetype from, int timeoutMs = 10000)
    {
        // Stays empty on timeout. Example: with mark() at 5 and index 6 holding the wanted name,
        // the map at index 6 is returned even if index 5 came first.
        std::optional<QVariantMap> found;
        waitUntil(
            [&] {
                for (qsizetype i = from; i < mPosted.size(); ++i)
                    if (mPosted[i].name == QLatin1String(name)) {
                        found = mPosted[i].args.value(0).toMap();
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    // Counts without waiting, so it is meaningful only after something like roundTrip has let
    // later replies arrive.
    int count(const char *name, qsizetype from) const
    {
        int n = 0;
        for (qsizetype i = from; i < mPosted.size(); ++i)
            n += mPosted[i].name == QLatin1String(name);
        return n;
    }
    // Every reply sent before this one has been handled once it arrives.
    void roundTrip()
    {
        // Status 1 is a request whose own reply arrives after any earlier reply. A duplicate link
        // result from the double click would therefore already be counted.
        const qsizetype from = mark();
        ASSERT_TRUE(mFacade->setMyStatus(1));
        ASSERT_TRUE(waitFor("ParleyMyStatusChanged", from));
    }

    // Declared first, so it is destroyed last, after the service that reads the accounts file
    // inside it.
    QTemporaryDir mFolder;
    std::unique_ptr<localservice::LocalService> mService;
    std::unique_ptr<PLParleySession> mFacade;
    std::unique_ptr<FacadeShell> mShell;
    FixedUser mUser;
    // keys() lists shown alert keys in order. answer(0) is set just before the clicks that ask for
    // confirmation.
    ScriptedAlerts mAlerts;
    QList<Call> mPosted;
    // Zero until SetUp registers the observer.
    NotificationCenter::Token mObserver = 0;
    PLEndpoints mSavedEndpoints;
};

// Vera signs in on the portal, links Erin's sister-service account, then unlinks it.
TEST_F(PrefsEndToEndTest, SisterServiceAccountLinksAndUnlinks)
{
    ASSERT_TRUE(signIn(portal("vera"), QStringLiteral("vera-pw")));
    PrefsController *window = PrefsController::defaultController();
    window->setCurrentUserID(mUser.id);
    window->showOrchard();
    OrchardPane *pane = window->orchardPane();
    // showOrchard picks the pane, and the assertion documents that a portal login gets the
    // sister-service pane.
    ASSERT_EQ(window->currentPane(), pane) << "a portal login gets the sister service's pane";
    EXPECT_FALSE(PrefsManager::orchard_Islinked());
    EXPECT_EQ(pane->couplingButton()->text(), KCLocalizedString(QStringLiteral("CouplingButtonTitle")));

    // A wrong password: the service refuses, the wait ends, the pane says nothing.
    pane->idField()->setText(sister("erin"));
    pane->passwordField()->setText(QStringLiteral("wrong"));
    qsizetype from = mark();
    pane->couplingButton()->click();
    // The refusal arrives as an error notification; the expected code is compared as text.
    const auto refused = waitFor("ParleyErrorCodeReceived", from);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("errorInfo").toMap().value("errorCode").toString(), QStringLiteral("309"));
    // The pending request must be cleared after the refusal, or the next click would be ignored.
    EXPECT_FALSE(window->linking().isWaiting());
    EXPECT_TRUE(mAlerts.keys().isEmpty());

    // The right one, pressed twice: one request, one result.
    pane->passwordField()->setText(QStringLiteral("erin-pw"));
    from = mark();
    // Two clicks while the first request is pending. After roundTrip the count must still be one.
    pane->couplingButton()->click();
    pane->couplingButton()->click();
    ASSERT_TRUE(waitFor("ParleyCPRFResultReceived", from));
    roundTrip();
    EXPECT_EQ(count("ParleyCPRFResultReceived", from), 1);
    EXPECT_TRUE(PrefsManager::orchard_Islinked());
    EXPECT_EQ(PLMyInfoManager::sharedManager().orchardCMN(), QStringLiteral("900002"));
    EXPECT_EQ(PLMyInfoManager::sharedManager().orchardID(), sister("erin"));
    EXPECT_TRUE(pane->idField()->isReadOnly());
    EXPECT_TRUE(pane->passwordField()->text().isEmpty());
    EXPECT_EQ(pane->couplingButton()->text(), KCLocalizedString(QStringLiteral("CouplingButtonOffTitle")));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("OrchardCoupleOKMsg")});

    // Unlinking asks first.
    mAlerts.answer(0);
    from = mark();
    pane->couplingButton()->click();
    const auto unlinked = waitFor("ParleyCPRFResultReceived", from);
    ASSERT_TRUE(unlinked);
    // Unlinking reports the literal "%00" in place of a number.
    EXPECT_EQ(unlinked->value("orcmn").toString(), QStringLiteral("%00"));
    EXPECT_FALSE(PrefsManager::orchard_Islinked());
    EXPECT_FALSE(pane->idField()->isReadOnly());
    EXPECT_EQ(pane->couplingButton()->text(), KCLocalizedString(QStringLiteral("CouplingButtonTitle")));
    // The confirmation and the unlink result add two keys after the earlier link message.
    EXPECT_EQ(mAlerts.keys(), (QStringList{QStringLiteral("OrchardCoupleOKMsg"), QStringLiteral("OrchardCoupleOffMsg"),
                                           QStringLiteral("OrchardCoupleCancelMsg")}));
}

TEST_F(PrefsEndToEndTest, AResultNobodyAskedForStillUpdatesTheSisterServicesPane)
{
    ASSERT_TRUE(signIn(portal("vera"), QStringLiteral("vera-pw")));
    PrefsController *window = PrefsController::defaultController();
    window->setCurrentUserID(mUser.id);
    // The pane is fetched without showing it, yet it must still react to a pushed result.
    OrchardPane *pane = window->orchardPane();

    // The same account links the sister service from another login.
    parley::test::RawPeer other(mService->notificationPort());
    // A second raw login as Vera on the notification port, with transaction 1. The reply's last
    // token is the body length, and that many bytes are read so the connection is ready for the
    // next command.
    const QByteArray id = portal("vera").toUtf8();
    other.send(localservice::test::lin4(1, id, "PLN", localservice::test::signInText("vera-pw", "PLN")));
    const auto answer = other.readLine();
    ASSERT_TRUE(answer && answer->startsWith("LIN4 1 "));
    ASSERT_TRUE(other.readBytes(answer->split(' ').last().toInt()));
    // The password is encoded with tkEncode3A before sending. The header carries the body size;
    // for example, a 40-byte body gives "CPRF 2 40\r\n" followed by the body.
    const QByteArray body = "orchard_id=" + sister("erin").toUtf8() + "&orchard_pw=" + tkEncode3A("erin-pw").toUtf8();
    const qsizetype from = mark();
    other.send("CPRF 2 " + QByteArray::number(body.size()) + "\r\n" + body);
    const auto reply = other.readLine();
    ASSERT_TRUE(reply && reply->startsWith("CPRF 2 ")) << (reply ? reply->toStdString() : "no reply");

    const auto pushed = waitFor("ParleyCPRFResultReceived", from);
    ASSERT_TRUE(pushed);
    // tid "0" marks a result no request of this client started, yet the pane and the alerts still
    // update.
    EXPECT_EQ(pushed->value("tid").toString(), QStringLiteral("0"));
    EXPECT_EQ(pushed->value("orcmn").toString(), QStringLiteral("900002"));
    EXPECT_TRUE(PrefsManager::orchard_Islinked());
    EXPECT_TRUE(pane->idField()->isReadOnly());
    EXPECT_EQ(pane->couplingButton()->text(), KCLocalizedString(QStringLiteral("CouplingButtonOffTitle")));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("OrchardCoupleOKMsg")}) << "shown though not asked for";
}

TEST_F(PrefsEndToEndTest, PortalAccountLinkRefusedThenMadeThenRemoved)
{
    // The reverse direction: a sister-service login (Sam) links a portal account (Pat).
    ASSERT_TRUE(signIn(sister("sam"), QStringLiteral("sam-pw")));
    PrefsController *window = PrefsController::defaultController();
    window->setCurrentUserID(mUser.id);
    window->showVelaCom();
    VelaComPane *pane = window->velaComPane();
    ASSERT_EQ(window->currentPane(), pane) << "a sister-service login gets the portal's pane";
    EXPECT_FALSE(PrefsManager::parley_Islinked());

    // The id is entered without a domain, and after linking velaID holds the same bare "pat".
    pane->idField()->setText(QStringLiteral("pat"));
    pane->passwordField()->setText(QStringLiteral("not-pats"));
    qsizetype from = mark();
    pane->couplingButton()->click();
    ASSERT_TRUE(waitFor("ParleyErrorCodeReceived", from));
    // Unlike the sister pane, this pane shows an error alert on refusal.
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("VelaComCoupleErrMsg")});
    EXPECT_FALSE(window->linking().isWaiting());

    pane->passwordField()->setText(QStringLiteral("pat-pw"));
    from = mark();
    pane->couplingButton()->click();
    ASSERT_TRUE(waitFor("ParleyCPRFResultReceived", from));
    EXPECT_EQ(PLMyInfoManager::sharedManager().velaID(), QStringLiteral("pat"));
    EXPECT_TRUE(PrefsManager::parley_Islinked());
    EXPECT_TRUE(pane->idField()->isReadOnly());
    EXPECT_EQ(mAlerts.keys().last(), QStringLiteral("OrchardCoupleOKMsg"));

    // Answers the unlink confirmation that the next click raises.
    mAlerts.answer(0);
    from = mark();
    pane->couplingButton()->click();
    ASSERT_TRUE(waitFor("ParleyCPRFResultReceived", from));
    EXPECT_FALSE(PrefsManager::parley_Islinked());
    EXPECT_TRUE(pane->idField()->text().isEmpty());
    EXPECT_EQ(mAlerts.keys().last(), QStringLiteral("VelaCoupleCancelMsg"));
    // Closing the window saves the preferences, so the unlinked id is stored as an empty string in
    // the user dictionary.
    window->close();
    EXPECT_EQ(UserDefaults::standardUserDefaults().userDictionary(mUser.id).value(QStringLiteral("VelaComID")),
              QVariant(QString()));
}

TEST_F(PrefsEndToEndTest, SisterServicePagesAreServed)
{
    ASSERT_TRUE(signIn(portal("vera"), QStringLiteral("vera-pw")));
    PrefsController *window = PrefsController::defaultController();
    window->setCurrentUserID(mUser.id);
    OrchardPane *pane = window->orchardPane();
    // Each button asks the shell to open a page, and the three URLs are recorded in click order.
    pane->miniNookButton()->click();
    pane->joinButton()->click();
    pane->findIDButton()->click();
    ASSERT_EQ(mShell->urls.size(), 3);
    QNetworkAccessManager network;
    const char *const paths[] = {"/main2/preview_minicb.asp", "/main/regist/checkmember.jsp", "/id/id_main.asp"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(mShell->urls[i].path(), QLatin1String(paths[i]));
        // The pages are served by the local web port set in SetUp. The body is checked for the
        // requested path.
        QNetworkReply *reply = network.get(QNetworkRequest(mShell->urls[i]));
        ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(reply->readAll().contains(paths[i]));
        reply->deleteLater();
    }
}

TEST_F(PrefsEndToEndTest, NewDisplayNameReachesABuddyOnParleyHeadless)
{
    // Bob runs in parley-headless and is logged in before Vera, with a longer 20-second wait for
    // that process.
    facade::test::HeadlessPeer bob(mService->dispatchPort(), portal("bob"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor("ParleyLoginCompleted", {}, 20000));
    ASSERT_TRUE(signIn(portal("vera"), QStringLiteral("vera-pw")));

    PrefsController *window = PrefsController::defaultController();
    window->setCurrentUserID(mUser.id);
    PrefsEmoticonTextEdit *name = window->generalPane()->displayNameView();
    EXPECT_EQ(name->emoticonString(), QStringLiteral("Vera"));
    // The display name keeps the /smile/ token as text, and closing the window sends the new name.
    name->setPlainText(QStringLiteral("Vera /smile/ on holiday"));
    const qsizetype from = mark();
    window->close();
    EXPECT_TRUE(waitFor("ParleyMyNickNameChanged", from));

    // Bob's buddy list learns the name when the server's notice arrives: ask
    // until his record shows it (his list also changes for other reasons).
    const QString veraID = portal("vera");
    const QString expected = QStringLiteral("Vera /smile/ on holiday");
    const auto shows = [&expected](const QJsonObject &line) {
        return line.value(QStringLiteral("buddy")).toObject().value(QStringLiteral("nickName")).toString() == expected;
    };
    std::optional<QJsonObject> record;
    // Up to 50 asks, each waiting 200 ms for a matching line, so about 10 seconds in all. Lines
    // about other changes to Bob's list are skipped by the predicate.
    for (int attempt = 0; attempt < 50 && !record; ++attempt) {
        bob.command(QStringLiteral("buddy ") + veraID);
        record = bob.waitForLine(shows, 200);
    }
    ASSERT_TRUE(record) << "bob never saw the new display name";
    // The matched record must be Vera's own, identified by her portal id.
    EXPECT_EQ(record->value(QStringLiteral("buddy")).toObject().value(QStringLiteral("velaID")).toString(), veraID);
}

} // namespace
} // namespace parley::test
