// The file relay once it has joined a pair: bytes both ways, in order and
// whole, those sent with the first line included, the end of one side
// ending both after what it sent has arrived, and short lines passed on
// without waiting for acknowledgements.

#include "FileRelayServer.h"
#include "LoopbackTcp.h"
#include "RawPeer.h"
#include "RelaySplice.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using localservice::FileRelayServer;
using parley::test::RawPeer;

namespace {

QByteArray pattern(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

struct JoinedPair
{
    FileRelayServer relay;
    std::unique_ptr<RawPeer> down; // sent FRIN
    std::unique_ptr<RawPeer> up;   // sent ATHC

    // Joins the pair, each side sending bytes behind its first line; answers
    // whether each side got the other's.
    bool join()
    {
        if (!relay.listen(0, nullptr))
            return false;
        const QByteArray cookie = relay.issueCookie().toUtf8();
        down = std::make_unique<RawPeer>(relay.port());
        down->send("FRIN 1 up@parley.test " + cookie + "\r\nfrom down first");
        up = std::make_unique<RawPeer>(relay.port());
        up->send("ATHC 1 up@parley.test down@parley.test K1 " + cookie + " 6004 0\r\nfrom up first");
        return down->readLine() == "ATHC 1 up@parley.test down@parley.test K1 " + cookie + " 6004 0"
               && down->readBytes(13) == "from up first" && up->readBytes(15) == "from down first";
    }
};

} // namespace

TEST(FileRelay, PassesBytesBothWaysWholeAndInOrder)
{
    JoinedPair pair;
    ASSERT_TRUE(pair.join());
    EXPECT_EQ(pair.relay.joinedPairs(), 1);
    // More than the kernel's buffers hold at once, both ways at the same time.
    const QByteArray upward = pattern(3 * 1024 * 1024 + 7, 1);
    const QByteArray downward = pattern(5 * 1024 * 1024 + 3, 2);
    pair.up->send(downward);
    pair.down->send(upward);
    EXPECT_EQ(pair.down->readBytes(downward.size()), downward);
    EXPECT_EQ(pair.up->readBytes(upward.size()), upward);
}

TEST(FileRelay, OneSideEndingEndsBothAfterItsBytesArrive)
{
    for (const bool upLeaves : {true, false}) {
        SCOPED_TRACE(upLeaves ? "the uploader leaves" : "the downloader leaves");
        JoinedPair pair;
        ASSERT_TRUE(pair.join());
        RawPeer &leaving = upLeaves ? *pair.up : *pair.down;
        RawPeer &staying = upLeaves ? *pair.down : *pair.up;
        const QByteArray last = pattern(2 * 1024 * 1024, 3);
        leaving.send(last);
        leaving.close();
        EXPECT_EQ(staying.readBytes(last.size()), last);
        EXPECT_TRUE(staying.waitForClose());
    }
}

namespace {

// A loopback TCP connection: {accepted end, connecting end}; the accepted
// end does not block, as the relay's connections do not.
std::pair<int, int> tcpPair()
{
    sockaddr_in address;
    const int listener = listenOnLoopback(address);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    ::close(listener);
    return {accepted, client};
}

int noDelay(int fd)
{
    int on = -1;
    socklen_t length = sizeof on;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 ? on : -1;
}

} // namespace

// The handshake's lines go one behind another (ATHC 100, then FILE ACCEPT);
// held for the receiver's delayed ACK, the second stalled every relayed
// transfer by 40 ms.
TEST(FileRelay, JoinedConnectionsPassShortLinesAtOnce)
{
    const auto [a, peerA] = tcpPair();
    const auto [b, peerB] = tcpPair();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(noDelay(a), 0);
    ASSERT_EQ(noDelay(b), 0);
    auto *splice = new localservice::RelaySplice(a, b, {}, {});
    EXPECT_NE(noDelay(a), 0);
    EXPECT_NE(noDelay(b), 0);
    delete splice;
    ::close(peerA);
    ::close(peerB);
}
