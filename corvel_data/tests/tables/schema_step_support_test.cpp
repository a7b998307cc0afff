#include "corvel_data/tables/schema_text.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/sqlite/connection.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace corvel::data {
namespace {

using domain::Instant;

class SchemaRules : public ::testing::Test {
protected:
    // Whether `expression`, with ?1 standing for the column, holds for `value` (NULL when
    // nullopt).
    bool holds(const QString& expression, const std::optional<QString>& value) {
        const QString sql = QStringLiteral("SELECT (%1) IS 1").arg(expression);
        auto answer = db.scalar<std::int64_t>(sql.toUtf8(), value);
        EXPECT_TRUE(answer.has_value()) << answer.error().toString().toStdString();
        return answer && answer->value_or(0) == 1;
    }

    std::optional<QString> orderKey(const std::optional<QString>& text) {
        const QString sql =
            QStringLiteral("SELECT %1").arg(schema_text::instantOrderKey(QStringLiteral("?1")));
        auto answer = db.scalar<QString>(sql.toUtf8(), text);
        EXPECT_TRUE(answer.has_value());
        return answer ? *answer : std::nullopt;
    }

    sqlite::Connection db = sqlite::Connection::open(QStringLiteral(":memory:")).value();
};

// What the instant reader accepts and writes back unchanged is exactly what the rule accepts.
TEST_F(SchemaRules, InstantRuleAcceptsExactlyTheCanonicalStoredForms) {
    const QString rule = schema_text::instantRule(QStringLiteral("?1"));
    const QString texts[] = {
        QStringLiteral("2025-03-01T14:05:09.000Z"),
        QStringLiteral("2025-03-01T14:05:09.123456Z"),
        QStringLiteral("0000-01-01T00:00:00.000Z"),
        QStringLiteral("9999-12-31T23:59:59.999999Z"),
        QStringLiteral("2024-02-29T23:59:59.999Z"),
        QStringLiteral("xZ"),
        QStringLiteral("2025-03-01T14:05:09Z"),
        QStringLiteral("2025-03-01T14:05:09.1Z"),
        QStringLiteral("2025-03-01T14:05:09.123000Z"),
        QStringLiteral("2025-03-01T14:05:09.1234567Z"),
        QStringLiteral("2025-03-01T14:05:09.000+00:00"),
        QStringLiteral("2025-03-01T14:05:09.000z"),
        QStringLiteral("2025-03-01 14:05:09.000Z"),
        QStringLiteral("2023-02-29T00:00:00.000Z"),
        QStringLiteral("2025-13-01T00:00:00.000Z"),
        QStringLiteral("2025-03-01T24:00:00.000Z"),
        QStringLiteral("2025-03-01T14:60:00.000Z"),
        QStringLiteral("2025-03-01T14:05:60.000Z"),
        QStringLiteral("2025-03-01T14:05:09.000Z") + QChar(0) + QStringLiteral("ab"),
        QString(QChar(0xFF12)) + QStringLiteral("025-03-01T14:05:09.000Z"),
        QString(),
    };
    for (const QString& text : texts) {
        const auto parsed = readStoredInstant(text);
        const bool canonical = parsed.has_value() && canonicalInstant(*parsed) == text;
        EXPECT_EQ(holds(rule, text), canonical) << text.toStdString();
    }
    EXPECT_FALSE(holds(rule, std::nullopt));
    EXPECT_TRUE(holds(schema_text::nullableInstantRule(QStringLiteral("?1")), std::nullopt));
}

// Text order of the keys is time order, also between the two precisions within a millisecond.
TEST_F(SchemaRules, InstantOrderKeysSortInTimeOrder) {
    QList<Instant> instants;
    for (const std::int64_t micros :
         {std::int64_t{1740837909123000}, std::int64_t{1740837909123456},
          std::int64_t{1740837909123001}, std::int64_t{1740837909122999},
          std::int64_t{1740837909124000}, std::int64_t{1740837909000000},
          std::int64_t{1740837908999999}, Instant::minimumMicroseconds,
          Instant::maximumMicroseconds}) {
        instants << Instant::fromMicrosecondsSinceEpoch(micros);
    }
    QList<Instant> byKey = instants;
    std::sort(byKey.begin(), byKey.end(), [this](const Instant& a, const Instant& b) {
        return orderKey(canonicalInstant(a)) < orderKey(canonicalInstant(b));
    });
    std::sort(instants.begin(), instants.end());
    EXPECT_EQ(byKey, instants);
    EXPECT_LT(orderKey(canonicalInstant(instants.last())).value_or(QString()),
              schema_text::instantOrderKeyAfterAll().mid(1).chopped(1));
    EXPECT_FALSE(orderKey(std::nullopt).has_value());
}

// The UTF-16 bound answers as QString::size() does, which is what the records count.
TEST_F(SchemaRules, Utf16LengthRuleCountsCodeUnits) {
    const QString grin = QString::fromUcs4(U"\U0001F600");
    const QString rule = schema_text::utf16LengthRule(QStringLiteral("?1"), 1, 4);
    const QString texts[] = {
        QString(),
        QStringLiteral("abcd"),
        QStringLiteral("abcde"),
        grin + grin,
        grin + grin + QStringLiteral("a"),
        QStringLiteral("a") + grin + QStringLiteral("a"),
        grin,
        QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87"),
        QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD"),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(holds(rule, text), text.size() >= 1 && text.size() <= 4) << text.toStdString();
    }
    // At a record's limit: 60 such characters are 120 units, 61 are 122 though only 61 code
    // points.
    const QString key = schema_text::utf16LengthRule(QStringLiteral("?1"), 1, 120);
    EXPECT_TRUE(holds(key, grin.repeated(60)));
    EXPECT_FALSE(holds(key, grin.repeated(61)));
    EXPECT_TRUE(holds(key, QString(120, u'k')));
    EXPECT_FALSE(holds(key, QString(121, u'k')));
}

}  // namespace
}  // namespace corvel::data
