/*
 * Opens, tracks, places and closes the compose and read memo windows, and turns notifications into
 * memos on screen or in the message box. Received memos, related-memo answers and send errors come
 * through the in-process notification center; the optional distributed bus brings the message
 * box's read, reply, reply-all, forward and write requests and takes the inbox and outbox records.
 * Compose windows can be held while the line is lost or the machine sleeps, then released, kept
 * until a sign-in, or closed. Each window reports its own closing, which takes it off its list; a
 * sole remaining window's frame is saved to the user defaults for the next opening.
 */
#include "MessageWindowManager.h"

#include "MemoServices.h"
#include "MessageWindowController.h"
#include "Model/MessageBoxMemo.h"
#include "Model/ReceivedMemo.h"
#include "ReceiveMessageWindowController.h"
#include "Sessions/PLPendingRequests.h"

#include "BuddyList/BuddyString.h"
#include "DistributedNotificationCenter.h"
#include "KCAlertPresenter.h"
#include "KCWindowFront.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"
#include "Utils/ParleyStringAdditions.h"
#include "Utils/PrefsManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace parley {

namespace {

// Set only through setSharedManager; the destructor clears it when it still points at the manager
// going away.
MessageWindowManager *gMessageWindowManager = nullptr;

using parley::localized::text;

// Red, green and blue of the memo font colour, each stored as a double; fontColor clamps each to
// 0..1 and setFontColor writes the F components.
const char *const kColorKeys[] = {"MemoFontColorR", "MemoFontColorG", "MemoFontColorB"};

// The height MemoPlacement uses to convert between screen rects and its own frames; 0 when there
// is no primary screen.
double primaryHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

// Without a primary screen the placement works in a fixed 1024 by 768 frame at the origin.
QRectF visibleFrameYUp()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {0, 0, 1024, 768};
    return MemoPlacement::fromScreen(screen->availableGeometry(), primaryHeight());
}

// Bringing the window to the front does not by itself give it the keyboard; activateWindow does
// that.
void raise(QWidget *window)
{
    KCShowWindowInFront(window);
    window->activateWindow();
}

} // namespace

MessageWindowManager::MessageWindowManager(MemoServices &services, NotificationCenter &center,
                                           DistributedNotificationCenter *bus, UserDefaults &defaults,
                                           const MemoNames &names)
    : mServices(services), mCenter(center), mBus(bus), mDefaults(defaults), mNames(names)
{
    // The tokens are kept so the destructor can remove exactly these observers.
    mCenterTokens.append(mCenter.addObserver(this, QLatin1String(notifications::kMessageReceived), nullptr,
                                             [this](const Notification &n) { messageProcessing(n.userInfo); }));
    mCenterTokens.append(mCenter.addObserver(this, QLatin1String(notifications::kNoteRelation), nullptr,
                                             [this](const Notification &n) {
                                                 const QVariant tid = n.userInfo.value(QStringLiteral("tid"));
                                                 const QVariant data = n.userInfo.value(QStringLiteral("data"));
                                                 // A relation note is dropped unless it carries a tid
                                                 // and its data is a string.
                                                 if (tid.isValid() && data.typeId() == QMetaType::QString)
                                                     relStringToMemo(tid.toString(), data.toString());
                                             }));
    mCenterTokens.append(mCenter.addObserver(this, QLatin1String(notifications::kSendNoteErrorReceived), nullptr,
                                             [this](const Notification &n) { sendNoteErrorReceived(n.userInfo); }));
    // The message-box requests arrive only over the bus; without one the manager serves just the
    // local notifications.
    if (!mBus)
        return;
    // Builds one observer per request kind, so the four box notifications share
    // memoDocumentRequest and differ only in the BoxRequest they pass.
    const auto request = [this](BoxRequest kind) {
        return [this, kind](const DistributedNotification &n) { memoDocumentRequest(kind, n.userInfo); };
    };
    mBusTokens.append(mBus->addObserver(this, QLatin1String(notifications::kReadMemoDocument), request(BoxRequest::Read)));
    mBusTokens.append(mBus->addObserver(this, QLatin1String(notifications::kReplyMemoDocument), request(BoxRequest::Reply)));
    mBusTokens.append(
        mBus->addObserver(this, QLatin1String(notifications::kReplyAllMemoDocument), request(BoxRequest::ReplyAll)));
    mBusTokens.append(
        mBus->addObserver(this, QLatin1String(notifications::kForwardMemoDocument), request(BoxRequest::Forward)));
    mBusTokens.append(mBus->addObserver(this, QLatin1String(notifications::kWriteMemoDocument),
                                        [this](const DistributedNotification &n) { writeMemoDocument(n.object); }));
}

