#pragma once

// The base of every server connection: one AsyncSocket, transaction ids,
// command writing, framing of every incoming line and counted body, and the
// two dispatch tables that name a handler per command word. It also carries
// the connection's transport: a user proxy (HTTPS CONNECT, SOCKS4, SOCKS5),
// the HTTP tunnel that carries the commands as POSTs (one exchange at a
// time, the lines sent meanwhile waiting in order and going together in the
// next), and the relay mode.
//
// Lifetime: an owner drops a session with PLSessionPtr (or disposeLater()),
// never with a plain delete, because a handler running inside the receive
// loop may be what makes the owner drop it.

#include "HTTPInterface/PLHTTPProxySession.h"
#include "Net/AsyncSocket.h"
#include "PLKeptLines.h"
#include "PLPendingRequests.h"
#include "Packet/PLFrameReader.h"
#include "Utils/PLWindowedCount.h"
#include "Clock.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace parley {

class PLBodyBudget;
class PLScopedLogBuffer;
class PLRecvPacket;
class PLSendPacket;

class PLSession : public QObject, public AsyncSocketDelegate, public PLHTTPProxySessionDelegate
{
    Q_OBJECT

public:
    using Handler = std::function<void(PLRecvPacket &)>;
    using Clock = std::chrono::steady_clock;
    enum ProxyMode { NoProxy = 0, HTTPTunnel = 1, Socks4 = 2, Socks5 = 3 };

    explicit PLSession(QObject *parent = nullptr);
    ~PLSession() override;

    // Closes quietly and deletes the session at the next event loop pass; a
    // receive loop that is running stops after the current handler.
    void disposeLater();
    // Lets what is already queued (a sign-out) reach the server before the
    // session goes: nothing more is sent or reported, and the session
    // deletes itself once the drain ends, or after `maxWaitMs` at the
    // latest: one bound for the whole drain. On a socket that keeps its
    // lines (setKeepsLinesUntilConfirmed()) the drain ends once the server
    // is known to have read them all, or has ended the line (see
    // setDrainEnd()); on another socket once every write is done. Through
    // the tunnel it ends once no exchange that carries lines is under way
    // and none waits (a poll set aside at the sign-out is not waited for,
    // and an exchange that fails meanwhile does not stop the lines after
    // it). It leaves its owner, which may go first, for the application;
    // `drained` is emitted just before it goes, when the lists of the lines
    // not known to have arrived (below) are complete.
    void disposeAfterWriting(int maxWaitMs);
    bool isDraining() const { return mDraining; }
    // The drain ended at its bound, with writes or exchanges still under way.
    bool drainTimedOut() const { return mDrainTimedOut; }
    // How many sessions of the process are draining right now (a program,
    // or a test, that ends lets them finish first).
    static int drainingCount();

Q_SIGNALS:
    void drained();

public:

    // The next transaction id; never 0xFFFFFFFF (after 0xFFFFFFFE comes 5).
    quint32 tid();
    quint32 recentTid() const { return mTid - 1; }
    quint32 mTidValue() const { return mTid; }
    void setMTid(quint32 next) { mTid = next; }
    QString recentTidKey() const { return QString::number(qint32(recentTid())); }

    void setHostAddress(const QString &host, int portNo);
    const QString &myHostAddress() const { return mMyHostAddress; }
    int myPortNo() const { return mMyPortNo; }
    AsyncSocket *mySocket() const { return mSocket; }

    // Connects to the host (or, in relay mode, to the relay) with the
    // configured time-out; false, with "ParleySessionConnectionFailed"
    // posted, when the attempt could not start. In tunnel mode no socket is
    // opened: the session reports itself connected at once (queued) and
    // posts every line.
    bool connect();
    // Closes the socket and resets the session; always true.
    bool disconnect();
    bool isConnected() const;

    // Writes the packet (or, in tunnel mode, posts it) and keeps a read
    // pending. False when nothing could be sent.
    bool sendPacket(PLSendPacket &packet);
    // The same for a complete command line (CR LF included).
    bool sendPacketString(const QString &line);
    // Writes file data with the blocking write (any thread); no read armed.
    bool sendPacketBin(PLSendPacket &packet);
    const QString &lastSentPacket() const { return mLastSentPacket; }
    // Whether the line carries commands: its socket is connected, or,
    // through the tunnel (which has no socket), it has a server and has not
    // failed.
    bool isLineOpen() const;

