#pragma once

// The HTTP tunnel server, for clients behind an HTTP proxy that carries no
// connection of its own (CONNECT refused): every command line comes as one
// POST. "Target" names the server (one of ours, on a loopback address) and
// "Ticket" the tunnel. The first POST with a line and ticket "0" opens a
// connection to the target and is answered with a new ticket; every reply's
// body is what the target has sent on that connection since the last reply.
// A POST waits a moment for the target's answer, so that a command and its
// reply take one exchange; an empty POST (the client's poll) fetches what
// came meanwhile.
//
// By default a tunnel's exchanges are served in parallel: a newer POST of a
// ticket answers the one waiting at once. Serial mode serves one exchange of
// a ticket at a time, as some tunnel servers do: a POST that comes while
// another is served waits, its line not yet passed on, until that one has
// been answered.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace localservice {

class TunnelServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxRequest = 64 * 1024;
    static constexpr qsizetype kMaxPending = 4 * 1024 * 1024;
    static constexpr int kMaxTunnels = 256;
    // How long a POST waits for the target's first bytes, and after them for
    // the rest of the burst.
    static constexpr int kHoldMs = 1500;
    static constexpr int kGatherMs = 30;
    // A tunnel no POST has used for this long is closed.
    static constexpr int kIdleMs = 5 * 60 * 1000;
    // In serial mode, how many POSTs of a ticket may wait for their turn;
    // beyond, 503.
    static constexpr int kMaxWaiting = 1024;

    explicit TunnelServer(QObject *parent = nullptr);
    ~TunnelServer() override;

    // The ports a tunnel may reach (our own servers).
    void setTargetPorts(const QList<quint16> &ports) { mTargetPorts = ports; }
    // Listens on 127.0.0.1; port 0 lets the kernel choose.
    bool listen(quint16 port, QString *error);
    quint16 port() const;
    int tunnelCount() const { return int(mTunnels.size()); }
    // One exchange of a ticket at a time (see above); set before the first POST.
    void setSerial(bool serial) { mSerial = serial; }
    bool isSerial() const { return mSerial; }
    // Serial mode: the most POSTs of one ticket that waited for their turn at once.
    int mostWaiting() const { return mMostWaiting; }

private:
    struct Tunnel;
    struct Request;

    void acceptPending();
    void readRequest(QTcpSocket *client);
    void handle(QTcpSocket *client, const Request &request);
    std::shared_ptr<Tunnel> openTunnel(const QString &target, QString *why);
    // Passes the POST's line on and holds the POST for the answer.
    void serve(Tunnel &tunnel, QTcpSocket *client, const QByteArray &body);
    void hold(Tunnel &tunnel, QTcpSocket *client);
    void answerHeld(Tunnel &tunnel);
    void serveNextWaiting(Tunnel &tunnel);
    void closeTunnel(const QString &ticket);
    static void reply(QTcpSocket *client, int code, const QByteArray &reason, const QString &ticket = {},
                      const QByteArray &body = {});

    QTcpServer *mServer;
    QList<quint16> mTargetPorts;
    QHash<QString, std::shared_ptr<Tunnel>> mTunnels;
    quint64 mNextTicket = 1;
    bool mSerial = false;
    int mMostWaiting = 0;
};

} // namespace localservice
