#include "corvel_base/crypto/secure_random.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corvel::base {
namespace {

TEST(SecureRandom, SizesAndDistinctOutputs) {
    EXPECT_TRUE(secureRandomBytes(0).isEmpty());
    EXPECT_EQ(secureRandomBytes(1).size(), 1);
    EXPECT_THROW(secureRandomBytes(-1), std::invalid_argument);

    // 32 random bytes repeat or come out all zero with probability ~2^-256.
    const QByteArray a = secureRandomBytes(32);
    const QByteArray b = secureRandomBytes(32);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_NE(a, QByteArray(32, '\0'));
}

TEST(SecureRandom, FillWritesTheWholeSpanAndNothingBeyond) {
    // Sentinels around the span catch an overrun. The buffer starts zeroed, so
    // a fill that stops short leaves the span's last 16 bytes zero, which real
    // random output does with probability 2^-128.
    std::array<std::uint8_t, 66> buffer{};
    buffer.front() = 0x5a;
    buffer.back() = 0xa5;
    fillSecureRandom(std::span(buffer).subspan(1, 64));
    EXPECT_EQ(buffer.front(), 0x5a);
    EXPECT_EQ(buffer.back(), 0xa5);
    EXPECT_FALSE(
        std::all_of(buffer.begin() + 49, buffer.begin() + 65, [](auto v) { return v == 0; }));
    fillSecureRandom(std::span<std::byte>());
}

TEST(SecureRandom, ThreadsGetIndependentBytes) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    std::vector<std::vector<QByteArray>> results(kThreads);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&results, t] {
            for (int i = 0; i < kPerThread; ++i) {
                results[t].push_back(secureRandomBytes(16));
            }
        }));
        threads.back()->start();
    }
    QSet<QByteArray> seen;
    for (int t = 0; t < kThreads; ++t) {
        threads[t]->wait();
        for (const auto& r : results[t]) {
            seen.insert(r);
        }
    }
    EXPECT_EQ(seen.size(), kThreads * kPerThread);
}

}  // namespace
}  // namespace corvel::base
