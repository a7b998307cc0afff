#include "corvel_data/expenses/sql_counterparty_directory_store.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/expense_rows_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::customCategorySlots;
using testing::expenseRowsCategory;
using testing::expenseRowsProperty;
using testing::propertyExpenseFields;
using testing::propertySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsOtherPortfolio;
using testing::typedRowsPortfolio;

const QString directoryContact = typedRowsId(70);
const QString directoryOtherContact = typedRowsId(71);
const QString directoryExpense = typedRowsId(60);
const QString directoryOtherExpense = typedRowsId(61);

QString directoryText(const ResultRow& row, const char* column) {
    const SqlValue value = row.value(QString::fromLatin1(column));
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return QString::number(*integer);
    }
    return QStringLiteral("null");
}

// A listing, a category, two expenses on the listing and two vendors of the first portfolio.
class CounterpartyDirectoryStoreTest : public testing::TypedRowsTest {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        written(
            insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(expenseRowsProperty))));
        written(insertCompanion(
            db, ExpenseCategoryRowsCompanion(customCategorySlots(expenseRowsCategory))));
        for (const QString& id : {directoryExpense, directoryOtherExpense}) {
            written(insertRow(db, ExpenseRow(propertyExpenseFields(id))));
        }
        entry(directoryContact, typedRowsPortfolio, "Harbor Pools");
        entry(directoryOtherContact, typedRowsPortfolio, "Bay Cleaning");
    }

    void entry(const QString& id, const QString& portfolioId, const char* name,
               const char* applicability = "all_properties") {
        ok(
            db.run("INSERT INTO counterparty_directory_entries (id, portfolio_id, display_name, "
                   "normalized_name, kind, applicability_kind, target_ref_id, version, provenance, "
                   "created_at, updated_at, archived_at) VALUES (?1, ?2, ?3, lower(?3), 'vendor', "
                   "?4, NULL, 1, 'user', ?5, ?5, NULL)",
                   QStringView(id), QStringView(portfolioId), name, applicability,
                   QStringView(typedRowsInstant)));
    }

    void reference(const QString& id, const QString& portfolioId, const QString& ownerId,
                   const QString& contactId, const QString& createdAt) {
        ok(
            db.run("INSERT INTO counterparty_references (id, portfolio_id, owner_kind, owner_id, "
                   "counterparty_id, counterparty_kind, committed_display_name, "
                   "original_candidate, corrected_candidate, decision, match_basis, "
                   "normalization_version, created_at, updated_at) VALUES (?, ?, 'expense', ?, ?, "
                   "'vendor', 'Harbor Pools', NULL, NULL, 'directory', 'user_selected', 1, ?5, ?5)",
                   QStringView(id), QStringView(portfolioId), QStringView(ownerId),
                   QStringView(contactId), QStringView(createdAt)));
    }

    // A yearly mortgage record of the listing for 2024 whose categories add up to 1500.
    void yearlyMortgage(const QString& id, const QString& portfolioId, const QString& providerId,
                        const char* state = "active") {
        ok(
            db.run("INSERT INTO mortgage_records (id, portfolio_id, property_id, kind, revision, "
                   "state, currency_code, statement_date, provider_id, provider_label, "
                   "amount_evidence, reporting_year, coverage_start, coverage_end, "
                   "categories_json, notes, created_at, updated_at) VALUES (?, ?, ?, "
                   "'annualDocument', 1, ?, 'USD', '2024-12-31', ?, 'Harbor Bank', 'yearToDate', "
                   "2024, '2024-01-01', '2024-12-31', '[{\"amount_minor\":1000},{\"amount_minor\":"
                   "500},{\"amount_minor\":\"7\"}]', '', ?6, ?6)",
                   QStringView(id), QStringView(portfolioId), QStringView(expenseRowsProperty),
                   state, QStringView(providerId), QStringView(typedRowsInstant)));
    }

    void mortgageRevision(const QString& recordId, int revision, const QString& portfolioId,
                          const QString& providerId) {
        ok(
            db.run("INSERT INTO mortgage_record_revisions (record_id, revision, portfolio_id, "
                   "state, input_json, created_at, updated_at) VALUES (?, ?, ?, 'active', "
                   "json_object('provider_id', ?), ?5, ?5)",
                   QStringView(recordId), revision, QStringView(portfolioId),
                   QStringView(providerId), QStringView(typedRowsInstant)));
    }

    // Rows that a paired device could send although this device's triggers refuse them.
    void allowForgedRows() { ok(db.exec("DROP TRIGGER counterparty_reference_validate_insert")); }

    SqlCounterpartyDirectoryStore store{db};
};

