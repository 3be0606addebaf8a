#pragma once

// One-shot work off the UI thread, in one shape. run() starts `work` on a
// thread of its own and hands what it returns to `deliver` on `context`'s
// thread, through a queued call. A context destroyed before then gets
// nothing: the result is dropped, and nothing calls into it.
//
// No job outlives the program. When the application object goes (its event
// loop is over by then, so no result is delivered any more), every job still
// running is waited for, up to kExitWait for all of them together: a file
// being written is finished. A job still running after that is abandoned,
// with its result dropped, and the log says so (a proxy lookup stuck in the
// network must not hold the program's end).
//
// An owner that must not end while its job runs (it removes what the job
// writes, or the job reads what it owns) keeps the returned handle and waits
// for it in its destructor; a dropped handle leaves the job to the rule
// above. Start jobs from a thread with an event loop, normally the context's.
//
// Long-lived workers (a queue of writes with a flush, a pool) keep their own
// threads: each says its flush and join order where it starts.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace parley {

class BackgroundJob
{
public:
    static constexpr std::chrono::milliseconds kExitWait{10000};

    // No job: wait() returns at once.
    BackgroundJob() = default;

    // Runs `work()` on a new thread; `deliver(result)` (or `deliver()` when
    // the work returns nothing) runs on `context`'s thread unless the context
    // is gone by then. A null context: the result is dropped.
    template <typename Work, typename Deliver>
    static BackgroundJob run(QObject *context, Work work, Deliver deliver);

    // Blocks until the work has ended (its result still reaches the context
    // queued); at once for no job.
    void wait() const;
    bool isFinished() const;

    // The jobs of the whole program whose threads have not ended.
    static int running();
    // Waits up to `bound` for every running job; answers how many still run
    // after it. The program's end calls it with kExitWait.
    static int waitForAll(std::chrono::milliseconds bound);

private:
    struct State;
    explicit BackgroundJob(std::shared_ptr<State> state) : mState(std::move(state)) {}
    static std::shared_ptr<State> start(QObject *context, std::function<void()> work, std::function<void()> deliver);

    std::shared_ptr<State> mState;
};

template <typename Work, typename Deliver>
BackgroundJob BackgroundJob::run(QObject *context, Work work, Deliver deliver)
{
    using Result = std::invoke_result_t<Work &>;
    if constexpr (std::is_void_v<Result>) {
        return BackgroundJob(start(context, std::move(work), std::move(deliver)));
    } else {
        // Written by the job's thread before it ends, read on the context's
        // thread after: the queued call orders the two.
        auto result = std::make_shared<std::optional<Result>>();
        return BackgroundJob(start(
            context, [result, work = std::move(work)]() mutable { result->emplace(work()); },
            [result, deliver = std::move(deliver)]() mutable {
                if (result->has_value())
                    deliver(std::move(**result));
            }));
    }
}

} // namespace parley
