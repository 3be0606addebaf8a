#include "ThreadedHttpProxy.h"

#include <QList>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace parley::test {

namespace {

// Bounds that keep a runaway client from filling the test's memory.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

// Loops until every byte is written, retrying on EINTR; a zero or failing send returns false,
// possibly after part was written. MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE
// in the test process.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads more into `buffer`; false at the end of the stream or an error.
bool receiveMore(int fd, QByteArray &buffer)
{
    // One successful recv per call: true as soon as any bytes arrive, however few, so callers loop
    // until they have enough; 0 (peer closed) or an error other than EINTR gives false.
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
        return true;
    }
}

// One message's head (up to its blank line) taken from the front of
// `buffer`; null at the end of the stream before a whole head.
QByteArray takeHead(int fd, QByteArray &buffer)
{
    qsizetype end;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        // The bound is checked before each read, so the buffer may pass kMaxHead by up to one 16
        // KiB chunk before the head is given up.
        if (buffer.size() > kMaxHead || !receiveMore(fd, buffer))
            return {};
    }
    // The head keeps its closing blank line; bytes already read past it stay in buffer as the
    // start of the body. E.g. for "GET / HTTP/1.1\r\n\r\nab", end is 14, the head is 18 bytes and
    // buffer keeps "ab".
    const QByteArray head = buffer.left(end + 4);
    buffer.remove(0, end + 4);
    return head;
}

// The value of a header (by case-insensitive name) in a message head; null when absent.
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    // Split on \n only, so each line may keep a trailing \r, which trimmed() removes; the loop
    // starts at 1 to skip the request or status line.
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // colon > 0 skips lines with nothing before the colon; the first matching line wins when a
        // header repeats.
        if (colon > 0 && lines[i].left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].mid(colon + 1).trimmed();
    }
    // Callers test isNull() on this to treat the header as absent.
    return {};
}

// `length` bytes of body from the front of `buffer` (and the socket); false
// when the stream ends first.
bool takeBody(int fd, QByteArray &buffer, qsizetype length, QByteArray *body)
{
    // Body bytes already buffered after the head count first; the socket is read only while short,
    // and anything beyond `length` stays in buffer.
    while (buffer.size() < length)
        if (!receiveMore(fd, buffer))
            return false;
    *body = buffer.left(length);
    buffer.remove(0, length);
    return true;
}

