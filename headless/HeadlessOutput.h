#pragma once

// Everything parley-headless prints, one JSON object per line on standard
// output:
//   {"name": N, "userInfo": {...}}            a notification
//   {"command": C, "sent": true|false}        what a command did (logout and quit:
//                                             once what became of LOUT is known)
//   {"error": TEXT, "line": LINE}             a command that was refused
//   {"usage": TEXT}                           the command grammar (help)
//   {"buddy": {...}}                          a buddy's record (buddy)
//   {"p2pPort": N}                            the file-transfer port (p2p-port)
//   {"lout": "left"|"may not have left"|"not sent"}  what became of a sign-out's LOUT
//   {"lineLost": TEXT}                        the signed-in line was lost
// Values are strings, numbers, booleans, lists and objects; byte values are
// Base64 strings.

#include <QJsonValue>
#include <QString>
#include <QVariant>

class QIODevice;

namespace headless {

class HeadlessOutput {
public:
    explicit HeadlessOutput(QIODevice *device);

    void notification(const QString &name, const QVariantMap &userInfo);
    void commandResult(const QString &command, bool sent);
    // Once a sign-out's drain has ended: whether its LOUT left.
    void signOut(const QString &lout);
    // The signed-in line was lost: the account is left.
    void lineLost(const QString &text);
    void error(const QString &text, const QString &line);
    void usage(const QString &text);
    void buddy(const QVariantMap &record);
    void p2pPort(int port);

    static QJsonValue toJson(const QVariant &value);

private:
    void writeObject(const class QJsonObject &object);

    QIODevice *mDevice;
};

} // namespace headless
