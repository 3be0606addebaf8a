#pragma once

// A forward HTTP proxy for tests that run the real processes, as the users'
// proxies are: only plain HTTP gets through. It listens on 127.0.0.1 (a port
// the kernel picks) and serves each client connection on a thread of its own
// with blocking sockets, so that the exchanges of one client are passed on
// side by side and may overtake each other. CONNECT is refused (403); a
// request to an absolute "http://host:port/" address is passed on to that
// address and its reply passed back, one request per connection. Every
// request is recorded. It may wait before passing each request on, may
// drop one POST: cut it (read, never passed on, the connection closed without
// a reply), answer it with 502 itself, or pass it on and cut its reply short
// (the address had it), and may refuse every POST whose body is over a size
// with 413 (never passed on), as a proxy that limits requests does.
//
// Every member is thread-safe; the destructor stops the proxy and ends its
// threads.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace parley::test {

class ThreadedHttpProxy
{
public:
    using Clock = std::chrono::steady_clock;

    struct Request {
        Clock::time_point came;     // its whole request was read
        Clock::time_point answered; // its reply was passed back, or its connection cut; unset while in flight
        QByteArray method;
        QByteArray url;    // as in the request line
        QByteArray target; // the "Target" header
        QByteArray ticket; // the "Ticket" header
        QByteArray body;
        // The status passed back to the client; 0 while in flight and when
        // none was (cut, or the address answered nothing).
        int status = 0;
        bool passedOn = false; // sent on to its address
        bool dropped = false;  // the POST chosen to be dropped

        bool isAnswered() const { return answered != Clock::time_point(); }
    };

    enum class Drop {
        Cut,        // read, never passed on, the connection closed without a reply
        BadGateway, // answered "502 Bad Gateway" by the proxy itself
        CutReply,   // passed on; of its reply only the status line comes back, then the end
    };

    ThreadedHttpProxy() = default;
    ~ThreadedHttpProxy();
    ThreadedHttpProxy(const ThreadedHttpProxy &) = delete;
    ThreadedHttpProxy &operator=(const ThreadedHttpProxy &) = delete;

    // Listens on 127.0.0.1 (port 0: the kernel chooses); true once it does
    // (also when it did already).
    bool start();
    // Stops listening, closes every connection and ends the threads; a
    // request waiting out the delay is cut. start() may follow (a new port).
    void stop();
    // The port listened on (0 when stopped).
    quint16 port() const;

    // Each request waits this long before it is passed on (0: none).
    void setDelay(std::chrono::milliseconds delay);
    // A POST whose body is over `bytes` is answered "413 Payload Too Large"
    // by the proxy itself, after the delay, and never passed on (0: no limit).
    void setBodyLimit(qsizetype bytes);
    // Drops the next POST whose body contains `text`.
    void dropNextContaining(const QByteArray &text, Drop how);
    // Drops the `n`th POST that carries a line (a body), counted from this
    // call: 1 is the next one.
    void dropNthLine(int n, Drop how);

    // Every request so far, in the order they were read.
    QList<Request> requests() const;
    // The client connections open now, and the most that were open at once.
    int openConnections() const;
    int mostOpenConnections() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct DropRule {
        bool armed = false;
        QByteArray text; // empty: by count
        int linesLeft = 0;
        Drop how = Drop::Cut;
    };

    void acceptLoop(int listener);
    void serveClient(int client);
    // Serves the one request of a connection (the tunnel's client opens
    // one for each), then closes it.
    void serveRequest(int client);
    // `cutReply`: of the reply only its status line goes back.
    void passOn(int client, qsizetype index, const QByteArray &head, const Request &request, bool cutReply = false);
    void finish(qsizetype index, int status);
    // Waits out the delay; false when the proxy stops meanwhile.
    bool waitDelay();
    // The sockets stop() must wake: registered while a thread uses them.
    void track(int fd);
    void untrack(int fd);

    mutable std::mutex mLock;
    std::condition_variable mStopping;
    bool mStopped = true;
    int mListener = -1;
    quint16 mPort = 0;
    std::thread mAcceptor;
    std::list<Worker> mWorkers;
    std::set<int> mOpenSockets;
    int mOpenClients = 0;
    int mMostOpenClients = 0;
    std::chrono::milliseconds mDelay{0};
    qsizetype mBodyLimit = 0;
    DropRule mDrop;
    QList<Request> mRequests;
    // start() and stop() one at a time.
    std::mutex mLifecycle;
};

} // namespace parley::test
