#pragma once

// For the fuzz targets of the notification-server session: a connection on
// which the sign-in's requests have gone out, so that the lines that answer
// them (as the seeds' do) are taken as answers and reach their handlers and
// body parsers.

#include "Packet/PLEncipherer.h"
#include "Sessions/PLDPSession.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace parley::fuzz {

// Sends the sign-in text as it is: no key is agreed here.
class PlainEncipherer : public PLEncipherer
{
public:
    QString enCryptMessage(const QString &text, const QString &) override { return text; }
};

// A listener on the loopback interface that takes the session's lines and
// never answers; each input's connection is closed with the next one. The
// settings the sign-in's requests store (the PC-ID, the location key) go to
// a folder of its own, written in the background: a durable write per input
// would cost more than the input.
class SilentServer
{
public:
    SilentServer()
    {
        static PlainEncipherer encipherer;
        PLEncipherer::setShared(&encipherer);
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        defaults.setPath(QDir(mFolder.path()).filePath(QStringLiteral("defaults.plist")));
        defaults.setWritesInBackground(true);
        mServer.listen(QHostAddress::LocalHost);
    }

    // Connects the session (with its credentials set, connecting sends NCPT
    // 1) and sends the rest of the sign-in's requests as a sign-in does:
    // PRVK 2, LIN4 3, LOPT 0, CONF 4, GLST 5 and LIST 6. False when the
    // connection did not come up.
    bool connectAndAsk(PLDPSession &session)
    {
        while (mServer.hasPendingConnections())
            delete mServer.nextPendingConnection();
        session.setHostAddress(QStringLiteral("127.0.0.1"), mServer.serverPort());
        if (!session.connect())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!session.isConnected() && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!session.isConnected())
            return false;
        if (session.encryptKey().isEmpty())
            session.setEncryptKey(QStringLiteral("KEY"));
        session.sendPRVKPacket({{QStringLiteral("encodeType"), QStringLiteral("BASE64")},
                                {QStringLiteral("sessionKey"), session.encryptKey()}});
        session.sendLIN4Packet(QStringLiteral("PLN"));
        session.requestLOPTData();
        session.requestCONFData(0);
        session.requestGLSTData(0);
        session.sendLISTPacket();
        return true;
    }

private:
    QTemporaryDir mFolder;
    QTcpServer mServer;
};

} // namespace parley::fuzz
