#pragma once

// A notification-server session connected to a fake server, with a delegate
// that records its calls, for tests of single senders and the keepalive.

#include "FakeServer.h"

#include "Packet/PLEncipherer.h"
#include "Sessions/PLDPSession.h"

#include <gtest/gtest.h>

namespace parley::test {

class RecordingDPDelegate : public PLDPSessionDelegate
{
public:
    void dpSessionServerTimeout(PLDPSession *, const QVariantMap &) override { calls.append("serverTimeout"); }
    void dpSessionErrorCodeReceived(PLDPSession *, const QVariantMap &info) override { errors.append(info); }
    QStringList calls;
    QList<QVariantMap> errors;
};

// Writes its input as it is: a sign-in text goes out plain.
class PlainEncipherer : public PLEncipherer
{
public:
    QString enCryptMessage(const QString &text, const QString &) override { return text; }
};

class SessionOnSinkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The lines the sink has received once there are at least `count`.
    QStringList waitForLines(int count);

    FakeServer mSink;
    RecordingDPDelegate mDelegate;
    PLDPSession *mSession = nullptr;
    PLSessionPtr mHolder;
};

// The same with alice's credentials and the plain encipherer, once the
// session has sent a line (so that it reads) and the sink has forgotten it.
class SignInOnSinkTest : public SessionOnSinkTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    PlainEncipherer mEncipherer;
};

} // namespace parley::test
