#pragma once

// Alice and bob, two clients in one process linked as the servers would link
// them, with the local service's relay at hand and every transfer
// notification recorded: the fixture of the tests that move files between
// them.

#include "FileRelayServer.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferClient.h"

#include <QDir>
#include <gtest/gtest.h>

namespace parley::test {

class TransferPairTest : public ::testing::Test
{
public:
    // The room the offers are made in.
    inline static const QString kRoom = QStringLiteral("room-1");

protected:
    void SetUp() override
    {
        ASSERT_TRUE(relay.listen(0, nullptr));
        alice.linkTo(bob, &relay);
        bob.linkTo(alice, &relay);
    }

    // Alice offers the files to bob in the room; answers the file cookies bob received.
    QStringList offer(const QStringList &paths)
    {
        namespace nn = notifications;
        const int before = events.count(nn::kFileDownloadRequestReceived);
        EXPECT_TRUE(alice.files->uploadFiles(paths, bob.userID, kRoom));
        EXPECT_TRUE(waitUntil([&] { return events.count(nn::kFileDownloadRequestReceived) > before; }));
        QStringList cookies;
        for (const QVariant &cookie : events.userInfos.constLast().value(QLatin1String(nn::kKeyFileCookies)).toList())
            cookies.append(cookie.toString());
        return cookies;
    }

    // No direct connection comes up: the relay carries the file.
    void useRelay()
    {
        alice.advertiseRefusedPort();
        bob.advertiseRefusedPort();
        bob.files->setTickInterval(10);
        bob.files->setRelayDelayTicks(10);
    }

    // Where bob's copy of the file goes.
    QString downloaded(const QString &name) const { return QDir(bob.files->downloadPath()).filePath(name); }

    // The user info of the first notice `name` for the cookie (empty: none).
    QVariantMap infoOf(const char *name, const QString &cookie) const
    {
        for (qsizetype i = 0; i < events.events.size(); ++i)
            if (events.events[i].first == QLatin1String(name) && events.events[i].second == cookie)
                return events.userInfos[i];
        return {};
    }

    localservice::FileRelayServer relay;
    TransferClient alice{QStringLiteral("alice@parley.test")};
    TransferClient bob{QStringLiteral("bob@parley.test")};
    TransferEvents events;
};

} // namespace parley::test
