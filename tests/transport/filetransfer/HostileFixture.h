#pragma once

// What the hostile-peer tests share: Bob's client with a stand-in for his
// account session, offers from mallory, and mallory's connection requests as
// the account session hands them on.

#include "TransferClient.h"
#include "Utils/PLEndpoints.h"

#include <gtest/gtest.h>

namespace parley::test {

inline const QString kMallory = QStringLiteral("mallory@parley.test");

// Plays the account session for Bob alone and remembers the P2P cookie of
// each connection offer.
class RecordingLink : public PLTransferSessionLink, public PLTransferChatLink
{
public:
    explicit RecordingLink(TransferClient &client) : mClient(client) {}
    bool requestTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool acceptTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool rejectTransferFile(const QVariantMap &, const QString &, const QString &) override { return true; }
    bool cancelUploadFile(const QVariantMap &, const QString &, const QString &) override { return true; }
    bool requestP2PConnectToUser(const QString &userID, const QString &, const QString &fileCookie) override
    {
        p2pCookie = mClient.cookies.p2pCookie();
        mClient.p2p->connectOfferSent(p2pCookie, fileCookie, mClient.userID, userID);
        return true;
    }
    void requestFRInfo(const QString &, const QString &) override {}
    void requestFRConnectForFRCookie(const QString &) override {}

    QString p2pCookie;

private:
    TransferClient &mClient;
};

inline QVariantMap offerOf(const QString &cookie, const QString &name, const QVariant &size)
{
    QVariantMap file{{QStringLiteral("cookie"), cookie}, {QStringLiteral("fileName"), name}};
    if (size.isValid())
        file.insert(QStringLiteral("fileSize"), size);
    return {{QStringLiteral("sessionKey"), QStringLiteral("room-9")},
            {QStringLiteral("userID"), kMallory},
            {QStringLiteral("dpKey"), QStringLiteral("dp-m")},
            {QStringLiteral("fileInfos"), QVariantList{file}}};
}

class HostileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bob.files->setSession(&link);
        bob.files->setChatLink(&link);
        bob.p2p->setSessionLink(&link);
    }

    TransferClient bob{QStringLiteral("bob@parley.test")};
    RecordingLink link{bob};
    TransferEvents events;
};

class ShortWaitTest : public HostileTest
{
protected:
    void SetUp() override
    {
        PLEndpoints shortWait = saved;
        shortWait.p2pTimeout = 0.3;
        PLEndpoints::setCurrent(shortWait);
        HostileTest::SetUp();
    }
    void TearDown() override { PLEndpoints::setCurrent(saved); }

    const PLEndpoints saved = PLEndpoints::current();
};

inline const QString kCarol = QStringLiteral("carol@parley.test");

// The peer's REQC NEW as the account session hands it on: answered only when
// a file offered to that peer waits for a connection. The connection itself
// goes to a port that refuses it.
inline bool answerConnectOffer(TransferClient &client, const QString &peer, const QString &p2pCookie,
                               const QString &subCmd = QStringLiteral("NEW"))
{
    return client.p2p->createConnectSession({{QStringLiteral("p2pCookie"), p2pCookie},
                                             {QStringLiteral("myID"), client.userID},
                                             {QStringLiteral("buddyID"), peer},
                                             {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                             {QStringLiteral("portNo"), refusedLoopbackPort()},
                                             {QStringLiteral("isSender"), subCmd != QLatin1String("RES")},
                                             {QStringLiteral("frCookie"), subCmd == QLatin1String("FR")
                                                                              ? QStringLiteral("fr-1")
                                                                              : QString()},
                                             {QStringLiteral("subCmd"), subCmd}});
}

} // namespace parley::test