MessageWindowManager::~MessageWindowManager()
{
    for (quint64 token : std::as_const(mCenterTokens))
        mCenter.removeObserver(token);
    if (mBus)
        for (quint64 token : std::as_const(mBusTokens))
            mBus->removeObserver(token);
    if (gMessageWindowManager == this)
        gMessageWindowManager = nullptr;
    // The windows tell us when they close; they are not to reach a manager gone.
    const QList<MessageWindowController *> sends = mSendMessageWindows;
    const QList<ReceiveMessageWindowController *> reads = mRecvMessageWindows;
    // The lists are emptied before any window is deleted, so a close report sent during deletion
    // finds nothing to remove.
    mSendMessageWindows.clear();
    mRecvMessageWindows.clear();
    qDeleteAll(sends);
    qDeleteAll(reads);
}

MessageWindowManager *MessageWindowManager::sharedManager() { return gMessageWindowManager; }

void MessageWindowManager::setSharedManager(MessageWindowManager *manager) { gMessageWindowManager = manager; }

// --- opening windows

void MessageWindowManager::createMessageWindowWithTargets(const QStringList &targets, const QString &message)
{
    // The returned window is dropped here; it stays on mSendMessageWindows.
    createMessageWindow(targets, message);
}

MessageWindowController *MessageWindowManager::createMessageWindow(const QStringList &targets, const QString &message,
                                                                   const QVariantMap &info, bool withInfo)
{
    // The rect is taken before the window joins the list, so the placement counts only the compose
    // windows already open.
    auto *window = new MessageWindowController(*this);
    window->setGeometry(availableSendMessageWindowRect().toRect());
    if (withInfo) {
        // With info the window answers a memo: it carries the thread's cookie, the answered memo's
        // uuid and the ref-event.
        window->setCookie(info.value(QStringLiteral("cookie")).toString());
        window->setRefUUID(info.value(QStringLiteral("uuid")).toString());
        window->setEvent(info.value(QStringLiteral("ref-event")).toString());
        const QString related = info.value(QStringLiteral("related")).toString();
        // Only "Y" or "y" count as the server holding related memos; "N", an empty or a missing
        // value give false.
        const bool hasRelated = related == QLatin1String("Y") || related == QLatin1String("y");
        window->setServerHasRelMemos(hasRelated);
        // A cmsg list that parses into an entry becomes the first related memo and turns on the
        // related pane.
        if (const std::optional<RelatedMemoEntry> entry =
                RelatedMemoEntry::fromList(info.value(QStringLiteral("cmsg")).toList())) {
            window->setEnableRefMessage(true);
            window->setRelMemo(*entry);
        }
    }
    window->setIsAnswer(withInfo);
    // Recipients are set before the initial text and the focus, because the focus goes to the text
    // only when recipients exist.
    window->setTargetIDs(targets);
    raise(window);
    window->setInitializeMessage(message);
    window->focusWhereTheUserWrites();
    mSendMessageWindows.append(window);
    return window;
}

// --- a lost line that will sign in again, or sleep

void MessageWindowManager::holdComposeWindows(LineEnd why)
{
    // Hidden windows are left alone; an answer window is held only once it has text, a new memo
    // window is held even when blank.
    for (MessageWindowController *window : std::as_const(mSendMessageWindows))
        if (window->isVisible() && (!window->isAnswer() || !window->textForm().isEmpty()))
            window->setSendingHeld(true, why == LineEnd::Sleep ? MessageWindowController::HeldBy::Sleep
                                                               : MessageWindowController::HeldBy::LostLine);
}

