#include "corvel_base/concurrency/cancellation_token.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corvel::base {
namespace {

TEST(CancellationToken, CopiesShareOneFlag) {
    CancellationSource source;
    const CancellationToken token = source.token();
    const CancellationToken copy = token;
    const CancellationSource sourceCopy = source;
    EXPECT_FALSE(token.isCancelled());
    sourceCopy.token();
    CancellationSource(sourceCopy).cancel();
    EXPECT_TRUE(source.isCancelled());
    EXPECT_TRUE(token.isCancelled());
    EXPECT_TRUE(copy.isCancelled());

    // Independent sources do not affect each other; a default token never cancels.
    CancellationSource other;
    EXPECT_FALSE(other.token().isCancelled());
    EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(CancellationToken, CallbacksRunOnceAndImmediatelyWhenLate) {
    CancellationSource source;
    int early = 0;
    int removed = 0;
    auto earlyRegistration = source.token().onCancelled([&] { ++early; });
    {
        auto gone = source.token().onCancelled([&] { ++removed; });
    }
    source.cancel();
    source.cancel();
    EXPECT_EQ(early, 1);
    EXPECT_EQ(removed, 0);

    int late = 0;
    auto lateRegistration = source.token().onCancelled([&] { ++late; });
    EXPECT_EQ(late, 1);  // ran inside onCancelled
    source.cancel();
    EXPECT_EQ(late, 1);

    int never = 0;
    auto neverRegistration = CancellationToken().onCancelled([&] { ++never; });
    EXPECT_EQ(never, 0);
    EXPECT_THROW((void)source.token().onCancelled({}), std::invalid_argument);
}

TEST(CancellationToken, ConcurrentCancelAndRegisterRunEachCallbackExactlyOnce) {
    for (int round = 0; round < 50; ++round) {
        CancellationSource source;
        std::atomic<int> calls = 0;
        std::vector<CancellationRegistration> registrations(8);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                registrations[t * 2] = source.token().onCancelled([&] { ++calls; });
                source.cancel();
                registrations[t * 2 + 1] = source.token().onCancelled([&] { ++calls; });
            }));
        }
        for (auto& thread : threads) {
            thread->start();
        }
        for (auto& thread : threads) {
            thread->wait();
        }
        ASSERT_EQ(calls.load(), 8) << "round " << round;
    }
}

}  // namespace
}  // namespace corvel::base
