#include "corvel_data/replica/shared_property_use_writer_v1.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using PropertyUse = SharedPropertyUseV1;

QString useWriterId(int n) {
    return QStringLiteral("01890a5d-ac96-774b-9cce-b302099a87%1").arg(n, 2, 10, QChar(u'0'));
}

CanonicalValue useWriterOptional(const char* text) {
    return text != nullptr ? CanonicalValue(text) : CanonicalValue();
}

class SharedPropertyUseWriterV1Test : public testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        cabin = listing(QStringLiteral("Cabin")).id.text();
        loft = listing(QStringLiteral("Loft")).id.text();
    }

    struct Fields {
        int id;
        QString listing;
        const char* from;
        const char* to = nullptr;
        const char* archivedAt = nullptr;
        const char* notes = nullptr;
        std::optional<QString> portfolio = std::nullopt;
    };

    PropertyUse profile(const Fields& fields) const {
        return SharedPropertyUseProfileV1::decode(
                   CanonicalMap{{"version", "1"},
                                {"id", useWriterId(fields.id)},
                                {"portfolio_id", fields.portfolio.value_or(portfolio.text())},
                                {"property_id", fields.listing},
                                {"total_area_milliunits", "100000"},
                                {"rental_area_milliunits", "40000"},
                                {"area_unit", "squareFeet"},
                                {"dedicated_rental", false},
                                {"optional_percentage_basis_points", CanonicalValue()},
                                {"percentage_provenance", CanonicalValue()},
                                {"notes", useWriterOptional(fields.notes)},
                                {"source_kind", "user"},
                                {"effective_from", fields.from},
                                {"effective_to", useWriterOptional(fields.to)},
                                {"created_at", "2025-04-01T10:00:00.000Z"},
                                {"archived_at", useWriterOptional(fields.archivedAt)}})
            .value();
    }

    PropertyUse weekend(const Fields& fields) const {
        return SharedWeekendV1::decode(
                   CanonicalMap{{"version", "1"},
                                {"id", useWriterId(fields.id)},
                                {"portfolio_id", fields.portfolio.value_or(portfolio.text())},
                                {"property_id", fields.listing},
                                {"weekend_days_mask", "48"},
                                {"notes", useWriterOptional(fields.notes)},
                                {"source_kind", "import"},
                                {"effective_from", fields.from},
                                {"effective_to", useWriterOptional(fields.to)},
                                {"created_at", "2025-04-01T10:00:00.123456Z"},
                                {"archived_at", useWriterOptional(fields.archivedAt)}})
            .value();
    }

    // Runs the writer in a transaction of its own, committed on success and rolled back on a
    // refusal, as the replica write does.
    std::optional<QString> written(const QList<PropertyUse>& values) {
        auto begun = db().beginTransaction(sqlite::TransactionKind::Immediate);
        if (!begun) {
            throw std::runtime_error("no transaction");
        }
        SyncTransaction transaction(gateway->database());
        try {
            SharedPropertyUseWriterV1::materialize(*gateway, transaction, portfolio, values);
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(begun->rollback());
            return failure.code;
        }
        transaction.close();
        ok(begun->commit());
        return std::nullopt;
    }

    QList<PropertyUse> captured() {
        auto values = SharedPropertyUseWriterV1::capture(*gateway, portfolio);
        if (!values) {
            throw std::runtime_error(values.error().code.toStdString());
        }
        return *values;
    }

    qint64 totalChanges() {
        return selectRows(db(), "SELECT total_changes() AS n").front().value(u"n").toLongLong();
    }

    QString cabin;
    QString loft;
};

TEST_F(SharedPropertyUseWriterV1Test, WritesNewValuesAndCapturesProfilesFirstEachByIdText) {
    qint64 before = totalChanges();
    ASSERT_EQ(written({}), std::nullopt);
    EXPECT_EQ(totalChanges(), before);

    // A profile and a weekend configuration of one listing may overlap: separate histories.
    const QList<PropertyUse> values{
        weekend({.id = 1, .listing = cabin, .from = "2024-03-01", .notes = "Fri and Sat"}),
        profile({.id = 9, .listing = cabin, .from = "2024-01-01", .to = "2024-07-01"}),
        profile({.id = 4, .listing = cabin, .from = "2024-07-01"}),
        profile({.id = 2,
                 .listing = loft,
                 .from = "2023-01-01",
                 .archivedAt = "2025-01-01T00:00:00.000Z"}),
    };
    ASSERT_EQ(written(values), std::nullopt);
    const QList<PropertyUse> stored = captured();
    EXPECT_EQ(stored, (QList<PropertyUse>{values[3], values[2], values[1], values[0]}));

    before = totalChanges();
    ASSERT_EQ(written(values), std::nullopt);
    EXPECT_EQ(totalChanges(), before);

    // A stored instant that is not canonical text makes the capture fail with its kind's code
    // (weekend configurations first: profiles are read first).
    struct Broken {
        const char* insert;
        const char* failure;
    };
    const Broken brokenRows[] = {
        {"INSERT INTO weekend_configurations (id, portfolio_id, property_id, weekend_days_mask, "
         "source_kind, effective_from, effective_to, created_at) VALUES (?1, ?2, ?3, 96, 'user', "
         "'2020-01-01', '2021-01-01', '2025-04-01T10:00:00Z')",
         "invalid_weekend_configuration"},
        {"INSERT INTO property_use_profiles (id, portfolio_id, property_id, "
         "total_area_milliunits, rental_area_milliunits, area_unit, dedicated_rental, "
         "source_kind, effective_from, effective_to, created_at) VALUES (?1, ?2, ?3, 1, 1, "
         "'squareFeet', 1, 'user', '2020-01-01', '2021-01-01', '2025-04-01T10:00:00Z')",
         "invalid_property_use_profile"},
    };
    int next = 50;
    for (const Broken& row : brokenRows) {
        SCOPED_TRACE(row.failure);
        ok(db().run("PRAGMA ignore_check_constraints = 1"));
        ok(db().run(row.insert, QStringView(useWriterId(next++)), QStringView(portfolio.text()),
                    QStringView(cabin)));
        ok(db().run("PRAGMA ignore_check_constraints = 0"));
        const auto broken = SharedPropertyUseWriterV1::capture(*gateway, portfolio);
        ASSERT_FALSE(broken.has_value());
        EXPECT_EQ(broken.error().code, QString::fromLatin1(row.failure));
    }
}