    void setProxyMode(int mode, const QString &serverIP, int portNo, const QString &userID, const QString &password);
    int mProxyMode() const { return mProxyModeValue; }
    const QString &mProxyServerIP() const { return mProxyServerIPValue; }
    int mProxyServerPortNo() const { return mProxyServerPortNoValue; }
    // An exchange of the tunnel is under way or lines wait for theirs.
    bool isHTTPProxyPacketProcess() const { return mTunnelExchange || !mTunnelQueue.isEmpty(); }
    // Lines waiting for their exchange to start: through the tunnel one
    // exchange is under way at a time, so that the lines reach the server in
    // the order they were sent (exchanges on connections of their own may be
    // passed on in any order by a proxy) and their replies come in order. An
    // exchange starts once the one before it has ended (its reply, its
    // failure, its time-out), and its time runs from its start. It carries
    // every line waiting then, in order, each whole (a memo's line with its
    // body), as long as the request stays within the endpoints' tunnel.batch
    // bytes, its header included (a longer line goes alone; 0: one line an
    // exchange): a command the server does not answer (a memo) holds the
    // exchange for the tunnel server's whole hold, and the lines sent
    // meanwhile then cost one exchange, not one each.
    qsizetype tunnelQueueLength() const { return mTunnelQueue.size(); }
    // The lines the exchange under way carries (0: a poll, or none under way).
    qsizetype tunnelLinesInFlight() const { return mTunnelExchange ? mTunnelInFlight.size() : 0; }
    // The tunnel's 4-second poll: an empty POST unless an exchange is under
    // way or waiting.
    void pollHTTPProxy();
    // An exchange of the tunnel failed: its reply is gone, so the line is.
    // Nothing more goes through it until the session connects again, but
    // for the sign-out (reopenTunnelToLeave()). A request the tunnel server
    // refuses as too large (413) loses nothing: the tunnel server took none
    // of it, so its lines go again, fewer to a request from then on (one a
    // request if need be); a line refused alone never leaves, and is told
    // (tunnelLineRefused()).
    bool isTunnelLost() const { return mTunnelLost; }
    // What the line carried that is not known to have reached the server,
    // in the order sent: the lines that never left, and those that may or
    // may not have reached it. Through the tunnel: the lines that waited for
    // their exchange when the tunnel was lost, when the server ended the
    // line (endLine()) or when the drain reached its bound, or that the
    // tunnel server refused alone as too large, never left, nor did those of
    // an exchange that could not reach the proxy at all; those of an
    // exchange that failed otherwise, or was under way when the drain
    // reached its bound, may have (the tunnel server may have passed them on
    // before the reply was lost: a proxy's 502 or a cut reply can come after
    // it did). On a socket that keeps its lines until the server is known
    // to have read them (setKeepsLinesUntilConfirmed()), the lines not
    // confirmed when the line was lost, when the server ended it (endLine())
    // or when a drain ended: a line none of whose bytes the system had sent
    // (still in the program's buffers, or in the system's, which then drops
    // them) never left; any other may not have arrived. Each is named by its
    // command word and tid alone ("CMSG 12"). Through the tunnel since its
    // loss, the server's end of the line or the sign-out (leaveTunnel()).
    // Emptied when the session connects again.
    const QList<QString> &linesNeverSent() const { return mLinesNeverSent; }
    const QList<QString> &linesMayNotHaveArrived() const { return mLinesMayNotHaveArrived; }
    // The tunnel was lost: only the sign-out goes still, the line sent next
    // and leaveTunnel() after it. The tunnel server keeps the server's line
    // of the ticket whatever became of one exchange (a proxy's 502, a cut
    // reply), and a server that never hears LOUT takes the user for present
    // until its own time-out. False (and nothing changed) when the tunnel
    // was not lost.
    bool reopenTunnelToLeave();
    // Ends the tunnel's polls; exchanges under way run to their end.
    void stopTunnelPoll();
    // The line's last line (the sign-out) has been sent: the polls end,
    // nothing more is sent, and nothing any reply brings is framed. A poll
    // under way carries no line, so the lines waiting go at once on an
    // exchange of their own beside it (the tunnel server answers a held poll
    // when a newer request comes, or serves that request once the poll's
    // hold ends) rather than after its hold; behind an exchange that carries
    // lines they follow it, as any lines do. `signOutLine` (the sign-out
    // sent last, if any) goes once more should its exchange fail (a 413 has
    // its own way): the tunnel server keeps the server's line of the ticket,
    // so a sign-out lost to one failed exchange would leave the user present
    // there until its idle time-out.
    void leaveTunnel(const QString &signOutLine = QString());
    // The server ended the line (a login elsewhere): nothing more goes
    // through the tunnel, and what it still carried is among the lines not
    // known to have arrived: those waiting never left; those of the exchange
    // under way, and of the one whose reply is being framed (the server may
    // have ended the line before they reached it), may have. Nothing is
    // reported. False (and nothing changed) outside the tunnel or when it
    // was lost already.
    bool endTunnel();
    // The server ended the line (a login elsewhere) and reads nothing more
    // of it: through the tunnel, endTunnel(); on a socket that keeps its
    // lines, nothing more is sent on it, and the lines not confirmed are
    // among those not known to have arrived (what the server's system had
    // taken proves nothing: the server no longer reads it). Nothing is
    // reported. False (and nothing changed) when the line was not open, was
    // ended already, or keeps no lines.
    bool endLine();
    bool isLeavingTunnel() const { return mTunnelLeaving; }

