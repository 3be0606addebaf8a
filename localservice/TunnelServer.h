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

    explicit TunnelServer(QObject *parent = nullptr);
    ~TunnelServer() override;

    // The ports a tunnel may reach (our own servers).
    void setTargetPorts(const QList<quint16> &ports) { mTargetPorts = ports; }
    // Listens on 127.0.0.1; port 0 lets the kernel choose.
    bool listen(quint16 port, QString *error);
    quint16 port() const;
    int tunnelCount() const { return int(mTunnels.size()); }

private:
    struct Tunnel;
    struct Request;

    void acceptPending();
    void readRequest(QTcpSocket *client);
    void handle(QTcpSocket *client, const Request &request);
    std::shared_ptr<Tunnel> openTunnel(const QString &target, QString *why);
    void hold(const std::shared_ptr<Tunnel> &tunnel, QTcpSocket *client);
    void answerHeld(Tunnel &tunnel);
    void closeTunnel(const QString &ticket);
    static void reply(QTcpSocket *client, int code, const QByteArray &reason, const QString &ticket = {},
                      const QByteArray &body = {});

    QTcpServer *mServer;
    QList<quint16> mTargetPorts;
    QHash<QString, std::shared_ptr<Tunnel>> mTunnels;
    quint64 mNextTicket = 1;
};

} // namespace localservice
