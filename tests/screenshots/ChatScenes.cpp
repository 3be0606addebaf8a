// The chat window (a conversation with emoticons, an animicon line and file
// lines; one with the absence banner; one kept through a lost line with its
// text, one with the lines its room could not deliver; one with what a
// hostile buddy may send), the alert that tells the lines of chats that
// ended, and the file transfer window with sends and receives in their states (and
// a hostile buddy's file names).
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatFontPanel.h"
#include "Chat/ChatLinesGone.h"
#include "Chat/ChatManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Conversation/AnimiconManager.h"
#include "Conversation/KCInputTextView.h"
#include "KCDialogAlertPresenter.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ScreenshotScenes.h"
#include "Transfer/TransferController.h"
#include "Transfer/TransferFilePort.h"
#include "Utils/KCUtilities.h"
#include "../transfer/TransferRecords.h"

#include <QEventLoop>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QTabWidget>
#include <QTimer>

namespace parley::screenshots {

namespace {

namespace nn = notifications;

PLChatSessionManager &sceneRooms()
{
    static PLChatSessionManager rooms(NotificationCenter::defaultCenter());
    return rooms;
}

ChatManager &sceneManager()
{
    static ChatManager manager(sceneWindows(), sceneRooms(), NotificationCenter::defaultCenter(), [] {
        ChatManager::Account account;
        account.createRoom = [](const QStringList &, QString *uuid) {
            static int next = 0;
            *uuid = QStringLiteral("scene-%1").arg(++next);
            return true;
        };
        return account;
    }());
    return manager;
}

void sceneBuddies(int minjiStatus)
{
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.reset();
    const auto add = [&](const char *cmn, const QString &name, int status) {
        PLBuddyPtr b = buddies.createBuddyForCMN(QLatin1String(cmn));
        b->setVelaID(QLatin1String(cmn) + QStringLiteral("@parley.test"));
        b->setName(name);
        b->setNickName(name);
        b->setStatus(status);
        b->setBuddyFlags(QStringLiteral("1100"));
    };
    add("minji", sample(QStringLiteral("김민지"), QStringLiteral("Minji Kim")), minjiStatus);
    add("junho", sample(QStringLiteral("이준호"), QStringLiteral("Junho Lee")), 1);
    // Minji has a page on the sister service: the chat header shows its home button.
    buddies.buddyForID(QStringLiteral("minji@parley.test"))->setOrchardCMN(QStringLiteral("100042"));
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    me.setStatus(1);
    me.setName(sample(QStringLiteral("박지훈"), QStringLiteral("Jihun Park")));
    me.setNickName(me.name());
}

// The animicon of the scene, fetched before its line is shown, as a user who
// has seen it once has it in the cache.
void cacheSceneAnimicon(const QString &categoryID, const QString &animiconID)
{
    ::AnimiconManager &animicons = ::AnimiconManager::sharedManager();
    if (!animicons.cachedImageFileForCategory(categoryID, animiconID).isEmpty())
        return;
    QEventLoop loop;
    bool done = false;
    animicons.animiconImageFileForCategory(categoryID, animiconID, &loop, [&](const QString &) {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
}

// A chat window held in a plain frame: the program closes the frame, and the
// chat window's own close would ask whether to save the log.
QWidget *framed(ChatDocument *window, QSize size)
{
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    window->setParent(frame);
    window->setWindowFlags(Qt::Widget);
    layout->addWidget(window);
    frame->resize(size);
    return frame;
}

// A buddy's name with an override and a line separator in it.
QString hostileName()
{
    return sample(QStringLiteral("김민지 \u202Eabc\u2028x"), QStringLiteral("Minji \u202Eabc\u2028x"));
}

QWidget *chatWindow(bool banner)
{
    sceneBuddies(banner ? 0 : 1);
    const QString minji = QStringLiteral("minji@parley.test");
    ChatDocument *window = sceneManager().openChatRoom({minji});
    if (!window) {
        // An offline buddy opens no chat: the window the buddy left behind.
        PLBuddyManager::sharedManager().buddyForID(minji)->setStatus(1);
        window = sceneManager().openChatRoom({minji});
        PLBuddyManager::sharedManager().buddyForID(minji)->setStatus(0);
    }
    ChatConversation &chat = window->conversation();
    const bool korean = sample(QStringLiteral("ko"), QStringLiteral("en")) == QLatin1String("ko");
    chat.addMessage(QStringLiteral("Gulim\t8388608\t\t")
                        + (korean ? QStringLiteral("안녕하세요 /웃음/ 오늘 회의 자료 보내 드릴게요")
                                  : QStringLiteral("Hello /smile/ I'll send you the slides")),
                    minji, false, false);
    chat.addMessage(korean ? QStringLiteral("고마워요 /하트/ 기다릴게요") : QStringLiteral("Thanks /heart/ I'm waiting"),
                    QString(), true, false);
    cacheSceneAnimicon(QStringLiteral("k"), QStringLiteral("001"));
    chat.addMessage(QStringLiteral("Gulim\t32768\t\t<ANICO|k001|k_001.bmp|")
                        + (korean ? QStringLiteral("웃음") : QStringLiteral("Laugh")) + QStringLiteral("|/ANICO>"),
                    minji, false, false);
    chat.addFileInfoMessage(QStringLiteral("FileTransferDownloadMessage"), 0, minji);
    chat.addFileInfo(korean ? QStringLiteral("회의자료.pdf (1.2MB)") : QStringLiteral("slides.pdf (1.2MB)"), 1);
    if (banner)
        chat.updateAbsentBuddyStatusView();
    window->statusLine()->setText(sample(QStringLiteral("마지막 메시지 받은 시각: 2026-12-11 오후 02:05"),
                                         QStringLiteral("Last message received: 2026-12-11 PM 02:05")));
    return framed(window, QSize(360, 460));
}

const bool registeredChat = registerScene(QStringLiteral("chat-window"), [] { return chatWindow(false); });
const bool registeredBanner = registerScene(QStringLiteral("chat-window-banner"), [] { return chatWindow(true); });

// A chat whose room went with a lost line while text was typed in it: the
// line that says the chat ended, the banner that says until when nothing is
// sent, and the text kept in the input.
const bool registeredKept = registerScene(QStringLiteral("chat-window-kept"), [] {
    sceneBuddies(1);
    const QString minji = QStringLiteral("minji@parley.test");
    ChatDocument *window = sceneManager().openChatRoom({minji});
    ChatConversation &chat = window->conversation();
    chat.addMessage(QStringLiteral("Gulim\t8388608\t\t")
                        + sample(QStringLiteral("그럼 7시에 역 앞에서 만나요"), QStringLiteral("See you at seven at the station")),
                    minji, false, false);
    window->input()->setPlainText(
        sample(QStringLiteral("조금 늦을 것 같아요, 미안해요"), QStringLiteral("I'm running a little late, sorry")));
    chat.keepAtLostLine(QStringLiteral("jihun@parley.test"));
    return framed(window, QSize(360, 460));
});

// A chat whose room went with a lost line while two lines waited in it for
// a buddy who never joined: each shown as not delivered, then the line that
// says the chat ended, and the banner that says until when nothing is sent.
const bool registeredKeptUndelivered = registerScene(QStringLiteral("chat-window-kept-undelivered"), [] {
    sceneBuddies(1);
    const QString minji = QStringLiteral("minji@parley.test");
    ChatDocument *window = sceneManager().openChatRoom({minji});
    ChatConversation &chat = window->conversation();
    const QStringList said{sample(QStringLiteral("회의 자료 받으셨어요?"), QStringLiteral("Did you get the slides?")),
                           sample(QStringLiteral("확인하면 전화 주세요"), QStringLiteral("Call me when you have read them"))};
    QVariantList waited;
    for (const QString &text : said) {
        chat.addMessage(text, QString(), true, false);
        waited << QVariantMap{{QStringLiteral("message"), QStringLiteral("Gulim\t0\t\t") + text},
                              {QStringLiteral("absence"), false}};
    }
    window->messagesUndelivered({{QStringLiteral("sessionKey"), window->sessionKey()},
                                 {QStringLiteral("messages"), waited}});
    chat.keepAtLostLine(QStringLiteral("jihun@parley.test"), false);
    return framed(window, QSize(360, 460));
});

// The alert after a sign-out that ended chats whose lines did not all get
// through: a chat a line, its partners and counts.
const bool registeredLinesGone = registerScene(QStringLiteral("chat-lines-not-arrived-alert"), [] {
    const QList<ChatLinesGone::Room> rooms{
        {QStringLiteral("0005b9b2b2f465c57d37"), {QStringLiteral("minji@parley.test")}, 2, 0},
        {QStringLiteral("0005b9b2b2f465c57d38"),
         {QStringLiteral("junho@parley.test"), QStringLiteral("minji@parley.test")},
         1,
         3},
    };
    return keep(KCDialogAlertPresenter::makeDialog(ChatLinesGone::alertRequest(rooms)).dialog);
});

// The chat toolbar's context menu: its items, and how they show.
const bool registeredToolbarMenu = registerScene(QStringLiteral("chat-toolbar-menu"), [] {
    sceneBuddies(1);
    ChatDocument *window = sceneManager().openChatRoom({QStringLiteral("junho@parley.test")});
    QMenu *menu = window->toolbarMenu();
    menu->setParent(nullptr, Qt::Popup); // the scene owns what it shows
    window->setParent(menu, Qt::Window);  // and the window goes with it
    return menu;
});

// The chat window's Format menu: Font...
const bool registeredFormatMenu = registerScene(QStringLiteral("chat-format-menu"), [] {
    sceneBuddies(1);
    ChatDocument *window = sceneManager().openChatRoom({QStringLiteral("junho@parley.test")});
    QMenu *menu = nullptr;
    for (QAction *top : window->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(window->fontMenuAction()))
            menu = top->menu();
    menu->setParent(nullptr, Qt::Popup); // the scene owns what it shows
    window->setParent(menu, Qt::Window);  // and the window goes with it
    return menu;
});

// Format > Font...: the input's face and size, nothing else.
const bool registeredFontPanel = registerScene(QStringLiteral("chat-font-panel"), [] {
    sceneBuddies(1);
    ChatDocument *window = sceneManager().openChatRoom({QStringLiteral("junho@parley.test")});
    auto *panel = new ChatFontPanel(window->input()->font());
    window->setParent(panel, Qt::Window); // the window goes with the panel
    return panel;
});

// Records for the transfer window to read.
class SceneFiles final : public TransferRecords
{
public:
    void add(const QString &cookie, const QString &name, qint64 size, bool download, qint64 done, bool isDone,
             bool cancelled)
    {
        addRecord(cookie, name, size, download, QStringLiteral("minji@parley.test"), QStringLiteral("scene"), done,
                  isDone, cancelled);
    }
};

class TransferScene final : public QWidget
{
public:
    TransferScene()
    {
        sceneBuddies(1);
        mWindow = new TransferController(sceneWindows(), mFiles, nullptr, mCenter, this);
        offer("s1", sample(QStringLiteral("회의자료.pdf"), QStringLiteral("slides.pdf")), 1258291, false);
        offer("s2", sample(QStringLiteral("사진 모음.zip"), QStringLiteral("photos.zip")), 52428800, false);
        offer("r1", sample(QStringLiteral("여행 일정표.xlsx"), QStringLiteral("itinerary.xlsx")), 48000, true);
        offer("r2", QStringLiteral("notes.txt"), 2048, true);
        // Refused: cancelled, with no date of a finished transfer.
        offer("r3", sample(QStringLiteral("거절한 파일.doc"), QStringLiteral("refused.doc")), 4096, true);
        mCenter.post(QLatin1String(nn::kFileDownloadRejected), &mFiles, {{"fileCookie", QStringLiteral("r3")}});
        mFiles.add(QStringLiteral("s1"), sample(QStringLiteral("회의자료.pdf"), QStringLiteral("slides.pdf")), 1258291,
                   false, 629145, false, false);
        mCenter.post(QLatin1String(nn::kFileUploadPartSent), &mFiles, {{"fileCookie", QStringLiteral("s1")}});
        mFiles.add(QStringLiteral("s2"), sample(QStringLiteral("사진 모음.zip"), QStringLiteral("photos.zip")), 52428800,
                   false, 52428800, true, false);
        mCenter.post(QLatin1String(nn::kFileUploadEnd), &mFiles, {{"fileCookie", QStringLiteral("s2")}});
        mWindow->show();
    }
    TransferController *window() const { return mWindow; }
    // The record of `cookie` moved `done` bytes, and `name` tells of it
    // (with the reason, when one is given).
    void end(const char *cookie, qint64 done, const char *name, const QString &reason)
    {
        QVariantMap &record = mFiles.records[QLatin1String(cookie)];
        record.insert(QStringLiteral("ioIndex"), done);
        record.insert(QStringLiteral("transPercent"),
                      float(100.0 * double(done) / double(record.value(QStringLiteral("fileSize")).toLongLong())));
        QVariantMap info{{QStringLiteral("fileCookie"), QLatin1String(cookie)}};
        if (!reason.isEmpty())
            info.insert(QStringLiteral("reason"), reason);
        mCenter.post(QLatin1String(name), &mFiles, info);
    }
    void offer(const char *cookie, const QString &name, qint64 size, bool download)
    {
        mFiles.add(QLatin1String(cookie), name, size, download, 0, false, false);
        mCenter.post(QLatin1String(download ? nn::kFileDownloadRequestReceived : nn::kFileUploadRequestSent), &mFiles,
                     {{QLatin1String(nn::kKeyFileCookies), QVariantList{QLatin1String(cookie)}}});
    }

private:
    NotificationCenter mCenter;
    SceneFiles mFiles;
    TransferController *mWindow = nullptr;
};

// The scene's window on its own, on the tab `tab` (0 Send, 1 Receive); the
// scene goes with it.
QWidget *onTab(TransferScene *scene, int tab)
{
    TransferController *window = scene->window();
    window->setParent(nullptr);
    window->tabView()->setCurrentIndex(tab);
    QObject::connect(window, &QObject::destroyed, [scene] { delete scene; });
    return window;
}

const bool registeredTransfer = registerScene(QStringLiteral("transfer-window"), [] {
    return onTab(new TransferScene, 0);
});

const bool registeredTransferReceive = registerScene(QStringLiteral("transfer-window-receive"), [] {
    return onTab(new TransferScene, 1);
});

// After a lost line: the download a connection carries goes on; the offer
// that waited for an answer, and the upload the buddy had not taken up,
// stay ended with the reason.
const bool registeredLostLine = registerScene(QStringLiteral("transfer-window-lost-line"), [] {
    auto *scene = new TransferScene;
    scene->end("r1", 12000, nn::kFileDownloadPartReceived, {});
    scene->end("r2", 0, nn::kFileDownloadFailed, KCLocalizedString(QStringLiteral("FileEndedLineLost")));
    return onTab(scene, 1);
});

const bool registeredLostLineSend = registerScene(QStringLiteral("transfer-window-lost-line-send"), [] {
    auto *scene = new TransferScene;
    scene->offer("s3", sample(QStringLiteral("보고서.hwp"), QStringLiteral("report.doc")), 90112, false);
    scene->end("s3", 0, nn::kFileUploadRejected, KCLocalizedString(QStringLiteral("FileEndedPeerLeft")));
    return onTab(scene, 0);
});

// What a buddy may send, shown as sent: a name whose override stays inside
// it, a forged link with the address it opens beside it, a link cut where an
// override begins, a "+" address, entities as typed, a white line still read,
// and a long line with runs of blanks that wraps at them.
const bool registeredPeerText = registerScene(QStringLiteral("chat-window-peer-text"), [] {
    sceneBuddies(1);
    const QString minji = QStringLiteral("minji@parley.test");
    PLBuddyManager::sharedManager().buddyForID(minji)->setName(hostileName());
    PLBuddyManager::sharedManager().buddyForID(minji)->setNickName(hostileName());
    ChatDocument *window = sceneManager().openChatRoom({minji});
    ChatConversation &chat = window->conversation();
    const QStringList lines = {
        QStringLiteral("<link href=\"https://phish.example/login\">https://bank.example</link>"),
        QStringLiteral("photo http://files.example/\u202Egpj.exe"),
        QStringLiteral("bob.smith+tag@example.co.kr &#65; &quot; &copy;"),
        QStringLiteral("Gulim\t16777215\t\t") + sample(QStringLiteral("흰 글씨"), QStringLiteral("white text")),
        QStringLiteral("alpha    beta    gamma    delta    epsilon    zeta    eta    theta    iota    kappa"),
    };
    for (const QString &line : lines)
        chat.addMessage(line, minji, false, false);
    return framed(window, QSize(360, 520));
});

// The same buddy's files: an override and a run of blanks in their names.
const bool registeredPeerNames = registerScene(QStringLiteral("transfer-window-peer-names"), [] {
    auto *scene = new TransferScene;
    PLBuddyManager::sharedManager().buddyForID(QStringLiteral("minji@parley.test"))->setName(hostileName());
    scene->offer("h1", QStringLiteral("invoice\u202Etxt.exe"), 4096, true);
    scene->offer("h2", QStringLiteral("photo.jpg") + QString(30, QLatin1Char(' ')) + QStringLiteral(".exe"), 4096, true);
    return onTab(scene, 1);
});

} // namespace

} // namespace parley::screenshots
