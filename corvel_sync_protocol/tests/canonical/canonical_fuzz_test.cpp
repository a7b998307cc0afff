#include "corvel_sync_protocol/canonical/canonical_json.h"

#include "corvel_base/crypto/sha256.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <functional>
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

// One to four random edits: replaced bytes, bytes that matter to JSON inserted, runs deleted,
// spans duplicated, the text cut short.
template <typename Below>
QByteArray mutated(QByteArray input, Below& below) {
    static constexpr char kInteresting[] = "\"\\[]{}:, u0123456789abcdefABCDEFnulltrue-/\x7f";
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
    return input;
}

// Random edits of canonical inputs: the reader must refuse or accept each one
// without crashing, and what it accepts must be exactly canonical.
TEST(CanonicalJsonFuzz, MutatedInputsNeverCrashAndAcceptedOnesRoundTrip) {
    const QList<QByteArray> seeds = seedInputs();
    ASSERT_FALSE(seeds.isEmpty());
    std::mt19937 random(20240611);
    auto below = [&](qsizetype n) {
        return static_cast<qsizetype>(
            std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n - 1, 0))(random));
    };
    int accepted = 0;
    for (int round = 0; round < 60000; ++round) {
        const QByteArray input = mutated(seeds[below(seeds.size())], below);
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

// Draws below a bound from the raw output of the generator, whose sequence the C++ standard
// fixes, so that the inputs are the same with any standard library.
struct PortableBelow {
    std::mt19937 random;
    qsizetype operator()(qsizetype n) { return n <= 1 ? 0 : static_cast<qsizetype>(random() % n); }
};

QString outcome(const ProtocolResult<QByteArray>& bytes) {
    return bytes ? base::Sha256::hexDigest(*bytes) : bytes.error().code;
}

// The code of every refused input and the bytes of every accepted one, for inputs that break
// one or more rules at once: which rule decides must not change.
TEST(CanonicalJsonFuzz, MutatedInputsKeepTheirOutcome) {
    QList<QByteArray> seeds = seedInputs();
    seeds.append(R"({"b":"1","a":["x",0,-1.5e3],"c d":"y"})");
    seeds.append(R"({ "a" : [ "\u00e9" , "\/" , null ] , "B" : {"\ud83d\ude00":"x"} })");
    seeds.append(R"(["\ud800",123456789012345678901234567890,1e400,{"a":"1","a":"2"}])");
    seeds.append(QByteArray(31, '[') + R"({"k":["x"]})" + QByteArray(31, ']'));
    PortableBelow below{std::mt19937(77031)};
    base::Sha256 outcomes;
    int accepted = 0;
    for (int round = 0; round < 40000; ++round) {
        const QByteArray input = mutated(seeds[below(seeds.size())], below);
        auto decoded = decodeCanonical(input);
        accepted += decoded.has_value();
        const QString line = decoded ? outcome(canonicalBytes(*decoded)) : decoded.error().code;
        outcomes.update(line.toUtf8() + '\n');
    }
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(base::toLowerHex(outcomes.finish()).toStdString(),
              "f9e6595416b63efbd40609a382a4772933af0979ec33fb7d9944410d5b6f6677");
}

// Random values with faults mixed in (numbers, bad keys, lone surrogates, too much nesting,
// texts near the size bound): the writer's code or bytes for each must not change.
TEST(CanonicalJsonFuzz, GeneratedValuesKeepTheirOutcome) {
    PortableBelow below{std::mt19937(51413)};
    const QChar highSurrogate(char16_t(0xD83D));
    const QChar lowSurrogate(char16_t(0xDE00));
    auto text = [&]() -> QString {
        switch (below(40)) {
            case 0:
                return QString(kCanonicalMaxBytes / 2 + below(kCanonicalMaxBytes / 2), u'a');
            case 1:
                return QString(kCanonicalMaxBytes / 4 + below(kCanonicalMaxBytes / 4), u'\n') +
                       (below(2) == 0 ? QString(highSurrogate) : QString());
            case 2:
                return QString(kCanonicalMaxBytes / 3 + below(kCanonicalMaxBytes / 4),
                               QChar(char16_t(0x6771)));
            case 3:
                return QStringLiteral("ab") + highSurrogate;
            case 4:
                return QString(lowSurrogate) + QStringLiteral("x");
            case 5:
                return QString(highSurrogate) + lowSurrogate + QString(u'\u0001');
            default:
                return QString::fromUtf16(u"k\u00e9\"\\").left(below(5));
        }
    };
    auto key = [&]() -> QString {
        switch (below(30)) {
            case 0:
                return QStringLiteral("a b");
            case 1:
                return QString();
            case 2:
                return QString(128 + below(2), u'k');
            default:
                return QString(QLatin1Char("ab_.:-Z9"[below(8)])) + QString::number(below(5));
        }
    };
    std::function<base::JsonValue(int)> make = [&](int depth) -> base::JsonValue {
        switch (below(depth > 36 ? 4 : 9)) {
            case 0:
                return base::JsonValue();
            case 1:
                return base::JsonValue(below(2) == 0);
            case 2:
                return base::JsonValue(text());
            case 3:
                return below(25) == 0 ? base::JsonValue(static_cast<int>(below(3)))
                                      : base::JsonValue(text());
            case 4:
            case 5: {
                base::JsonArray list;
                const qsizetype size = below(depth > 20 ? 2 : 4);
                for (qsizetype i = 0; i < size; ++i) {
                    list.append(make(depth + 1));
                }
                return base::JsonValue(std::move(list));
            }
            default: {
                base::JsonObject map;
                const qsizetype size = below(depth > 20 ? 2 : 4);
                for (qsizetype i = 0; i < size; ++i) {
                    map.insert(key(), make(depth + 1));
                }
                return base::JsonValue(std::move(map));
            }
        }
    };
    base::Sha256 outcomes;
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Some values sit under enough lists to reach the depth bound.
        base::JsonValue value = make(below(2) == 0 ? 0 : 20);
        for (qsizetype wrap = below(3) == 0 ? 24 + below(8) : 0; wrap > 0; --wrap) {
            base::JsonArray list;
            list.append(std::move(value));
            value = base::JsonValue(std::move(list));
        }
        const auto bytes = canonicalBytes(value);
        accepted += bytes.has_value();
        outcomes.update(outcome(bytes).toUtf8() + '\n');
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 3000);
    EXPECT_EQ(base::toLowerHex(outcomes.finish()).toStdString(),
              "86cf9231bbe824084107459ad9b7dd5088ecdaf9de933d48b747881684bec752");
}

}  // namespace
}  // namespace corvel::sync
