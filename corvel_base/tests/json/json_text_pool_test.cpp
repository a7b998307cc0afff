#include "corvel_base/json/json_text_pool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvel::base {
namespace {

// A text the pool keeps comes back equal but in the pool's storage, the same storage each time.
TEST(JsonTextPoolTest, KeepsOneCopyOfEachShortText) {
    JsonTextPool pool(1024);
    const struct {
        const char* name;
        QString text;
        bool kept;
    } cases[] = {
        {"ASCII key", QStringLiteral("checkIn"), true},
        {"non-ASCII", QString::fromUtf16(u"Zo\u00eb \U0001F3E1"), true},
        {"longest kept", QString(JsonTextPool::kLongest, QChar(u'k')), true},
        {"one unit too long", QString(JsonTextPool::kLongest + 1, QChar(u'l')), false},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        // A fresh copy each time, so that storage shared with the case cannot pass for the pool's.
        const QString first = pool.intern(QString(c.text.constData(), c.text.size()));
        const QString given(c.text.constData(), c.text.size());
        const QString second = pool.intern(given);
        EXPECT_EQ(first, c.text) << c.name;
        EXPECT_EQ(second, c.text) << c.name;
        if (c.kept) {
            EXPECT_EQ(first.constData(), second.constData()) << c.name;
            EXPECT_NE(second.constData(), given.constData()) << c.name;
            EXPECT_EQ(second.constData()[second.size()], QChar(0)) << c.name;
        } else {
            EXPECT_EQ(second.constData(), given.constData()) << c.name;
        }
    }
}

// Distinct texts without end cost a bounded amount: once full, the pool hands back what it is
// given, and still finds what it kept.
TEST(JsonTextPoolTest, StopsKeepingAtItsBound) {
    JsonTextPool pool(98);
    auto text = [](int i) { return QStringLiteral("key-%1").arg(i, 5, 10, QChar(u'0')); };
    const QString early = pool.intern(text(0));
    for (int i = 1; i < 10; ++i) {  // 10 texts of 9 units: 90 of the 98
        EXPECT_NE(pool.intern(text(i)).constData(), text(i).constData()) << i;
    }
    const QString refused = text(10);
    EXPECT_EQ(pool.intern(refused).constData(), refused.constData());
    // What still fits is kept.
    const QString shortText = QStringLiteral("abcdefgh");
    EXPECT_NE(pool.intern(shortText).constData(), shortText.constData());
    const QString overBound = QStringLiteral("b");
    EXPECT_EQ(pool.intern(overBound).constData(), overBound.constData());
    EXPECT_EQ(pool.intern(text(0)).constData(), early.constData());
}

TEST(JsonTextPoolTest, AgreesAcrossThreads) {
    JsonTextPool pool(64 * 1024);
    constexpr int kThreads = 4;
    std::vector<std::vector<const QChar*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &seen, t] {
            for (int i = 0; i < 200; ++i) {
                const QString text = pool.intern(QStringLiteral("thread-key-%1").arg(i));
                EXPECT_EQ(text, QStringLiteral("thread-key-%1").arg(i));
                seen[t].push_back(text.constData());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
    }
}

}  // namespace
}  // namespace corvel::base
