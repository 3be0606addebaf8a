#pragma once

// The program's workers for web requests: the account's web queries, the
// profile download and the chat-log upload. The HTTP layer blocks its caller
// until the reply, so each request runs on a worker thread and its result is
// handed back to the thread that made the workers (the main thread).
//
// The program owns one (made at its start, ended with it) and it is the
// current one while it lives. A request's result is wanted only while its
// context wants it: abandoning a context's requests (a sign-out) or ending the
// workers (quitting) aborts the HTTP requests in flight, drops the requests
// not yet started and hands no result on, so nothing waits for a reply that
// nobody reads.

#include <QString>

#include <functional>
#include <memory>

class QNetworkReply;
class QObject;
class QThreadPool;

namespace parley {

class PLWebWorkers
{
public:
    // Becomes the current workers (the one it replaces comes back when it ends).
    explicit PLWebWorkers(int maxThreads = kMaxThreads);
    // Abandons every request and waits for the workers, at most kEndWaitMs:
    // an aborted request ends at once, so the wait is short.
    ~PLWebWorkers();
    PLWebWorkers(const PLWebWorkers &) = delete;
    PLWebWorkers &operator=(const PLWebWorkers &) = delete;

    // A request may block for the HTTP layer's time-out, so requests have
    // threads of their own rather than the shared pool's.
    static constexpr int kMaxThreads = 8;
    static constexpr int kEndWaitMs = 1000;

    // The current workers, or null.
    static PLWebWorkers *current();

    // Runs `request` on a worker of the current workers and hands its result
    // to `done` on the workers' thread, unless the context (an object of that
    // thread) is gone or its requests were abandoned. Without workers the
    // request is dropped (and logged).
    static void run(QObject *context, std::function<QString()> request,
                    std::function<void(const QString &)> done);
    // The current workers abandon the requests of that context.
    static void abandonRequestsOf(const QObject *context);

    void start(QObject *context, std::function<QString()> request, std::function<void(const QString &)> done);
    void abandon(const QObject *context);
    void abandonAll();
    // Requests started and not yet released by their worker.
    int liveRequests() const;

    struct Job;
    struct State;

    // Kept by the HTTP layer while a worker waits for a reply (and ended
    // before the reply is deleted): abandoning the worker's request aborts
    // the reply. Outside a worker it does nothing.
    class ReplyWatch
    {
    public:
        explicit ReplyWatch(QNetworkReply *reply);
        ~ReplyWatch();
        ReplyWatch(const ReplyWatch &) = delete;
        ReplyWatch &operator=(const ReplyWatch &) = delete;
        // The worker's request was abandoned (its reply aborted for that).
        bool abandoned() const;

    private:
        Job *mJob = nullptr;
    };

private:
    std::shared_ptr<State> mState;
    QThreadPool *mPool;
    PLWebWorkers *mPrevious;
};

} // namespace parley