    // {"host": string, "portNo": string or number}
    void setPRSModeWithInfo(const QVariantMap &info);
    // The tunnel replaces the socket, the relay's included: a session in
    // tunnel mode is never in relay mode.
    bool isPRSMode() const { return mPRSMode && mProxyModeValue != HTTPTunnel; }
    const QString &mPRSHost() const { return mPRSHostValue; }
    int mPRSPortNo() const { return mPRSPortNoValue; }
    // In relay mode, tells the relay where to connect on ("RCON").
    bool remoteConnect();

    const QString &httpProxyTicket() const { return mHTTPProxyTicket; }
    void setHTTPProxyTicket(const QString &ticket) override { mHTTPProxyTicket = ticket; }

    // Lines that change nothing and that no correct peer sends (unknown,
    // invalid, out of place in the session's state, replies to nothing
    // asked) are counted over the last kIgnoredLinesWindow, whatever comes
    // between them: at this many the connection closes. A flood closes it
    // at once; a trickle over hours never adds up.
    static constexpr int kMaxIgnoredLines = 1000;
    static constexpr std::chrono::seconds kIgnoredLinesWindow{60};
    // Only so many lines that change nothing (counted or lawful) are logged
    // per connection (with what their handling logged).
    static constexpr int kLoggedIgnoredLines = 3;
    // The counted lines within the window now.
    int ignoredLineCount() const { return mIgnoredLines.count(now()); }
    // When the last whole line or body that changed something arrived (the
    // clock's start before any): what times a sign-in's steps.
    Clock::time_point lastProgressTime() const { return mLastProgress; }
    // Every command this connection sent that still waits for its answer
    // (see PLPendingRequests): a handler takes the request its line answers,
    // and whoever waits for an answer waits there. Its waiters fail once
    // when the line closes or the session goes.
    PLPendingRequests &pendingRequests() { return mPendingRequests; }
    // Replaces the monotonic clock the session measures its waits and counts
    // with (not owned; null: the monotonic one), so that a test can pass
    // hours in no time.
    void setClock(const parley::Clock *clock) { mClock = clock ? clock : &parley::Clock::steady(); }