bool MessageWindowManager::isHeldOpen(const QWidget *window) const
{
    // False for read windows and for any window not on the compose list.
    return std::any_of(mSendMessageWindows.cbegin(), mSendMessageWindows.cend(),
                       [window](const MessageWindowController *w) { return w == window && w->isSendingHeld(); });
}

void MessageWindowManager::releaseHeldComposeWindows()
{
    // Every compose window is released, held or not.
    for (MessageWindowController *window : std::as_const(mSendMessageWindows))
        window->setSendingHeld(false);
}

void MessageWindowManager::keepHeldComposeWindowsUntil(const QString &account)
{
    // The account notice goes first to held windows with text; held windows without text are then
    // closed, and windows not held stay as they are.
    for (MessageWindowController *window : std::as_const(mSendMessageWindows))
        if (window->isSendingHeld() && window->holdsText())
            window->holdUntilSignedIn(account);
    closeHeldComposeWindows([](const MessageWindowController &window) { return !window.holdsText(); });
}

bool MessageWindowManager::holdsWrittenMemos() const
{
    return std::any_of(mSendMessageWindows.cbegin(), mSendMessageWindows.cend(),
                       [](const MessageWindowController *w) { return w->isSendingHeld() && w->holdsText(); });
}

void MessageWindowManager::closeHeldComposeWindows()
{
    closeHeldComposeWindows([](const MessageWindowController &) { return true; });
}

void MessageWindowManager::closeHeldComposeWindows(const std::function<bool(const MessageWindowController &)> &which)
{
    // Each window leaves the list as it closes.
    const QList<MessageWindowController *> windows = mSendMessageWindows;
    for (MessageWindowController *window : windows) {
        if (!window->isSendingHeld() || !which(*window))
            continue;
        // The hold is lifted first, so the window no longer counts as held open by isHeldOpen
        // while it closes.
        window->setSendingHeld(false);
        window->close();
    }
}

// The window is neither raised nor put on mRecvMessageWindows; each caller does what it needs.
ReceiveMessageWindowController *MessageWindowManager::newReadWindow(const QVariantMap &memo)
{
    auto *window = new ReceiveMessageWindowController(*this);
    window->setGeometry(availableRecvMessageWindowRect().toRect());
    window->setInfo(memo);
    return window;
}

void MessageWindowManager::createReceiveMessageWindowWithInfo(const QVariantMap &memoInfo)
{
    if (memoInfo.isEmpty()) {
        // An empty memo is logged and opens nothing.
        plLogNil(__FILE__, __LINE__);
        return;
    }
    // A visible read window with the same cookie is raised instead of opening a second one.
    if (!isActiveReceiveMessageWindowWithCookie(memoInfo.value(QStringLiteral("cookie")).toString()))
        return;
    ReceiveMessageWindowController *window = newReadWindow(memoInfo);
    raise(window);
    mRecvMessageWindows.append(window);
    // Filed again under its uuid: the box marks it read.
    fileInbox(memoInfo);
}

bool MessageWindowManager::isActiveReceiveMessageWindowWithCookie(const QString &cookie)
{
    // The first window with the cookie decides: hidden means a new window may open, visible means
    // it is raised and false returned. No match returns true.
    for (ReceiveMessageWindowController *window : std::as_const(mRecvMessageWindows)) {
        if (window->cookie() != cookie)
            continue;
        if (!window->isVisible())
            return true;
        raise(window);
        return false;
    }
    return true;
}

// --- received memos

