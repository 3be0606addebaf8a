// The memo windows: a reply being written with the related memos of its
// thread open below, and a received memo with its thread.
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Memo/MemoServices.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"
#include "Memo/ReceiveMessageWindowController.h"
#include "NotificationCenter.h"
#include "ScreenshotScenes.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/ParleyStringAdditions.h"

#include <QDir>

namespace parley::screenshots {

namespace {

// Services that send nothing and open nothing.
class SceneServices final : public MemoServices
{
public:
    // Each request returns true without doing anything, awaitedReplies returns nullptr, and every
    // notice, sound or open call is ignored.
    bool sendNote(PLNote &) override { return true; }
    bool requestRelMemo(const QString &, int, int, bool) override { return true; }
    bool getMemo(const QString &) override { return true; }
    PLPendingRequests *awaitedReplies() override { return nullptr; }
    // Matches the login ID set in fillMemoBuddies, so the services and the own info agree on who
    // the user is.
    QString currentUserID() override { return QStringLiteral("jimin@parley.test"); }
    void incMemoCount() override {}
    void showToaster(const QString &, const QString &, const QVariantMap &) override {}
    void notifyDesktop(const QString &, const QString &, const QVariantMap &) override {}
    void playMemoSound() override {}
    void openNotificationPreferences() override {}
    void reloadPreferences() override {}
    void openUrl(const QString &) override {}
    QString bridgePageUrl() override { return {}; }
};

// Builds the manager and its dependencies once, on the first call, and hands the same instance to
// every memo scene. The statics are declared in dependency order, so each is constructed before
// the manager and destroyed after it. The preferences file lives under the directory from
// parley::test::isolatedHome().
MessageWindowManager &manager()
{
    static SceneServices services;
    static NotificationCenter center;
    static UserDefaults defaults(QDir(parley::test::isolatedHome()).filePath(QStringLiteral("memo-scenes.plist")));
    static MessageWindowManager m(services, center, nullptr, defaults);
    return m;
}

// Resets the shared buddy list first, so each scene starts from the same two buddies in group "1"
// whatever ran before.
void fillMemoBuddies()
{
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.reset();
    buddies.createGroupForID(QStringLiteral("1"))->setGroupName(sample(QStringLiteral("친구"), QStringLiteral("Friends")));
    const struct {
        const char *cmn;
        QString name;
    } people[] = {{"10", sample("김민준", "Minjun Kim")}, {"11", sample("이서연 & 친구들", "Seoyeon Lee & Co")}};
    for (const auto &p : people) {
        const QString cmn = QLatin1String(p.cmn);
        const PLBuddyPtr b = buddies.createBuddyForCMN(cmn);
        b->setVelaID(cmn + QStringLiteral("@parley.test"));
        b->setName(p.name);
        b->setStatus(1);
        b->setBuddyFlags(QStringLiteral("1100"));
        buddies.addBuddy(cmn, QStringLiteral("1"));
    }
    PLMyInfoManager::sharedManager().setName(sample(QStringLiteral("한지민"), QStringLiteral("Jimin Han")));
    PLMyInfoManager::sharedManager().setLoginID(QStringLiteral("jimin@parley.test"));
}

// Formats one thread record as space-separated fields: the sequence number, two zeros, the
// direction, sender, recipients, fixed fields, then the text run through stringByParleyEncoding.
// The chained multi-argument arg fills the lowest remaining markers, so after seq takes %1 the
// four strings take %2 to %5; entryLine(2, "R", a, b, t) starts "2 0 0 R a b".
QString entryLine(int seq, const char *direction, const char *from, const char *to, const QString &text)
{
    return QStringLiteral("%1 0 0 %2 %3 %4 20240305143000 Y font-name:Gulim %5")
        .arg(seq)
        .arg(QLatin1String(direction), QLatin1String(from), QLatin1String(to), stringByParleyEncoding(text));
}

// A header line "N" followed by two records joined by CRLF: record 1 sent by the user to buddy 10,
// record 2 received from buddy 10 and addressed to the user and buddy 11, with recipients
// separated by a semicolon.
QString threadReply()
{
    return QStringLiteral("N\r\n")
         + entryLine(1, "S", "jimin@parley.test", "10@parley.test",
                     sample(QStringLiteral("금요일 회의 자료는 준비됐나요?"), QStringLiteral("Are the slides for Friday ready?")))
         + QStringLiteral("\r\n")
         + entryLine(2, "R", "10@parley.test", "jimin@parley.test;11@parley.test",
                     sample(QStringLiteral("거의 다 됐어요. 내일 아침에 보내 드릴게요."),
                            QStringLiteral("Almost. I'll send them tomorrow morning.")));
}

// The fields of a memo from buddy 10 with the same recipients as the thread's second record; the
// text is encoded the same way as the thread lines, related is "Y", and the cookie equals the one
// the compose scene sets.
QVariantMap receivedMemo()
{
    const QString text = sample(QStringLiteral("자료 보내 드립니다. 확인해 보시고 의견 주세요.\n자세한 내용은 https://docs.example.org/slides 에 있습니다."),
                                QStringLiteral("Here are the slides. Have a look and tell me what you think.\nDetails at https://docs.example.org/slides"));
    return {{QStringLiteral("from"), QStringLiteral("10@parley.test")},
            {QStringLiteral("ref"), QStringLiteral("jimin@parley.test;11@parley.test")},
            {QStringLiteral("date"), QStringLiteral("20240306091500")},
            {QStringLiteral("message"), stringByParleyEncoding(text)},
            {QStringLiteral("related"), QStringLiteral("Y")},
            {QStringLiteral("cookie"), QStringLiteral("scene-cookie")},
            {QStringLiteral("uuid"), QStringLiteral("scene-uuid")}};
}

const bool compose = registerScene(QStringLiteral("memo-compose"), [] {
    fillMemoBuddies();
    // Built on the shared manager from manager(), so anything it sends goes through SceneServices.
    auto *window = keep(new MessageWindowController(manager()));
    window->resize(375, 300);
    window->setCookie(QStringLiteral("scene-cookie"));
    // setServerHasRelMemos and showRefMessagesAction come before setRelMemos, so the thread text
    // arrives in a window already marked as having related memos.
    window->setServerHasRelMemos(true);
    // The second target is absent from the buddies filled above, so the targets mix a listed buddy
    // with an unlisted address.
    window->setTargetIDs({QStringLiteral("10@parley.test"), QStringLiteral("someone@elsewhere.test")});
    window->setInitializeMessage(sample(QStringLiteral("좋아요, 내일 뵙겠습니다 /smile/"), QStringLiteral("Great, see you tomorrow /smile/")));
    window->showRefMessagesAction();
    window->setRelMemos(threadReply());
    return window;
});

// A memo being written through a lost line.
MessageWindowController *memoBeingWritten()
{
    // Shared by the two held-sending scenes: one buddy target, no cookie and no related memos, so
    // their pictures differ only in how sending is held.
    fillMemoBuddies();
    auto *window = keep(new MessageWindowController(manager()));
    window->resize(375, 240);
    window->setTargetIDs({QStringLiteral("10@parley.test")});
    window->setInitializeMessage(sample(QStringLiteral("회의 자료는 내일 아침에 보낼게요"), QStringLiteral("I'll send the slides tomorrow morning")));
    return window;
}

// Its sending held until the account is signed in again.
const bool held = registerScene(QStringLiteral("memo-compose-held"), [] {
    MessageWindowController *window = memoBeingWritten();
    window->setSendingHeld(true);
    return window;
});

// The same once the retry ended without the account: it goes once that
// account is signed in again.
const bool heldUntil = registerScene(QStringLiteral("memo-compose-held-until-signed-in"), [] {
    MessageWindowController *window = memoBeingWritten();
    // Holds sending for the user's own login ID, the same one set in fillMemoBuddies and returned
    // by currentUserID.
    window->holdUntilSignedIn(QStringLiteral("jimin@parley.test"));
    return window;
});

const bool read = registerScene(QStringLiteral("memo-read"), [] {
    fillMemoBuddies();
    auto *window = keep(new ReceiveMessageWindowController(manager()));
    window->resize(450, 280);
    // setInfo takes the fields from receivedMemo; the thread then comes from threadReply, as in
    // the compose scene.
    window->setInfo(receivedMemo());
    window->showRefMessagesAction();
    window->setRelMemos(threadReply());
    return window;
});

} // namespace

} // namespace parley::screenshots
