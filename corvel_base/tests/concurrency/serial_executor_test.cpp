#include "corvel_base/concurrency/serial_executor.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QCoroTask>
#include <QThread>

#include <atomic>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvel::base {
namespace {

TEST(SerialExecutor, KeepsEachSubmittersOrderAndNeverOverlaps) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    std::vector<std::pair<int, int>> ran;  // (submitter, sequence); written only by jobs
    std::atomic<int> running = 0;
    std::atomic<int> overlaps = 0;
    std::vector<QFuture<void>> futures(kThreads * kPerThread);
    {
        SerialExecutor executor;
        std::vector<std::unique_ptr<QThread>> submitters;
        for (int t = 0; t < kThreads; ++t) {
            submitters.emplace_back(QThread::create([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    futures[t * kPerThread + i] = executor.submit([&, t, i] {
                        if (running.fetch_add(1) != 0) {
                            ++overlaps;
                        }
                        ran.emplace_back(t, i);
                        QThread::yieldCurrentThread();
                        running.fetch_sub(1);
                    });
                }
            }));
            submitters.back()->start();
        }
        for (auto& s : submitters) {
            s->wait();
        }
    }  // drains: every job submitted above has run once the executor is gone
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kPerThread));
    std::vector<int> next(kThreads, 0);
    for (const auto& [t, i] : ran) {
        ASSERT_EQ(i, next[t]) << "submitter " << t;
        ++next[t];
    }
    for (const auto& f : futures) {
        EXPECT_TRUE(f.isFinished());
    }
}

TEST(SerialExecutor, GlobalSubmissionOrderFromOneThread) {
    std::vector<int> ran;
    {
        SerialExecutor executor;
        for (int i = 0; i < 1000; ++i) {
            executor.submit([&ran, i] { ran.push_back(i); });
        }
    }
    std::vector<int> expected(1000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
}

TEST(SerialExecutor, ResultsAndExceptionsReachTheFuture) {
    SerialExecutor executor;
    QFuture<int> answer = executor.submit([] { return 42; });
    QFuture<QString> failing =
        executor.submit([]() -> QString { throw std::runtime_error("boom"); });
    QFuture<void> failingVoid = executor.submit([] { throw std::logic_error("void boom"); });
    // A move-only job and result type work too.
    auto owned = std::make_unique<int>(7);
    QFuture<int> moveOnly = executor.submit([p = std::move(owned)] { return *p; });
    const Qt::HANDLE workerThread =
        executor.submit([] { return QThread::currentThreadId(); }).result();

    EXPECT_EQ(answer.result(), 42);
    EXPECT_EQ(moveOnly.result(), 7);
    try {
        (void)failing.result();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_THROW(failingVoid.waitForFinished(), std::logic_error);
    // The worker survived both exceptions and is still the same thread.
    EXPECT_EQ(executor.submit([] { return QThread::currentThreadId(); }).result(), workerThread);
    EXPECT_NE(workerThread, QThread::currentThreadId());
}

TEST(SerialExecutor, DrainsAcceptedJobsAndRefusesThoseSubmittedDuringShutdown) {
    std::optional<QFuture<int>> refused;
    int accepted = 0;
    std::atomic<int> acceptedRan = 0;
    {
        SerialExecutor executor;
        executor.submit([&] {
            // Keep submitting from the worker until the destructor has begun:
            // accepted jobs cannot have run yet (this job holds the worker), so
            // the first already-finished future is the refused one.
            for (;;) {
                QFuture<int> f = executor.submit([&] { return ++acceptedRan; });
                if (f.isFinished()) {
                    refused = f;
                    return;
                }
                ++accepted;
                QThread::yieldCurrentThread();
            }
        });
    }
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->isCanceled());
    EXPECT_THROW((void)refused->result(), SerialExecutorStopped);
    EXPECT_EQ(acceptedRan.load(), accepted);
}

QCoro::Task<int> addOnExecutor(SerialExecutor& executor, int a, int b) {
    const int sum = co_await executor.submit([a, b] { return a + b; });
    co_await qCoro(executor.submit([] {})).waitForFinished();
    co_return sum * 10;
}

QCoro::Task<QString> catchFromExecutor(SerialExecutor& executor) {
    try {
        co_await executor.submit([] { throw std::runtime_error("inside"); });
    } catch (const std::runtime_error& e) {
        co_return QString::fromLatin1(e.what());
    }
    co_return QString();
}

TEST(SerialExecutor, CoroutinesAwaitJobs) {
    SerialExecutor executor;
    EXPECT_EQ(QCoro::waitFor(addOnExecutor(executor, 2, 3)), 50);
    EXPECT_EQ(QCoro::waitFor(catchFromExecutor(executor)), QStringLiteral("inside"));
}

}  // namespace
}  // namespace corvel::base