void MessageWindowManager::messageProcessing(const QVariantMap &memo)
{
    // With receiving from buddies only, a sender without a buddy entry is dropped before the memo
    // is filed or shown.
    const ReceivedMemo received(memo, mNames);
    const QString sender = received.fromID();
    const PLBuddyPtr buddy = mNames.buddyForID(sender);
    if (PrefsManager::privacy_IsReceiveMessageToOnlyBuddy() && !buddy)
        return;
    fileInbox(memo);
    // A buddy with an empty name falls back to the sender's ID.
    const QString name = buddy && !buddy->name().isEmpty() ? buddy->name() : sender;
    const QString notice = text("ReceivedMessageFromBuddy").arg(name);
    // Type 0 shows a toaster and counts the memo, type 1 opens a read window and asks for the memo
    // by cookie, any other type shows neither.
    switch (PrefsManager::noti_showMemoType()) {
    case 0:
        mServices.incMemoCount();
        mServices.showToaster(name, notice, memo);
        break;
    case 1:
        createReceiveMessageWindowWithInfo(memo);
        mServices.getMemo(received.cookie());
        break;
    default:
        break;
    }
    // The desktop notice and the sound follow whatever showMemoType chose.
    mServices.notifyDesktop(BuddyString::buddyStringWithBuddy(buddy), notice, memo);
    if (PrefsManager::noti_IsUseSound() && PrefsManager::noti_IsUseSoundForMemo())
        mServices.playMemoSound();
}

void MessageWindowManager::fileInbox(const QVariantMap &memo)
{
    // Without a bus the inbox is not written.
    if (!mBus)
        return;
    const ReceivedMemo received(memo, mNames);
    QString uuid = received.value("uuid");
    // A memo without a uuid is filed under its cookie.
    if (uuid.isEmpty())
        uuid = received.cookie();
    QList<MessageBoxMemo::Party> receivers;
    // A memo without receiver IDs is filed with no receivers.
    for (const QString &id : received.receiverIDs().value_or(QStringList()))
        receivers.append({id, mNames.nameForID(id)});
    QString subject = received.value("title");
    const QString body = received.receiveMessage();
    if (subject.isEmpty())
        subject = body.section(QLatin1Char('\n'), 0, 0);
    plugin::postSaveMemoDocument(MessageBoxMemo::inboxRecord(uuid, subject, {received.fromID(), received.fromName()},
                                                             receivers,
                                                             MessageBoxMemo::dateFromStamp(received.value("date")),
                                                             body),
                                 *mBus);
}

void MessageWindowManager::memoSent(const QVariantMap &outboxRecord)
{
    if (mBus)
        plugin::postSaveMemoDocument(outboxRecord, *mBus);
}

// --- related memos

// The cookie of a related-memo request is kept with the request on the
// account's line, until its answer reaches a window or the line is lost.
void MessageWindowManager::setCookie(const QString &cookie, const QString &tid)
{
    PLPendingRequests *line = mServices.awaitedReplies();
    bool ok = false;
    // The tid must parse as an integer, as "42" gives 42; the guard covers a failed parse and a
    // missing line.
    const qint64 id = tid.toLongLong(&ok);
    PL_GUARD_OBJECT(line && ok);
    line->wait(id, this, {{QStringLiteral("cookie"), cookie}}, [this, cookie](const PLAwaitedReply &reply) {
        // Only a request that ends unanswered reaches relatedMemosLost; an answered one is handled
        // in relStringToMemo.
        if (!reply.isAnswered())
            relatedMemosLost(cookie);
    });
}

bool MessageWindowManager::relStringToMemo(const QString &tid, const QString &text)
{
    PLPendingRequests *line = mServices.awaitedReplies();
    bool ok = false;
    const qint64 id = tid.toLongLong(&ok);
    // False when there is no line, the tid does not parse, or no request of this manager waits
    // under that id.
    const std::optional<QVariantMap> job = line && ok ? line->job(id, this) : std::nullopt;
    if (!job)
        return false;
    const QString cookie = job->value(QStringLiteral("cookie")).toString();
    // Compose windows are searched before read windows, and the first with the same non-empty
    // cookie gets the answer; the request is released before the text is handed over.
    for (MessageWindowController *window : std::as_const(mSendMessageWindows))
        if (!window->cookie().isEmpty() && window->cookie() == cookie) {
            line->release(id, this);
            window->setRelMemos(text);
            return true;
        }
    for (ReceiveMessageWindowController *window : std::as_const(mRecvMessageWindows))
        if (!window->cookie().isEmpty() && window->cookie() == cookie) {
            line->release(id, this);
            window->setRelMemos(text);
            return true;
        }
    // With no window for the cookie the request stays on the line, still waiting.
    return false;
}

