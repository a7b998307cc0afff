#include "corvel_base/json/json_text_pool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvel::base {
namespace {

// A text the pool keeps comes back equal but in the pool's storage, the same storage each time.
TEST(JsonTextPoolTest, KeepsOneCopyOfEachShortText) {
    const struct {
        const char* name;
        QString text;
        bool kept;
    } cases[] = {
        {"ASCII key", QStringLiteral("checkIn-pool-test"), true},
        {"non-ASCII", QString::fromUtf16(u"Zo\u00eb \U0001F3E1 pool"), true},
        {"longest kept", QString(JsonTextPool::kLongest, QChar(u'k')), true},
        {"one unit too long", QString(JsonTextPool::kLongest + 1, QChar(u'l')), false},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        // A fresh copy each time, so that storage shared with the case cannot pass for the pool's.
        const QString first = JsonTextPool::intern(QString(c.text.constData(), c.text.size()));
        const QString given(c.text.constData(), c.text.size());
        const QString second = JsonTextPool::intern(given);
        EXPECT_EQ(first, c.text) << c.name;
        EXPECT_EQ(second, c.text) << c.name;
        if (c.kept) {
            EXPECT_EQ(first.constData(), second.constData()) << c.name;
            EXPECT_NE(second.constData(), given.constData()) << c.name;
        } else {
            EXPECT_EQ(second.constData(), given.constData()) << c.name;
        }
    }
}

TEST(JsonTextPoolTest, AgreesAcrossThreads) {
    constexpr int kThreads = 4;
    std::vector<std::vector<const QChar*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 200; ++i) {
                const QString text = JsonTextPool::intern(QStringLiteral("thread-key-%1").arg(i));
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

// Distinct texts without end cost a bounded amount: once full, the pool hands back what it is
// given, and still finds what it kept.
TEST(JsonTextPoolTest, StopsKeepingAtItsBound) {
    const QString early = JsonTextPool::intern(QStringLiteral("kept-before-the-bound"));
    qsizetype given = 0;
    for (int i = 0; given == 0; ++i) {
        ASSERT_LT(i, 2 * JsonTextPool::kMostUnits / JsonTextPool::kLongest) << "never full";
        const QString text = QString(JsonTextPool::kLongest - 8, QChar(u'x')) +
                             QString::number(i).rightJustified(8, QChar(u'0'));
        const QString result = JsonTextPool::intern(text);
        EXPECT_EQ(result, text);
        if (result.constData() == text.constData()) {
            given = i;
        }
    }
    const QString last = QString(JsonTextPool::kLongest - 8, QChar(u'x')) +
                         QString::number(given + 1).rightJustified(8, QChar(u'0'));
    EXPECT_EQ(JsonTextPool::intern(last).constData(), last.constData());
    const QString again = QString::fromLatin1("kept-before-the-bound");
    EXPECT_EQ(JsonTextPool::intern(again).constData(), early.constData());
}

}  // namespace
}  // namespace corvel::base
