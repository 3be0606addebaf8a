#pragma once

// What the file-transfer tests between parley-headless clients share: files
// with known contents, rooms between two clients, and ports behind which no
// client answers.

#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>

namespace facade::test {

// How long a transfer test waits for one step.
constexpr int kTimeoutMs = 30000;

inline QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

inline QString makeFile(const QString &folder, const QString &name, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    // Word by word: a file of a hundred megabytes is made in a moment.
    QList<quint32> words((size + 3) / 4);
    generator.fillRange(words.data(), words.size());
    std::memcpy(bytes.data(), words.constData(), size_t(size));
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// `from` opens a room with `to` (signed in as `toID`); answers its key once
// `to` is in.
inline QString openRoom(HeadlessPeer &from, HeadlessPeer &to, const QString &toID)
{
    from.command(QStringLiteral("chat %1").arg(toID));
    const auto created = from.waitFor(parley::notifications::kChatSessionCreated);
    if (!created)
        return QString();
    const QString key = created->value(QStringLiteral("sessionKey")).toString();
    if (!to.waitFor(parley::notifications::kInvitedToChat, with("key", key))
        || !from.waitFor(parley::notifications::kChatSessionUserJoin, with("velaID", toID)))
        return QString();
    return key;
}

// Takes connections and closes them at once: a port on which every direct
// connection fails.
class ClosingServer : public QTcpServer
{
public:
    ClosingServer()
    {
        listen(QHostAddress::Any, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->abort();
                socket->deleteLater();
            }
        });
    }
};

} // namespace facade::test