void MessageWindowManager::relatedMemosLost(const QString &cookie)
{
    // Every window with the cookie, of both kinds, learns no answer will come.
    for (MessageWindowController *window : std::as_const(mSendMessageWindows))
        if (window->cookie() == cookie)
            window->relatedMemosLost();
    for (ReceiveMessageWindowController *window : std::as_const(mRecvMessageWindows))
        if (window->cookie() == cookie)
            window->relatedMemosLost();
}

void MessageWindowManager::sendNoteErrorReceived(const QVariantMap &info)
{
    const QVariant failed = info.value(QStringLiteral("failIDArray"));
    // A note without failIDArray is ignored.
    if (!failed.isValid())
        return;
    QStringList ids;
    for (const QVariant &id : failed.toList())
        ids.append(id.toString());
    if (info.value(QStringLiteral("notSent")).toBool()) {
        // At a quit no window is left to tell it in: the log has it.
        if (mServices.isQuitting())
            return;
        // The memos a lost line never sent (or may not have) come together:
        // one alert names them all.
        const bool mayHaveArrived = info.value(QStringLiteral("mayHaveArrived")).toBool();
        // Memos that may have arrived and memos surely not sent gather in separate lists, each
        // shown in its own alert.
        QStringList &pass = mayHaveArrived ? mMayNotHaveBeenSent : mNotSent;
        // The show is queued only for the first memo of a batch; it runs after this handler
        // returns, so errors posted meanwhile, say three in one pass, join the same alert.
        if (pass.isEmpty())
            QMetaObject::invokeMethod(this,
                                      mayHaveArrived ? &MessageWindowManager::showMemosMayNotHaveBeenSent
                                                     : &MessageWindowManager::showMemosNotSent,
                                      Qt::QueuedConnection);
        pass.append(text("MemoNotSentLine").arg(ids.join(QStringLiteral(", ")),
                                                info.value(QStringLiteral("excerpt")).toString()));
        return;
    }
    // Any other send failure raises its own critical alert at once, listing the failed IDs.
    KCAlertRequest request;
    request.key = QStringLiteral("FailSendMessageIDs");
    request.title = text("Parley");
    request.message = text("FailSendMessageIDs").arg(ids.join(QStringLiteral(", ")));
    request.buttons = {text("OK")};
    request.style = KCAlertRequest::Style::Critical;
    KCAlerts().show(request);
}

void MessageWindowManager::showMemosNotSent()
{
    // The list is emptied as it is shown, so a later error starts a fresh batch.
    showMemoList(std::exchange(mNotSent, {}), "MemoNotSent", "MemoNotSent", "MemosNotSent");
}

void MessageWindowManager::showMemosMayNotHaveBeenSent()
{
    showMemoList(std::exchange(mMayNotHaveBeenSent, {}), "MemoMayNotHaveBeenSent", "MemoMayNotHaveBeenSent",
                 "MemosMayNotHaveBeenSent");
}

void MessageWindowManager::showMemoList(const QStringList &memos, const char *key, const char *singular,
                                        const char *plural)
{
    // At most ten memos are named: 13 gives ten lines and a "more" line counting 3.
    constexpr qsizetype kNamed = 10;
    if (memos.isEmpty())
        return;
    QStringList lines = memos.mid(0, kNamed);
    if (memos.size() > kNamed)
        lines.append(text("MemosNotSentMore").arg(memos.size() - kNamed));
    KCAlertRequest request;
    request.key = QLatin1String(key);
    request.title = text("Parley");
    // The singular text is used only for exactly one memo.
    request.message = text(memos.size() == 1 ? singular : plural).arg(lines.join(QLatin1Char('\n')));
    request.buttons = {text("OK")};
    request.style = KCAlertRequest::Style::Critical;
    KCAlerts().show(request);
}

// --- the message box