    // A block of many lines is handled a slice at a time, each slice
    // continued from a queued call, so that the event loop (painting, timers,
    // the other connections) has its turn between them: a slice ends after
    // kFramesPerSlice frames, or once kSliceTime has passed after its first
    // kFramesBeforeSliceTime. Nothing more is read from the connection until
    // the frames waiting have been handled; when the connection ends first,
    // they are handled before its end is.
    static constexpr int kFramesPerSlice = 256;
    static constexpr int kFramesBeforeSliceTime = 16;
    static constexpr std::chrono::milliseconds kSliceTime{8};
    // Tests choose shorter slices.
    void setFramesPerSlice(int frames) { mFramesPerSlice = std::max(1, frames); }
    // Frames wait for the next slice.
    bool hasFramesWaiting() const { return mSliceQueued; }

    // Called by a handler whose line announced a body of `length` bytes; a
    // negative length or one above the limit is a protocol error, and so is
    // a body the shared budget cannot hold (see setBodyBudget()).
    void notifyWhenBodyReceivedWithLength(qint64 length);
    bool mIsBodyWait() const { return mReader.isAwaitingBody(); }
    // Bytes received and not framed yet: while a body is awaited, the part of it that has come.
    qsizetype bytesNotFramed() const { return mReader.bufferedBytes(); }
    qint32 mReceivedTid() const { return mReceivedTidValue; }
    void setMReceivedTid(qint32 tid) { mReceivedTidValue = tid; }

    // The receive path (PLSessionThreads.cpp): bytes from the socket or the
    // tunnel are framed and each line dispatched.
    void dataReceived(const QByteArray &bytes);
    virtual void headerReceived(const QString &line);
    virtual void bodyReceived(const QByteArray &body);
    // A body still inside the framer (valid only during the call; `block`,
    // the received bytes that hold it, keeps it longer when shared); by
    // default copied and handed to bodyReceived(). A session that stores
    // bodies anyway (file data) takes the bytes from here without the copy.
    virtual void bodyBytesReceived(QByteArrayView body, const QByteArray &block);
    // The handler for a packet's command: the quick table first (quick =
    // true), then the ordinary table, then its "default" entry.
    Handler findProcessMethod(const PLRecvPacket &packet, bool *quickResponse) const;

    // AsyncSocketDelegate: subclasses report connects and losses.
    bool onSocketWillConnect(AsyncSocket *socket) override;
    void onSocketDidReadData(AsyncSocket *socket, const QByteArray &data, long tag) override;
    // Sends the lines gathered while the last write was on its way (see
    // setGathersLines()); a subclass that overrides it and gathers calls it.
    void onSocketDidWriteDataWithTag(AsyncSocket *socket, long tag) override;
    void onSocketWillDisconnectWithError(AsyncSocket *socket, const std::optional<AsyncSocketError> &error) override;
    void onSocketDidDisconnect(AsyncSocket *socket) override;