void answer(int client, const QByteArray &status)
{
    // Answers the proxy gives itself carry no body and Connection: close, as each connection
    // serves one request; a failed send is ignored because the caller closes the socket next.
    sendAll(client, "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// A connected socket to host:port; -1 when none.
int connectTo(const QByteArray &host, const QByteArray &port)
{
    addrinfo hints{};
    // AF_UNSPEC lets getaddrinfo return both IPv4 and IPv6 addresses, tried in the order returned.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        // A socket that fails to connect is closed and fd reset to -1 so the loop tries the next
        // address; if all fail, -1 is returned.
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

} // namespace

// Stopping here joins every thread before the members they use are destroyed.
ThreadedHttpProxy::~ThreadedHttpProxy() { stop(); }

bool ThreadedHttpProxy::start()
{
    // mLifecycle keeps two start() or stop() calls from overlapping; mLock is held only briefly
    // inside.
    const std::lock_guard lifecycle(mLifecycle);
    if (mListener >= 0)
        return true;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from value-initialisation, so the kernel chooses one; getsockname then
    // reads it back into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Any failing step closes the new socket, so a failed start() leaves mListener at -1.
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(listener, 128) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(listener);
        return false;
    }
    // mStopped is cleared before the acceptor starts, so its first accept is not taken for a stop.
    const std::lock_guard lock(mLock);
    mListener = listener;
    mPort = ntohs(address.sin_port);
    mStopped = false;
    // The listener is captured by value, so the acceptor never reads mListener, which stop()
    // resets.
    mAcceptor = std::thread([this, listener] { acceptLoop(listener); });
    return true;
}

void ThreadedHttpProxy::stop()
{
    const std::lock_guard lifecycle(mLifecycle);
    int listener;
    {
        const std::lock_guard lock(mLock);
        if (mListener < 0)
            return;
        // Set under mLock before the shutdowns, so acceptLoop, track and waitDelay all see the
        // stop once they next take the lock.
        mStopped = true;
        listener = mListener;
        // Wakes the threads blocked on their sockets; each closes its own.
        ::shutdown(listener, SHUT_RDWR);
        // Client and upstream sockets alike; shutdown, not close, keeps each descriptor valid for
        // the thread that owns it.
        for (const int fd : mOpenSockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes workers sleeping in waitDelay, which then return false and cut their requests.
    mStopping.notify_all();
    // After the listener's shutdown accept4 fails, the acceptor sees mStopped and returns.
    mAcceptor.join();
    // No worker starts once the acceptor has ended.
    for (Worker &worker : mWorkers)
        worker.thread.join();
    // The listener is closed only after every thread has ended; resetting mListener lets a later
    // start() listen again on a new port.
    const std::lock_guard lock(mLock);
    mWorkers.clear();
    ::close(listener);
    mListener = -1;
    mPort = 0;
}

quint16 ThreadedHttpProxy::port() const
{
    const std::lock_guard lock(mLock);
    return mPort;
}

// Read by waitDelay when each request begins waiting, so a change affects only requests not yet
// waiting.
void ThreadedHttpProxy::setDelay(std::chrono::milliseconds delay)
{
    const std::lock_guard lock(mLock);
    mDelay = delay;
}

// Read once per request, under the same lock as the drop rule, just before the request is
// recorded.
void ThreadedHttpProxy::setBodyLimit(qsizetype bytes)
{
    const std::lock_guard lock(mLock);
    mBodyLimit = bytes;
}

// Replaces any armed rule; each rule selects at most one POST and then disarms.
void ThreadedHttpProxy::dropNextContaining(const QByteArray &text, Drop how)
{
    const std::lock_guard lock(mLock);
    mDrop = {true, text, 0, how};
}

void ThreadedHttpProxy::dropNthLine(int n, Drop how)
{
    const std::lock_guard lock(mLock);
    // n below 1 becomes 1. E.g. dropNthLine(3, ...) sets linesLeft to 3; three POSTs with bodies
    // count it down to 0 and the third is dropped.
    mDrop = {true, {}, std::max(n, 1), how};
}

// A copy, so the caller may read it while workers keep appending and updating records.
QList<ThreadedHttpProxy::Request> ThreadedHttpProxy::requests() const
{
    const std::lock_guard lock(mLock);
    return mRequests;
}

// Rises in acceptLoop and falls only after serveClient has closed the socket.
int ThreadedHttpProxy::openConnections() const
{
    const std::lock_guard lock(mLock);
    return mOpenClients;
}

int ThreadedHttpProxy::mostOpenConnections() const
{
    const std::lock_guard lock(mLock);
    return mMostOpenClients;
}

void ThreadedHttpProxy::acceptLoop(int listener)
{
    for (;;) {
        // accept4 blocks without mLock held, so stop() can take the lock, set mStopped and shut
        // the listener meanwhile.
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const std::lock_guard lock(mLock);
        // Once stopped, a client accepted in the meantime is closed unserved and the loop ends.
        if (mStopped) {
            if (client >= 0)
                ::close(client);
            return;
        }
        if (client < 0)
            continue; // EINTR, or a client that left before it was taken
        // Threads that have ended are joined as new ones come.
        for (auto it = mWorkers.begin(); it != mWorkers.end();) {
            // done is stored only after serveClient returns, so this join waits at most for the
            // thread's exit.
            if (it->done->load()) {
                it->thread.join();
                it = mWorkers.erase(it);
            } else {
                ++it;
            }
        }
        // Registered before its thread starts, so a stop() from here on shuts this client down
        // too.
        mOpenSockets.insert(client);
        // E.g. with two clients open, a third makes mOpenClients 3 and raises mMostOpenClients to
        // 3 if it was lower.
        mMostOpenClients = std::max(mMostOpenClients, ++mOpenClients);
        // Shared by the worker's lambda and its Worker entry, so the flag outlives whichever is
        // destroyed first.
        auto done = std::make_shared<std::atomic<bool>>(false);
        mWorkers.push_back({std::thread([this, client, done] {
                                serveClient(client);
                                done->store(true);
                            }),
                            done});
    }
}

void ThreadedHttpProxy::serveClient(int client)
{
    serveRequest(client);
    // untrack before close, so stop() never shuts down a descriptor number that may already be
    // reused; the count falls only after the close.
    untrack(client);
    ::close(client);
    const std::lock_guard lock(mLock);
    --mOpenClients;
}

void ThreadedHttpProxy::serveRequest(int client)
{
    QByteArray buffer;
    // A client that closes, or sends too long a head, gets no answer and no record.
    const QByteArray head = takeHead(client, buffer);
    if (head.isNull())
        return;
    // value() yields empty arrays for missing parts, so a malformed request line is still recorded
    // and then refused with 403 below.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.url = requestLine.value(1);
    request.target = headerValue(head, "Target");
    request.ticket = headerValue(head, "Ticket");
    bool ok = true;
    const QByteArray lengthText = headerValue(head, "Content-Length");
    // No Content-Length means an empty body; text that does not parse sets ok to false.
    const qsizetype length = lengthText.isNull() ? 0 : lengthText.toLongLong(&ok);
    // A bad, negative or over-kMaxBody length is answered 400 and never recorded.
    if (!ok || length < 0 || length > kMaxBody) {
        answer(client, "400 Bad Request");
        return;
    }
    // A client that closes before its whole body arrives is dropped silently and unrecorded.
    if (!takeBody(client, buffer, length, &request.body))
        return;
    request.came = Clock::now();

    qsizetype index;
    Drop how = Drop::Cut;
    bool tooLarge = false;
    {
        const std::lock_guard lock(mLock);
        // The limit applies only to positive values and only to POST; it is decided now, but the
        // 413 is sent after the delay.
        tooLarge = request.method == "POST" && mBodyLimit > 0 && request.body.size() > mBodyLimit;
        if (mDrop.armed && request.method == "POST") {
            // With empty text the rule counts only POSTs with bodies (the && keeps empty ones from
            // counting) and picks the one that takes linesLeft to 0; otherwise the first POST
            // whose body contains the text.
            const bool chosen = mDrop.text.isEmpty() ? !request.body.isEmpty() && --mDrop.linesLeft == 0
                                                     : request.body.contains(mDrop.text);
            if (chosen) {
                request.dropped = true;
                how = mDrop.how;
                // Disarmed under the lock, so concurrent workers cannot both take the same rule.
                mDrop.armed = false;
            }
        }
        // Records are only appended in this file, so the index stays valid for finish and passOn.
        index = mRequests.size();
        mRequests.append(request);
    }
    // A plain-HTTP proxy: no tunnel of the client's own, only absolute http addresses.
    if (request.method == "CONNECT" || !request.url.startsWith("http://")) {
        answer(client, "403 Forbidden");
        finish(index, 403);
        return;
    }
    // Every request reaching this point waits, dropped or too large ones included; a stop during
    // the wait records 0 and closes without an answer.
    if (!waitDelay()) {
        finish(index, 0);
        return;
    }
    if (tooLarge) {
        answer(client, "413 Payload Too Large");
        finish(index, 413);
        return;
    }
    // A CutReply drop goes on to passOn with cutReply set; Cut sends nothing and records 0.
    if (request.dropped && how != Drop::CutReply) {
        if (how == Drop::BadGateway)
            answer(client, "502 Bad Gateway");
        finish(index, how == Drop::BadGateway ? 502 : 0);
        return;
    }
    passOn(client, index, head, request, request.dropped);
}

void ThreadedHttpProxy::passOn(int client, qsizetype index, const QByteArray &head, const Request &request,
                               bool cutReply)
{
    // "http://host:port/path": the address, and the path the request line keeps.
    const QByteArray &url = request.url;
    const qsizetype pathStart = url.indexOf('/', 7);
    const QByteArray authority = url.mid(7, pathStart < 0 ? -1 : pathStart - 7);
    const QByteArray path = pathStart < 0 ? QByteArray("/") : url.mid(pathStart);
    const qsizetype colon = authority.lastIndexOf(':');
    const QByteArray host = colon < 0 ? authority : authority.left(colon);
    const QByteArray port = colon < 0 ? QByteArray("80") : authority.mid(colon + 1);
    const int upstream = connectTo(host, port);
    // An address that cannot be resolved or reached is answered 502 by the proxy itself, and
    // passedOn stays false.
    if (upstream < 0) {
        answer(client, "502 Bad Gateway");
        finish(index, 502);
        return;
    }
    // Tracked so stop() can wake this thread while it blocks on the upstream.
    track(upstream);
    {
        const std::lock_guard lock(mLock);
        mRequests[index].passedOn = true;
    }
    // The request in origin form, without the hop's own header, as proxies pass it on.
    QByteArray passed = request.method + ' ' + path + " HTTP/1.1\r\n";
    // trimmed() strips each \r and the empty trailing lines are skipped; Proxy-Connection is
    // compared in lower case and left out.
    const QList<QByteArray> lines = head.mid(head.indexOf("\r\n") + 2).split('\n');
    for (const QByteArray &line : lines)
        if (!line.trimmed().isEmpty() && !line.toLower().startsWith("proxy-connection:"))
            passed += line.trimmed() + "\r\n";
    passed += "\r\n" + request.body;
    // Stays 0 when sending fails or no reply head arrives; the client then gets nothing.
    int status = 0;
    QByteArray reply;
    if (sendAll(upstream, passed)) {
        const QByteArray replyHead = takeHead(upstream, reply);
        if (!replyHead.isNull()) {
            // The second space-separated field of the status line; toInt() gives 0 when it does
            // not parse.
            status = replyHead.split(' ').value(1).toInt();
            const QByteArray lengthText = headerValue(replyHead, "Content-Length");
            QByteArray replyBody;
            if (lengthText.isNull()) {
                // No length: the body runs to the end of the connection.
                while (receiveMore(upstream, reply)) {
                }
                // What followed the head plus everything until the upstream closed.
                replyBody = reply;
            } else if (!takeBody(upstream, reply, lengthText.toLongLong(), &replyBody)) {
                replyBody = reply; // cut short: what came is passed on
            }
            // Cut short on the way back (the address had the request): the
            // client sees the status line, then the end of the connection.
            if (cutReply)
                sendAll(client, replyHead.left(replyHead.indexOf("\r\n") + 2));
            else
                sendAll(client, replyHead + replyBody);
        }
    }
    // untrack before close, as in serveClient.
    untrack(upstream);
    ::close(upstream);
    // A cut reply still records the upstream's status, since its status line reached the client.
    finish(index, status);
}

void ThreadedHttpProxy::finish(qsizetype index, int status)
{
    const std::lock_guard lock(mLock);
    // A non-default answered marks the record done for isAnswered(); status 0 records a cut or a
    // reply that never came.
    mRequests[index].status = status;
    mRequests[index].answered = Clock::now();
}

bool ThreadedHttpProxy::waitDelay()
{
    std::unique_lock lock(mLock);
    // wait_for with a predicate returns true when mStopped became true, so this is false on a
    // stop, also one before the call; a zero delay returns true at once.
    return !mStopping.wait_for(lock, mDelay, [this] { return mStopped; });
}

void ThreadedHttpProxy::track(int fd)
{
    const std::lock_guard lock(mLock);
    mOpenSockets.insert(fd);
    // A stop() before this registration missed the socket in its shutdown loop, so it is shut down
    // here and the caller's next send or read fails at once.
    if (mStopped)
        ::shutdown(fd, SHUT_RDWR);
}

void ThreadedHttpProxy::untrack(int fd)
{
    const std::lock_guard lock(mLock);
    mOpenSockets.erase(fd);
}

} // namespace parley::test
