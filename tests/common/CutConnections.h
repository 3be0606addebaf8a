#pragma once

// Cuts this process's own TCP connections to a port, as `ss -K` cuts a
// program's: each is shut down both ways, so that the program reads the end
// of its line at once, whatever the server does (a server stopped with
// SIGSTOP hears of it once it runs again).

#include <QDir>
#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>

namespace parley::test {

// How many connections were cut.
inline int cutConnectionsTo(quint16 port)
{
    int cut = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (!ok || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        quint16 peerPort = 0;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
        if (peerPort == port && ::shutdown(fd, SHUT_RDWR) == 0)
            ++cut;
    }
    return cut;
}

} // namespace parley::test