    // PLHTTPProxySessionDelegate
    void httpProxySessionDidFinish(PLHTTPProxySession *exchange, const QString &failure) override;

protected:
    // When the bytes being framed arrived: the lines they complete arrived
    // then, so that one reading of the clock serves them all.
    Clock::time_point chunkArrivedTime() const { return mChunkArrived; }
    // Takes over a connected socket (one a listener accepted) in place of the
    // session's own; the session becomes its delegate and parent.
    void adoptSocket(AsyncSocket *socket);
    void registerProcessMethod(const QString &command, Handler handler);
    // Lines sent while a write is on its way gather and leave together once
    // it is done, as one write: a burst of lines (a chat) then costs a write
    // and a pass of the event loop for all of them rather than for each. A
    // line on an idle connection still leaves at once. For sessions that
    // write only lines (no file data).
    void setGathersLines(bool on) { mGathersLines = on; }
    // The lines written to a socket are kept until the server is known to
    // have read them (PLKeptLines: an answer to a line, or to one after it;
    // see setDrainEnd() for the line's end), so that a lost line, a login
    // elsewhere or a drain that ends with some of them not confirmed tells
    // which (linesNeverSent(), linesMayNotHaveArrived()). For sessions that
    // write only lines.
    void setKeepsLinesUntilConfirmed(bool on) { mKeepsLines = on; }
    // How a drain learns that the server read the last lines (for a session
    // that keeps its lines).
    enum class DrainEnd {
        // By its answers: what comes meanwhile is framed and handled (a
        // room's acknowledgements; the session's delegate is gone, and it
        // sends nothing), and once every write is with the system the
        // writing side ends, so that the server ends the line after reading
        // our last line. The drain ends once every line is confirmed, or the
        // server ended the line.
        Answers,
        // By its close: the server ends the line after reading our last
        // line (the sign-out); what comes meanwhile is read and dropped. An
        // end of stream (not a reset) on a direct line (no proxy, no relay,
        // which may end it for reasons of their own) confirms every line the
        // server's system had acknowledged: the server read all of it.
        ServersClose,
    };
    void setDrainEnd(DrainEnd end) { mDrainEnd = end; }
    void registerThreadProcessMethod(const QString &command, Handler handler);
    // Bodies above `ownAllowance` bytes are counted in `budget`, shared with
    // other sessions, from their announcement until they are handed over or
    // the connection ends; one that does not fit closes the connection.
    void setBodyBudget(PLBodyBudget *budget, qint64 ownAllowance);
    // The line (or body) in hand changed nothing: see kMaxIgnoredLines.
    void lineChangedNothing();
    // The same for a line a correct server may send: what another user sent
    // through it (one user could otherwise cut another off), a notice this
    // client leaves alone. Logged as sparingly, never counted.
    void lawfulLineChangedNothing() { mFrameChangedNothing = true; }
    // A line whose packet did not decode: by default it changed nothing.
    virtual void invalidPacketReceived(const PLRecvPacket &packet);
    // Whether an RCON line is the relay's answer: true once per connection
    // in relay mode; otherwise the line changes nothing.
    bool takeRelayAnswer();
    // Through the tunnel, more of an answer is on its way (a list not yet at
    // its last line): one empty POST fetches it, at once when no exchange is
    // under way and no reply is being framed, else the next exchange does (a
    // line waiting, or a poll once the last has ended and the replies are
    // framed). However many lines ask, one poll at a time. Nothing outside
    // the tunnel.
    void fetchThroughTunnel();
    // The tunnel was lost (reported once per connection): by default a
    // failed connect ("ParleySessionConnectionFailed"); a session whose line
    // was up reports what a lost socket reports.
    virtual void tunnelLost(const AsyncSocketError &error);
    // The tunnel server refused this line alone as too large for it: it
    // never left, and the line goes on (not while leaving: the line is then
    // among linesNeverSent()).
    virtual void tunnelLineRefused(const QString &) {}

private:
    bool postThroughTunnel(const QString &line);
    // A line waiting for its exchange, and its size in UTF-8.
    struct TunnelLine {
        QString line;
        qsizetype bytes = 0;
    };
    // Starts the exchange of the lines waiting when none is under way.
    void startTunnelExchange();
    // Posts `lines` (none: a poll) on a new exchange, the one whose reply is
    // framed.
    void startTunnelExchange(QList<TunnelLine> lines);
    // The tunnel server refused the exchange's request as too large (413).
    void tunnelRequestTooLarge(QList<TunnelLine> lines);
    // After an exchange that carried lines ended without losing the line:
    // the next starts, or the drain ends, or a fetch asked for goes.
    void resumeTunnel();
    // The drain is over (all confirmed, written or ended, or at its bound).
    void endDrain(bool timedOut);
    friend class PLSessionDrainDelegate;
    // The draining socket brought bytes: framed and handled (DrainEnd::Answers) or dropped.
    void drainDataReceived(AsyncSocket *socket, const QByteArray &data);
    // The draining socket's line is ending (the server's end, or an error):
    // what came before the end counts, and a clean end confirms.
    void drainLineEnding(AsyncSocket *socket);
    // A draining session whose every line is confirmed ends its drain (at
    // the next pass of the event loop).
    void endDrainOnceConfirmed();
    // No proxy and no relay between us and the server.
    bool isDirectLine() const { return mProxyModeValue == NoProxy && !isPRSMode(); }
    // A draining socket whose answers are handled (DrainEnd::Answers).
    bool handlesLinesWhileDraining() const
    {
        return mKeepsLines && mDrainEnd == DrainEnd::Answers && mProxyModeValue != HTTPTunnel;
    }
    // "host:port" of the server, as the tunnel's "Target".
    QString tunnelTarget() const;
    // The size of a request whose body is `bodyBytes` bytes, its header included.
    qsizetype tunnelRequestSize(qsizetype bodyBytes) const;
    // Ends a tunnel exchange that brought its reply: it gives its place back
    // (the next exchange starts) before the reply is framed, so that nothing
    // a reply's lines do (a handler that waits for the user, say) holds the
    // tunnel; what those lines ask to fetch goes once they are handled.
    // `lines`: what the exchange carried.
    void tunnelReplyReceived(const QByteArray &body, QList<TunnelLine> lines);
    // An empty POST: it fetches what the server has for us.
    void postTunnelPoll();
    void finishDrainingTunnel();
    bool startTunnel();
    void loseTunnel(const QString &failure, const QList<TunnelLine> &inFlight, bool reachedProxy);
    // Nothing more goes through the tunnel: `inFlight` (the failed or ended
    // exchange's lines) may not have arrived, or never left when its
    // exchange never reached the proxy; the lines waiting never left.
    void stopTunnel(const QList<TunnelLine> &inFlight, bool reachedProxy);
    // The lines of an exchange that ended without its reply, while leaving:
    // the sign-out among them goes once more (once); the others are among
    // the lines not known to have arrived.
    void tunnelExchangeFailedWhileLeaving(const QList<TunnelLine> &lines, bool reachedProxy);
    // Ends the tunnel's exchanges under way; their replies are not read.
    void dropTunnelExchanges();
    // Posts "ParleySessionConnectionFailed" with the error as "errorClass".
    void reportConnectionFailed(const AsyncSocketError &error);
    // False (nothing written) when the line takes no more lines: too many
    // are kept unconfirmed.
    bool writeLine(const QString &line);
    void flushGatheredLines();
    // The kept lines not confirmed go to the lists of the lines not known to
    // have arrived: those none of whose bytes are among the stream's first
    // `sentBytes` never left.
    void tellUnconfirmedLines(qint64 sentBytes);
    void forgetKeptLines();
    void armRead(double timeout);
    void packetProcess();
    // The frames left wait for a queued call (once).
    void queueSlice();
    // The line ends: the frames waiting, and `more` bytes that came after
    // them, are handled now, before its end is reported.
    void handleWaitingFrames(const QByteArray &more);
    void protocolError(const QString &why);
    void resetReceiveState();
    void releaseBodyBudget();
    // After a frame: what its handling logged goes out unless it changed
    // nothing and enough such frames were logged; a frame that changed
    // something is progress. False once the connection is to close (past
    // the limit).
    bool settleFrame(PLScopedLogBuffer &hold);
    // Why the connection closes past kMaxIgnoredLines.
    QString tooManyIgnoredLines() const;