// The stored open profile is closed before the new one that starts on that day is inserted, so
// the schema's own overlap check sees no overlap.
TEST_F(SharedPropertyUseWriterV1Test, ClosesAndArchivesStoredValuesBeforeInserting) {
    ASSERT_EQ(written({profile({.id = 1, .listing = cabin, .from = "2024-01-01"}),
                       weekend({.id = 2, .listing = cabin, .from = "2024-01-01"})}),
              std::nullopt);
    const QList<PropertyUse> next{
        profile({.id = 1, .listing = cabin, .from = "2024-01-01", .to = "2024-07-01"}),
        weekend({.id = 2,
                 .listing = cabin,
                 .from = "2024-01-01",
                 .archivedAt = "2025-04-02T00:00:00.000Z"}),
        profile({.id = 3, .listing = cabin, .from = "2024-07-01"}),
    };
    ASSERT_EQ(written(next), std::nullopt);
    EXPECT_EQ(captured(), (QList<PropertyUse>{next[0], next[2], next[1]}));
}

TEST_F(SharedPropertyUseWriterV1Test, RefusalsLeaveTheFileAsItWas) {
    const PropertyUse closed =
        profile({.id = 1, .listing = cabin, .from = "2024-01-01", .to = "2024-07-01"});
    const PropertyUse retired = weekend({.id = 2,
                                         .listing = cabin,
                                         .from = "2024-01-01",
                                         .archivedAt = "2025-04-02T00:00:00.000Z"});
    ASSERT_EQ(written({closed, retired}), std::nullopt);
    archive("properties", domain::DomainId::parse(loft).value());

    struct Case {
        const char* name;
        QList<PropertyUse> values;
        const char* failure;
    };
    const Case cases[] = {
        {"an open period before a later one",
         {closed, retired, profile({.id = 3, .listing = cabin, .from = "2024-07-01"}),
          profile({.id = 4, .listing = cabin, .from = "2024-08-01"})},
         "property_use_interval_conflict"},
        {"two periods from the same day",
         {closed, retired,
          profile({.id = 3, .listing = cabin, .from = "2024-01-01", .to = "2024-02-01"})},
         "property_use_interval_conflict"},
        {"a stored end moved",
         {profile({.id = 1, .listing = cabin, .from = "2024-01-01", .to = "2024-08-01"}), retired},
         "property_use_history_requires_rebase"},
        {"a stored end removed",
         {profile({.id = 1, .listing = cabin, .from = "2024-01-01"}), retired},
         "property_use_history_requires_rebase"},
        {"an archive instant moved",
         {closed, weekend({.id = 2,
                           .listing = cabin,
                           .from = "2024-01-01",
                           .archivedAt = "2025-04-03T00:00:00.000Z"})},
         "property_use_history_requires_rebase"},
        {"stored notes changed",
         {profile({.id = 1,
                   .listing = cabin,
                   .from = "2024-01-01",
                   .to = "2024-07-01",
                   .notes = "Other"}),
          retired},
         "immutable_property_use"},
        {"a stored weekend configuration left out", {closed}, "incomplete_property_use_history"},
        {"a new profile of an archived listing",
         {closed, retired, profile({.id = 3, .listing = loft, .from = "2024-01-01"})},
         "property_use_parent_requires_rebase"},
        {"a new profile of a missing listing",
         {closed, retired, profile({.id = 3, .listing = useWriterId(90), .from = "2024-01-01"})},
         "property_use_parent_requires_rebase"},
        {"another portfolio's value",
         {closed, retired,
          profile({.id = 3, .listing = cabin, .from = "2025-01-01", .portfolio = useWriterId(91)})},
         "wrong_property_use_portfolio"},
        {"one value twice", {closed, closed, retired}, "duplicate_property_use_record"},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.values), QString::fromLatin1(c.failure));
        EXPECT_EQ(dump(), before);
    }
}

}  // namespace
}  // namespace corvel::data
