#pragma once

// One TCP connection that moves one file between two clients, straight to the
// peer's listening port or through a file-relay server. It speaks ATHC (who is
// connecting, for which transfer), FRIN (the announcement to a relay) and FILE
// (ACCEPT, INFO, START, DATA, END, ENDRES).
//
// The uploading side sends DATA chunks of at most 8191 bytes, numbered from 1
// in the tid field. Reading and writing are event-driven on the socket's
// thread: the next kChunksAhead chunks are read, straight behind their DATA
// lines, into one buffer that goes to the socket when the connection has
// taken the ones before, so no thread shares the transfer's state and at most
// that many chunks wait in memory. One time-out (the endpoints' p2p.timeout)
// watches every wait on the peer, so a stalled peer fails the transfer
// instead of holding it open. It measures progress, not bytes: a line that
// moves the transfer on (ATHC, ACCEPT, the first INFO, START); and the
// floor (the endpoints' p2p.floor) of the file within each time-out, or the
// rest of it: on a download bytes received, so a peer trickling bytes or
// idle lines does not hold it; on an upload bytes the peer has taken
// (acknowledged), so a receiver taking them more slowly does not either.
// Once the last byte of an upload has been taken, the peer's END may still
// be a while away: the bytes may wait in a relay's buffers, or in the
// receiver's system, for a receiver that reads slowly, and the receiver
// says nothing until its END. So the wait for the END allows for that much
// (the bytes sent, at most kMaxHeldAfterLastByte) read at the floor, on top
// of the time-out. The downloading side of a relay waits for its peer to
// join as long as the download waits for the relay (p2p.relay.timeout),
// when that is longer than the time-out.
// Each FILE step is taken once and only on its side, in its turn (INFO after
// this side's ACCEPT, START after its INFO, END by the sending side): a step
// again or out of turn changes nothing and counts as such.
//
// Until the ATHC exchange is done nothing but ATHC is taken; a second ATHC
// closes the connection. An accepted connection has kATHCWait seconds to
// send its ATHC.

#include "Sessions/PLSession.h"

#include <QList>
#include <QTimer>
#include <QString>
#include <QVariantMap>

namespace parley {

class PLFileTransferManager;
class PLP2PSessionDelegate;
class PLRecvFILEPacket;
struct FileTransferInfo;

class PLP2PSession : public PLSession
{
    Q_OBJECT

public:
    static constexpr qint64 kChunkSize = 8191;
    // Peers send at most kChunkSize; anything above this is refused.
    static constexpr qint64 kMaxDataLength = 64 * 1024;
    // The port written into ATHC lines (the protocol's fixed value).
    static constexpr int kATHCPort = 6004;
    // What an upload's receiver may not have read yet when the last byte
    // has been taken, at most, as the wait for its END allows for it: a
    // relay's buffers and the receiver's system's. (A receiver reading
    // faster than the floor is correspondingly allowed more.)
    static constexpr qint64 kMaxHeldAfterLastByte = 4 * 1024 * 1024;
    // Seconds an accepted connection has to send its ATHC.
    static constexpr int kATHCWait = 5;
    // DATA chunks handed to the socket and not yet written, at most (about
    // 256 KiB); they go as one write, one pass of the event loop for all.
    static constexpr int kChunksAhead = 32;

    // An outgoing session to a peer or relay.
    PLP2PSession(const QString &host, int portNo, QObject *parent = nullptr);
    // A session around a connection the listener accepted (listen mode).
    explicit PLP2PSession(AsyncSocket *accepted, QObject *parent = nullptr);
    ~PLP2PSession() override;

    void setDelegate(PLP2PSessionDelegate *delegate) { mDelegate = delegate; }
    PLP2PSessionDelegate *delegate() const { return mDelegate; }
    void setFileTransferManager(PLFileTransferManager *files) { mFiles = files; }

    // Connects (outgoing sessions); listen mode off.
    bool connect();

    bool isListenMode() const { return mIsListenMode; }
    void setIsListenMode(bool on) { mIsListenMode = on; }
    bool isSender() const { return mIsSender; }
    void setIsSender(bool on) { mIsSender = on; }
    bool isAbort() const { return mIsAbort; }
    // The ATHC exchange is done: the peer and the cookie are settled.
    bool isAuthenticated() const { return mAuthenticated; }
    // The peer's address, for the logs.
    QString remoteAddress() const;
    // Seconds without progress from the peer, while it is to speak, before
    // the transfer fails (from the endpoints at creation).
    void setReadTimeout(double seconds);
    // Bytes of the file that make progress within one time-out (from the
    // endpoints at creation).
    void setProgressFloor(qint64 bytes) { mFloor = qMax<qint64>(1, bytes); }
    const QString &fromID() const { return mFromID; }
    void setFromID(const QString &id) { mFromID = id; }
    const QString &targetID() const { return mTargetID; }
    void setTargetID(const QString &id) { mTargetID = id; }
    const QString &cookie() const { return mCookie; }
    void setCookie(const QString &cookie) { mCookie = cookie; }
    const QString &frCookie() const { return mFRCookie; }
    void setFRCookie(const QString &cookie) { mFRCookie = cookie; }
    const QString &fileCookie() const { return mFileCookie; }
    void setFileCookie(const QString &cookie) { mFileCookie = cookie; }
    // "<targetID>-<cookie>"
    QString sessionKey() const;