    quint32 mTid = 1;
    QString mMyHostAddress;
    int mMyPortNo = 0;
    AsyncSocket *mSocket = nullptr;
    PLFrameReader mReader;
    qint64 mBodyLength = 0;
    qint32 mReceivedTidValue = 0;
    PLBodyBudget *mBodyBudget = nullptr;
    qint64 mBodyAllowance = 0;
    // What the awaited body holds of the budget.
    qint64 mBodyBudgetHeld = 0;
    PLWindowedCount mIgnoredLines{kIgnoredLinesWindow};
    // The count within the window when the last line was counted.
    int mIgnoredLinesNow = 0;
    int mLoggedIgnoredLines = 0;
    bool mFrameChangedNothing = false;
    Clock::time_point now() const { return mClock->now(); }

    PLPendingRequests mPendingRequests;
    const parley::Clock *mClock = &parley::Clock::steady();
    Clock::time_point mChunkArrived = Clock::now();
    Clock::time_point mLastProgress;
    bool mRelayAnswered = false;
    bool mInPacketProcess = false;
    int mFramesPerSlice = kFramesPerSlice;
    bool mSliceQueued = false;
    // Every frame left is handled in this pass (the line is ending).
    bool mWholeBacklog = false;
    // Counts resets of the receive state: a slice queued before one does nothing.
    quint64 mReceiveGeneration = 0;
    bool mDisposed = false;
    bool mDraining = false;
    bool mDrainTimedOut = false;
    // While draining, the socket reports to this instead of the session.
    std::unique_ptr<AsyncSocketDelegate> mDrainDelegate;
    DrainEnd mDrainEnd = DrainEnd::Answers;
    // How much of the stream the system had sent when the draining line
    // ended (unknown until it ends).
    std::optional<qint64> mDrainSentBytes;
    bool mDrainEndQueued = false;
    // The server ended the line (endLine()): nothing more is sent on it.
    bool mLineEnded = false;

