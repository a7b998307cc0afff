#include "corvel_data/persistence/canonical_instant.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

domain::Instant instantOf(const char* text) {
    return domain::Instant::parse(QString::fromLatin1(text)).value();
}

TEST(CanonicalInstant, WritesUtcWithThreeOrSixFractionDigits) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"2025-03-01T14:05:09Z", "2025-03-01T14:05:09.000Z"},
        {"2025-03-01T10:00:00+02:00", "2025-03-01T08:00:00.000Z"},
        {"2025-03-01T14:05:09.123456Z", "2025-03-01T14:05:09.123456Z"},
        {"2025-03-01T14:05:09.120000Z", "2025-03-01T14:05:09.120Z"},
        {"2025-03-01T14:05:09.000001Z", "2025-03-01T14:05:09.000001Z"},
        {"2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00.000Z"},
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(canonicalInstant(instantOf(item.input)), QString::fromLatin1(item.expected))
            << item.input;
    }
}

TEST(CanonicalInstant, StoredTextsOfMixedPrecisionOrderByParsedValue) {
    // As text "…09.100500Z" sorts before "…09.100Z", though it is later.
    const QString earlier = canonicalInstant(instantOf("2025-03-01T14:05:09.100Z"));
    const QString later = canonicalInstant(instantOf("2025-03-01T14:05:09.1005Z"));
    ASSERT_LT(later, earlier);
    EXPECT_LT(readStoredInstant(earlier).value(), readStoredInstant(later).value());
    EXPECT_EQ(readStoredInstant(QStringLiteral("2025-03-01T14:05:09.100000Z")).value(),
              readStoredInstant(earlier).value());
    EXPECT_FALSE(readStoredInstant(QStringLiteral("2025-03-01 14:05:09")).has_value());
}

}  // namespace
}  // namespace corvel::data