TEST_F(CounterpartyDirectoryStoreTest, DirectoryComesOutByLowerCasedNameThenIdWithItsLists) {
    const auto none = store.readCounterparties(typedRowsOtherPortfolio);
    ASSERT_TRUE(none.has_value()) << testing::describe(none.error());
    EXPECT_TRUE(none->isEmpty());

    entry(typedRowsId(73), typedRowsPortfolio, "beta");
    entry(typedRowsId(74), typedRowsPortfolio, "Alpha", "selected_properties");
    entry(typedRowsId(72), typedRowsPortfolio, "ALPHA");
    entry(typedRowsId(75), typedRowsOtherPortfolio, "Aardvark");
    ok(db.run("UPDATE counterparty_directory_entries SET archived_at = ? WHERE id = ?",
              QStringView(typedRowsInstant), QStringView(typedRowsId(73))));
    for (const auto& [id, alias] : {std::pair{80, "pool co"}, std::pair{81, "Aqua"}}) {
        ok(db.run(
            "INSERT INTO counterparty_directory_aliases (id, counterparty_id, display_alias, "
            "normalized_alias, normalization_version, created_at) VALUES (?, ?, ?3, "
            "lower(?3), 1, ?)",
            QStringView(typedRowsId(id)), QStringView(typedRowsId(74)), alias,
            QStringView(typedRowsInstant)));
    }
    ok(db.run("INSERT INTO counterparty_eligible_categories VALUES (?, ?)",
              QStringView(typedRowsId(74)), QStringView(expenseRowsCategory)));
    ok(db.run("INSERT INTO counterparty_selected_properties VALUES (?, ?)",
              QStringView(typedRowsId(74)), QStringView(expenseRowsProperty)));

    const auto read = store.readCounterparties(typedRowsPortfolio);
    ASSERT_TRUE(read.has_value()) << testing::describe(read.error());
    QStringList names;
    for (const StoredCounterpartyDirectoryRecord& record : *read) {
        names << directoryText(record.entry, "display_name");
    }
    EXPECT_EQ(names, (QStringList{"ALPHA", "Alpha", "Bay Cleaning", "beta", "Harbor Pools"}));
    ASSERT_EQ(read->size(), 5);
    const StoredCounterpartyDirectoryRecord& alpha = (*read)[1];
    EXPECT_EQ(alpha.entry.size(), 12);
    ASSERT_EQ(alpha.aliases.size(), 2);
    EXPECT_EQ(directoryText(alpha.aliases[0], "display_alias"), QStringLiteral("Aqua"));
    EXPECT_EQ(directoryText(alpha.aliases[1], "display_alias"), QStringLiteral("pool co"));
    EXPECT_EQ(alpha.categoryIds, QStringList{expenseRowsCategory});
    EXPECT_EQ(alpha.propertyIds, QStringList{expenseRowsProperty});
    const StoredCounterpartyDirectoryRecord& beta = (*read)[3];
    EXPECT_EQ(directoryText(beta.entry, "archived_at"), typedRowsInstant);
    EXPECT_TRUE(beta.aliases.isEmpty());
    EXPECT_TRUE(beta.categoryIds.isEmpty());
    EXPECT_TRUE(beta.propertyIds.isEmpty());
}

// The newest reference is the latest instant, not the greatest text: a microsecond text after
// a millisecond one of the same millisecond is newer though it sorts before it.
TEST_F(CounterpartyDirectoryStoreTest, ReferenceIsTheOwnersNewestOfThePortfolioOnly) {
    const auto missing =
        store.readCounterpartyReference(typedRowsPortfolio, u"expense", directoryExpense);
    ASSERT_TRUE(missing.has_value()) << testing::describe(missing.error());
    EXPECT_FALSE(missing->has_value());

    reference(typedRowsId(90), typedRowsPortfolio, directoryExpense, directoryContact,
              QStringLiteral("2025-03-01T10:00:00.123Z"));
    reference(typedRowsId(91), typedRowsPortfolio, directoryExpense, directoryOtherContact,
              QStringLiteral("2025-03-01T10:00:00.123456Z"));
    reference(typedRowsId(93), typedRowsPortfolio, directoryOtherExpense, directoryContact,
              typedRowsInstant);
    reference(typedRowsId(92), typedRowsPortfolio, directoryOtherExpense, directoryOtherContact,
              typedRowsInstant);
    allowForgedRows();
    reference(typedRowsId(94), typedRowsOtherPortfolio, directoryExpense, directoryContact,
              QStringLiteral("2025-03-02T10:00:00.000Z"));

    struct Case {
        QString ownerId;
        QString expectedId;
    };
    const Case cases[] = {{directoryExpense, typedRowsId(91)},
                          {directoryOtherExpense, typedRowsId(93)}};
    for (const Case& c : cases) {
        const auto read =
            store.readCounterpartyReference(typedRowsPortfolio, u"expense", c.ownerId);
        ASSERT_TRUE(read.has_value()) << testing::describe(read.error());
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(directoryText(**read, "id"), c.expectedId);
        EXPECT_EQ(directoryText(**read, "portfolio_id"), typedRowsPortfolio);
        EXPECT_EQ((*read)->size(), 14);
    }
    const auto other =
        store.readCounterpartyReference(typedRowsOtherPortfolio, u"expense", directoryExpense);
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(other->has_value());
    EXPECT_EQ(directoryText(**other, "id"), typedRowsId(94));
}