void MessageWindowManager::memoDocumentRequest(BoxRequest kind, const QVariantMap &payload)
{
    // Each box request gets a new UUID; a payload that does not convert opens nothing.
    const std::optional<QVariantMap> memo = MessageBoxMemo::memoDictForMessageBoxDict(payload, PLMakeUUID());
    if (!memo)
        return;
    ReceiveMessageWindowController *window = newReadWindow(*memo);
    // The read window is tracked in every case but raised only for a plain read.
    mRecvMessageWindows.append(window);
    switch (kind) {
    case BoxRequest::Read:
        raise(window);
        break;
    case BoxRequest::Reply:
        window->replyAction();
        break;
    case BoxRequest::ReplyAll:
        window->replyToAllAction();
        break;
    case BoxRequest::Forward:
        window->forwardingAction();
        break;
    }
}

void MessageWindowManager::writeMemoDocument(const QString &recipient)
{
    // An empty recipient opens a window with no receivers.
    createMessageWindow(recipient.isEmpty() ? QStringList() : QStringList{recipient}, QString());
}

// --- placement

QRectF MessageWindowManager::availableRect(MemoPlacement::Kind kind, int openWindows) const
{
    // The stored frame, when its string parses, is the start; availableFrame fits it to the
    // visible frame given how many windows of that kind are open.
    const std::optional<QRectF> stored = MemoPlacement::rectFromString(mDefaults.stringForKey(MemoPlacement::frameKey(kind)));
    const QRectF yUp = MemoPlacement::availableFrame(kind, stored, visibleFrameYUp(), openWindows);
    return MemoPlacement::toScreen(yUp, primaryHeight());
}

QRectF MessageWindowManager::availableSendMessageWindowRect() const
{
    // Called before a new window joins the list, so the count excludes it.
    return availableRect(MemoPlacement::Kind::Compose, int(mSendMessageWindows.size()));
}

QRectF MessageWindowManager::availableRecvMessageWindowRect() const
{
    return availableRect(MemoPlacement::Kind::Read, int(mRecvMessageWindows.size()));
}

void MessageWindowManager::storeFrame(MemoPlacement::Kind kind, const QWidget *window)
{
    // The frame is saved in MemoPlacement's coordinates and keyed by window kind.
    mDefaults.setString(MemoPlacement::stringFromRect(MemoPlacement::fromScreen(window->geometry(), primaryHeight())),
                        MemoPlacement::frameKey(kind));
}

void MessageWindowManager::sendMessageWindowClosed(MessageWindowController *window)
{
    // The frame is saved only when the closing window is the sole compose window; closing one of
    // two saves nothing.
    if (mSendMessageWindows.size() == 1 && mSendMessageWindows.first() == window)
        storeFrame(MemoPlacement::Kind::Compose, window);
    mSendMessageWindows.removeOne(window);
}

void MessageWindowManager::recvMessageWindowClosed(ReceiveMessageWindowController *window)
{
    // Same rule for read windows: only the last one open saves its frame.
    if (mRecvMessageWindows.size() == 1 && mRecvMessageWindows.first() == window)
        storeFrame(MemoPlacement::Kind::Read, window);
    mRecvMessageWindows.removeOne(window);
}

// --- colour

QColor MessageWindowManager::fontColor() const
{
    double c[3] = {0, 0, 0};
    bool missing = false;
    for (int i = 0; i < 3; ++i) {
        const QVariant v = mDefaults.objectForKey(QLatin1String(kColorKeys[i]));
        // If any of the three keys is absent, all three are reset to 0 and black is returned.
        missing = missing || !v.isValid();
        // An out-of-range stored value is clamped, so 1.4 reads as 1.0.
        c[i] = std::clamp(mDefaults.doubleForKey(QLatin1String(kColorKeys[i])), 0.0, 1.0);
    }
    if (missing) {
        for (const char *key : kColorKeys)
            mDefaults.setDouble(0.0, QLatin1String(key));
        return QColor(Qt::black);
    }
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
}

void MessageWindowManager::setFontColor(const QColor &color)
{
    mDefaults.setDouble(color.redF(), QLatin1String(kColorKeys[0]));
    mDefaults.setDouble(color.greenF(), QLatin1String(kColorKeys[1]));
    mDefaults.setDouble(color.blueF(), QLatin1String(kColorKeys[2]));
}

} // namespace parley