    int mProxyModeValue = NoProxy;
    QString mProxyServerIPValue;
    int mProxyServerPortNoValue = 0;
    QString mProxyServerUserID;
    QString mProxyServerPassword;
    QTimer *mHTTPProxyTimer = nullptr;
    QString mHTTPProxyTicket = QStringLiteral("0");
    // The exchange under way whose reply is framed (owned as a child), and
    // the lines it carries (none: a poll). A poll set aside at the sign-out
    // (leaveTunnel()) is a child too, until it ends.
    PLHTTPProxySession *mTunnelExchange = nullptr;
    QList<TunnelLine> mTunnelInFlight;
    QList<TunnelLine> mTunnelQueue;
    QList<QString> mLinesNeverSent;
    QList<QString> mLinesMayNotHaveArrived;
    // The lines of the exchange whose reply was handed to the framer last.
    QList<TunnelLine> mTunnelFramedLines;
    // The sign-out (the line sent last before leaveTunnel()), and whether
    // it went once more after a failed exchange.
    QString mTunnelSignOutLine;
    bool mTunnelSignOutRetried = false;
    // Bytes a request may take once the tunnel server refused a larger one
    // (413); -1: the endpoints' tunnel.batch.
    qsizetype mTunnelRequestBound = -1;
    bool mTunnelFetchWanted = false;
    bool mTunnelLost = false;
    bool mTunnelLeaving = false;
    // Counts tunnel starts and disconnects: a queued start of an earlier
    // connect() does nothing.
    quint64 mTunnelGeneration = 0;

    bool mPRSMode = false;
    QString mPRSHostValue;
    int mPRSPortNoValue = 0;

    // Shared, so that a line holds its handler for the call without copying
    // it, even should the table change or the session go meanwhile.
    using SharedHandler = std::shared_ptr<const Handler>;
    SharedHandler sharedHandlerFor(const QString &command, bool *quickResponse) const;
    void keepSparePacket(std::unique_ptr<PLRecvPacket> packet);
    QHash<QString, SharedHandler> mProcessMethodsDict;
    QHash<QString, SharedHandler> mThreadProcessMethodsDict;
    // The last command dispatched and its handler: a sign-in brings thousands
    // of lines of one command in a row, each with the builder's one copy of
    // the word, so that a pointer comparison spares both table lookups.
    // Cleared whenever a table changes.
    struct LastDispatch {
        QString command;
        SharedHandler handler;
        bool quick = false;
    };
    LastDispatch mLastDispatch;
    // The last line's packet, handed back after its handler when its kind
    // may be reused: the next line of the same word is decoded into it.
    std::unique_ptr<PLRecvPacket> mSparePacket;
    QString mLastSentPacket;
    bool mGathersLines = false;
    QByteArray mGatheredLines;
    // Lines handed to the socket (or gathered for it) that the server is not
    // yet known to have read (see setKeepsLinesUntilConfirmed()).
    bool mKeepsLines = false;
    PLKeptLines mKeptLines;
    // The log said that the kept lines are full (once a connection).
    bool mToldKeptLinesFull = false;
};

// Drops a session safely (see PLSession's lifetime rule).
struct PLSessionDisposer
{
    void operator()(PLSession *session) const
    {
        if (session)
            session->disposeLater();
    }
};
using PLSessionPtr = std::unique_ptr<PLSession, PLSessionDisposer>;

} // namespace parley

Q_DECLARE_METATYPE(parley::AsyncSocketError)