TEST_F(CounterpartyDirectoryStoreTest, CountNamesEachRecordOnceAndOnlyInThePortfolio) {
    // A superseded reference still counts.
    reference(typedRowsId(90), typedRowsPortfolio, directoryExpense, directoryContact,
              typedRowsInstant);
    reference(typedRowsId(91), typedRowsPortfolio, directoryExpense, directoryOtherContact,
              QStringLiteral("2025-03-02T10:00:00.000Z"));
    // Named by two revisions and not by the record itself any more.
    yearlyMortgage(typedRowsId(100), typedRowsPortfolio, directoryOtherContact);
    mortgageRevision(typedRowsId(100), 1, typedRowsPortfolio, directoryContact);
    mortgageRevision(typedRowsId(100), 2, typedRowsPortfolio, directoryContact);
    // Named by the record and its revision; deleted records count too.
    yearlyMortgage(typedRowsId(101), typedRowsPortfolio, directoryContact, "deleted");
    mortgageRevision(typedRowsId(101), 1, typedRowsPortfolio, directoryContact);

    allowForgedRows();
    ok(
        db.run("INSERT INTO properties (id, portfolio_id, display_name, currency_code, "
               "time_zone_id, created_at, updated_at) VALUES (?, ?, 'Elsewhere', 'USD', "
               "'America/Chicago', ?3, ?3)",
               QStringView(typedRowsId(11)), QStringView(typedRowsOtherPortfolio),
               QStringView(typedRowsInstant)));
    // Another portfolio's rows with the same owner or naming the same contact id.
    reference(typedRowsId(94), typedRowsOtherPortfolio, directoryExpense, directoryContact,
              typedRowsInstant);
    reference(typedRowsId(95), typedRowsOtherPortfolio, typedRowsId(62), directoryContact,
              typedRowsInstant);
    ok(
        db.run("INSERT INTO mortgage_records SELECT ?, ?, ?, building_group_id, kind, revision, "
               "state, currency_code, statement_date, payment_date, obligation_id, ?, "
               "provider_label, principal_minor, interest_minor, escrow_minor, amount_evidence, "
               "reporting_year, coverage_start, coverage_end, categories_json, "
               "source_attachment_id, source_revision_id, source_fingerprint, notes, created_at, "
               "updated_at FROM mortgage_records WHERE id = ?",
               QStringView(typedRowsId(102)), QStringView(typedRowsOtherPortfolio),
               QStringView(typedRowsId(11)), QStringView(directoryContact),
               QStringView(typedRowsId(100))));
    mortgageRevision(typedRowsId(102), 1, typedRowsPortfolio, directoryContact);

    const auto count = store.countCounterpartyReferences(typedRowsPortfolio, directoryContact);
    ASSERT_TRUE(count.has_value()) << testing::describe(count.error());
    EXPECT_EQ(*count, 3);
    const auto otherCount =
        store.countCounterpartyReferences(typedRowsOtherPortfolio, directoryContact);
    ASSERT_TRUE(otherCount.has_value());
    EXPECT_EQ(*otherCount, 3);
    const auto unnamed = store.countCounterpartyReferences(typedRowsPortfolio, typedRowsId(79));
    ASSERT_TRUE(unnamed.has_value());
    EXPECT_EQ(*unnamed, 0);
}

TEST_F(CounterpartyDirectoryStoreTest, RelatedRecordsAreTheCurrentNamesNewestDateFirst) {
    // The first expense moved to the other contact; the second names the contact now.
    reference(typedRowsId(90), typedRowsPortfolio, directoryExpense, directoryContact,
              typedRowsInstant);
    reference(typedRowsId(91), typedRowsPortfolio, directoryExpense, directoryOtherContact,
              QStringLiteral("2025-03-02T10:00:00.000Z"));
    reference(typedRowsId(92), typedRowsPortfolio, directoryOtherExpense, directoryContact,
              typedRowsInstant);
    ok(db.run("UPDATE expenses SET archived_at = ? WHERE id = ?", QStringView(typedRowsInstant),
              QStringView(directoryOtherExpense)));
    yearlyMortgage(typedRowsId(100), typedRowsPortfolio, directoryContact, "archived");
    yearlyMortgage(typedRowsId(101), typedRowsPortfolio, directoryContact, "deleted");

    const auto related = store.readCounterpartyRelatedRecords(typedRowsPortfolio, directoryContact);
    ASSERT_TRUE(related.has_value()) << testing::describe(related.error());
    QStringList lines;
    for (const ResultRow& row : *related) {
        QStringList cells;
        for (const char* column :
             {"kind", "id", "title", "date", "amount", "currency", "property", "archived"}) {
            cells << directoryText(row, column);
        }
        lines << cells.join(u'|');
    }
    // A yearly record's date is its year, which sorts after every date of that year.
    EXPECT_EQ(lines.join(u'\n'),
              QStringList({QStringLiteral("expense|%1|Pool care|2025-03-01|4000|USD|Sea View|1")
                               .arg(directoryOtherExpense),
                           QStringLiteral("mortgage|%1|Yearly costs|2024|1500|USD|Sea View|1")
                               .arg(typedRowsId(100))})
                  .join(u'\n'));
}

}  // namespace
}  // namespace corvel::data
