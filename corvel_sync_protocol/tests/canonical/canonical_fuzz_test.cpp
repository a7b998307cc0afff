#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

namespace corvel::sync {
namespace {

QList<QByteArray> seedInputs() {
    QFile file(QStringLiteral(CORVEL_TEST_DATA_DIR "/canonical/python_cases.expected"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> seeds = file.readAll().split('\n');
    seeds.removeAll(QByteArray());
    seeds.append(QByteArray(32, '[') + "\"x\"" + QByteArray(32, ']'));
    seeds.append(R"({"a":{"b":{"c":["\"\\",null,true,{}]}},"z":"\u001f"})");
    return seeds;
}

// Random edits of canonical inputs: the reader must refuse or accept each one
// without crashing, and what it accepts must be exactly canonical.
TEST(CanonicalJsonFuzz, MutatedInputsNeverCrashAndAcceptedOnesRoundTrip) {
    const QList<QByteArray> seeds = seedInputs();
    ASSERT_FALSE(seeds.isEmpty());
    static constexpr char kInteresting[] = "\"\\[]{}:, u0123456789abcdefABCDEFnulltrue-/\x7f";
    std::mt19937 random(20240611);
    auto below = [&](qsizetype n) {
        return static_cast<qsizetype>(
            std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n - 1, 0))(random));
    };
    int accepted = 0;
    for (int round = 0; round < 60000; ++round) {
        QByteArray input = seeds[below(seeds.size())];
        const int edits = 1 + static_cast<int>(below(4));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = below(input.size() + 1);
            switch (below(5)) {
                case 0:  // replace with any byte
                    if (!input.isEmpty()) {
                        input[std::min(at, input.size() - 1)] = static_cast<char>(below(256));
                    }
                    break;
                case 1:  // insert a byte that matters to JSON
                    input.insert(at, kInteresting[below(sizeof kInteresting - 1)]);
                    break;
                case 2:  // delete a run
                    input.remove(at, 1 + below(3));
                    break;
                case 3: {  // duplicate a span
                    const QByteArray span = input.mid(below(input.size()), 1 + below(12));
                    input.insert(at, span);
                    break;
                }
                default:  // truncate
                    input.truncate(at);
                    break;
            }
        }
        auto decoded = decodeCanonical(input);
        if (decoded) {
            ++accepted;
            auto again = canonicalBytes(*decoded);
            ASSERT_TRUE(again.has_value());
            ASSERT_EQ(*again, input);
        } else {
            ASSERT_FALSE(decoded.error().code.isEmpty());
        }
    }
    // Some edits keep the input canonical (e.g. a changed letter inside a text).
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace corvel::sync
