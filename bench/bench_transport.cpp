// The transport's hot paths: bytes through an AsyncSocket pair over loopback
// (read-any reads, 4096-byte write chunks), and lines through a session's
// receive loop (framing, decoding, dispatch).

#include "Net/AsyncSocket.h"
#include "Packet/PLRecvPacket.h"
#include "Sessions/PLSession.h"

#include "BenchRun.h"
#include "BenchThreadWarnings.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace parley;

namespace {

// Upper bound in milliseconds for each spin wait below: 30 s before a connection, or the bytes of
// one block, count as lost.
constexpr int kSpinTimeoutMs = 30000;

// Delegate for both ends of the loopback pair: it counts connects, keeps the accepted socket alive
// and tallies the bytes read.
class Sink : public AsyncSocketDelegate
{
public:
    void onSocketDidAcceptNewSocket(AsyncSocket *, AsyncSocket *socket) override { accepted.reset(socket); }
    void onSocketDidConnectToHost(AsyncSocket *, const QString &, quint16) override { ++connected; }
    void onSocketDidReadData(AsyncSocket *socket, const QByteArray &data, long) override
    {
        received += data.size();
        // Asks for the next read as soon as one arrives, so later bytes keep landing in this
        // tally.
        socket->readDataWithTimeout(-1, 0);
    }
    std::unique_ptr<AsyncSocket> accepted;
    int connected = 0;
    qint64 received = 0;
};

void BM_LoopbackThroughput(benchmark::State &state)
{
    Sink server, client;
    AsyncSocket listener(&server);
    listener.acceptOnInterface(QStringLiteral("localhost"), 0);
    AsyncSocket sender(&client);
    // Port 0 above lets the system choose; localPort4 gives the port the listener actually bound.
    sender.connectToHost(QStringLiteral("127.0.0.1"), listener.localPort4(), 5);
    if (!parley::bench::spin([&] { return server.accepted && server.connected && client.connected; }, kSpinTimeoutMs)) {
        state.SkipWithError("no connection");
        return;
    }
    // Only the first read is requested here; each later one is requested by onSocketDidReadData.
    server.accepted->readDataWithTimeout(-1, 0);
    const QByteArray block(qsizetype(state.range(0)), 'x');
    for (auto _ : state) {
        // The tally the server must reach for this block; with the 64 KiB argument and nothing
        // read yet, the target is 65536.
        const qint64 target = server.received + block.size();
        sender.writeData(block, -1, 0);
        if (!parley::bench::spin([&] { return server.received >= target; }, kSpinTimeoutMs))
            return state.SkipWithError("bytes lost");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * block.size());
}
BENCHMARK(BM_LoopbackThroughput)->Arg(64 * 1024)->Arg(1024 * 1024)->UseRealTime();

class CountingSession : public PLSession
{
public:
    CountingSession()
    {
        // Every PING line that reaches dispatch adds one to handled.
        registerProcessMethod(QStringLiteral("PING"), [this](PLRecvPacket &) { ++handled; });
    }
    qint64 handled = 0;
};

void BM_SessionReceiveLoop(benchmark::State &state)
{
    // A thousand lines, "PING 0\r\n" through "PING 999\r\n", in one buffer.
    QByteArray chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += "PING " + QByteArray::number(i) + "\r\n";
    CountingSession session;
    for (auto _ : state) {
        // A long chunk is handled a slice at a time, the later ones from the
        // event loop.
        const qint64 target = session.handled + 1000;
        session.dataReceived(chunk);
        // Also stops when no frames wait, so a dropped line ends the wait instead of spinning
        // forever; the count check below reports it.
        while (session.handled < target && session.hasFramesWaiting())
            QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(session.handled);
    if (session.handled != 1000 * qint64(state.iterations()))
        state.SkipWithError("lines lost");
}
BENCHMARK(BM_SessionReceiveLoop);

} // namespace

int main(int argc, char **argv)
{
    parley::bench::failOnQtThreadWarnings();
    // The benchmarks pump this application's event loop, so it lives for the whole run.
    QCoreApplication app(argc, argv);
    return parley::bench::runBenchmarks(argc, argv);
}