    bool sendATHCInfoWithPortNo(int port);
    bool sendFRIN();
    // Answers an ATHC request ("100") and reports the completion.
    bool sendATHCOk(const QVariantMap &info);
    bool sendAcceptFileTransfer();
    bool sendFileInfo(const QVariantMap &info);
    bool sendFileStartWithPosition(qint64 position);
    bool sendFileEnd();
    bool sendFileEndres();
    // Starts sending the file of fileCookie from its beginning.
    bool sendFile();
    // Stops the transfer after the chunks in hand (one write).
    void cancelFileTransfer() { mIsAbort = true; }

    // AsyncSocketDelegate
    void onSocketDidConnectToHost(AsyncSocket *socket, const QString &host, quint16 port) override;
    void onSocketDidWriteDataWithTag(AsyncSocket *socket, long tag) override;
    void onSocketDidDisconnect(AsyncSocket *socket) override;

    void bodyReceived(const QByteArray &body) override;
    void bodyBytesReceived(QByteArrayView body, const QByteArray &block) override;

private:
    static constexpr long kDataTag = 0x46494C45; // "FILE"

    void initializeVariables();
    void processATHCPackets(PLRecvPacket &packet);
    void processFILEPackets(PLRecvPacket &packet);
    void processFRINPackets(PLRecvPacket &packet);
    void processDefaultPackets(PLRecvPacket &packet);
    void processFileData(const QString &lengthField);
    void processFileEnd(const PLRecvFILEPacket &packet);
    void receiveBody(QByteArrayView body, const QByteArray &block = QByteArray());
    void sendNextChunk();
    void uploadFailed();
    void closeSource();
    void failTransfer(const QString &why);
    void readTimedOut();
    // Bytes of this upload's DATA the peer has acknowledged.
    qint64 bytesTaken() const;
    // The peer moved the transfer on: its time-out starts again.
    void noteProgress();
    // Every byte of the upload has been taken: the wait for the peer's END.
    void startEndWait();
    void refuse(const QString &why);
    FileTransferInfo *fileInfo() const;

    PLP2PSessionDelegate *mDelegate = nullptr;
    PLFileTransferManager *mFiles = nullptr;
    bool mIsListenMode = false;
    bool mIsSender = true;
    QString mFromID;
    QString mTargetID;
    QString mCookie;
    QString mFRCookie;
    QString mFileCookie;
    bool mIsAbort = false;
    bool mAuthenticated = false;
    // This side sent the ATHC request, so only a reply may come.
    bool mRequestSent = false;
    QTimer *mReadTimer = nullptr;
    qint64 mTimeoutMs = 60000;
    qint64 mFloor = 4096;
    QTimer *mATHCTimer = nullptr;
    // The steps of the one transfer a connection carries, each taken once:
    // this side's ACCEPT and INFO sent, the peer's INFO, START and END come.
    bool mAcceptSent = false;
    bool mInfoSent = false;
    bool mInfoReceived = false;
    bool mStartReceived = false;
    bool mEndReceived = false;

    // Upload state: chunk number of the next DATA, the sizes of the chunks
    // handed to the socket and not yet written (one write), whether the last
    // is among them.
    qint32 mChunkNumber = 1;
    // Where in the file the next chunk is read.
    qint64 mReadPosition = 0;
    // Bytes of DATA handed to the socket, and how many of them the peer had
    // taken when its progress was last looked at.
    qint64 mBytesHanded = 0;
    qint64 mTakenAtCheck = 0;
    // The download's byte count when its progress was last noted.
    qint64 mProgressMark = 0;
    QList<qint64> mChunksInFlight;
    bool mAllRead = false;
    bool mSending = false;
    // Every chunk is written; the peer's END has not come yet.
    bool mAwaitingEnd = false;
    // Every byte has been taken: the time-out is the wait for the END.
    bool mEndWait = false;
    bool mDownloadEnded = false;
};

} // namespace parley
