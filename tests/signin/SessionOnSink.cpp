/*
 * Connects a notification-server session over loopback to the sink's port and waits until both
 * ends see the connection; the sign-in variant then installs the plain encipherer and alice's
 * credentials and spends one line.
 */
#include "SessionOnSink.h"

#include "TestSupport.h"

namespace parley::test {

void SessionOnSinkTest::SetUp()
{
    mSession = new PLDPSession(QStringLiteral("127.0.0.1"), mSink.port());
    // `mHolder` owns the session; `mSession` is a plain pointer into it, valid until TearDown
    // resets the holder.
    mHolder.reset(mSession);
    mSession->setDelegate(&mDelegate);
    // Without credentials the connect starts no sign-in: the sink hears nothing.
    ASSERT_TRUE(mSession->connect());
    ASSERT_TRUE(waitUntil([&] { return mSession->isConnected() && mSink.hasClient(); }));
}

void SessionOnSinkTest::TearDown()
{
    mSession->setDelegate(nullptr);
    mHolder.reset();
}

QStringList SessionOnSinkTest::waitForLines(int count)
{
    // The wait's result is ignored: on timeout the lines so far come back and the caller's
    // comparison shows the shortfall.
    waitUntil([&] { return mSink.lines().size() >= count; });
    return mSink.lines();
}

void SignInOnSinkTest::SetUp()
{
    SessionOnSinkTest::SetUp();
    PLEncipherer::setShared(&mEncipherer);
    mSession->setUserID(QStringLiteral("alice@parley.test"), QStringLiteral("pw"), false);
    mSession->sendPacketString(QStringLiteral("HELLO\r\n"));
    ASSERT_EQ(waitForLines(1), QStringList({"HELLO"}));
    mSink.clear();
}

void SignInOnSinkTest::TearDown()
{
    // Clears the shared encipherer before the base teardown and before the member it points to is
    // destroyed.
    PLEncipherer::setShared(nullptr);
    SessionOnSinkTest::TearDown();
}

} // namespace parley::test
