#include "corvel_data/tests/tables/record_table_triggers_fixture.h"
#include "corvel_domain/document_processing/record_checks.h"
#include "corvel_domain/properties/property_listing_platform_label_policy.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using testing::expand;
using testing::ids;
using testing::importedStay;
using testing::SeededRecordTablesTest;
using testing::stayLink;
using testing::threeNights;

// What the triggers let through, next to what they refuse above.
class RecordTableTriggerPasses : public SeededRecordTablesTest {};

TEST_F(RecordTableTriggerPasses, CompletingAStayWithItsExactNights) {
    run(threeNights);
    run("UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1' "
        "WHERE id = '{S}'");
    // Moving a stay to another listing of the same currency is a controlled edit.
    run("UPDATE stays SET property_id = '{B}', updated_at = '{T1}' WHERE id = '{S}'");
    EXPECT_EQ(rows(db, "SELECT nightly_breakdown_state FROM stays"), QStringList{"complete"});
}

TEST_F(RecordTableTriggerPasses, ExpenseOfArchivedCategoryAndListingCanStillBeArchived) {
    run("UPDATE expense_categories SET archived_at = '{T1}' WHERE id = '{C}'");
    run("UPDATE properties SET archived_at = '{T1}' WHERE id = '{A}'");
    run("UPDATE expenses SET notes = 'checked', updated_at = '{T1}' WHERE id = '{EX}'");
    run("UPDATE expenses SET archived_at = '{T1}' WHERE id = '{EX}'");
    EXPECT_EQ(rows(db, "SELECT notes, archived_at IS NOT NULL FROM expenses"),
              QStringList{"checked|1"});
}

TEST_F(RecordTableTriggerPasses, ImportCommitsAndRollsBackInTheTriggersOrder) {
    run(importedStay);
    run(stayLink);
    run("UPDATE import_rows SET status = 'committed' WHERE id = '{IR}'");
    run("UPDATE import_batches SET commit_status = 'committed', committed_at = '{T1}' WHERE id = "
        "'{IB}'");
    run("UPDATE import_record_links SET rolled_back_at = '{T1}' WHERE id = '{J}'");
    run("UPDATE import_rows SET status = 'rolledBack' WHERE id = '{IR}'");
    run("UPDATE import_batches SET rollback_status = 'rolledBack', rolled_back_at = '{T1}' WHERE "
        "id = '{IB}'");
    EXPECT_EQ(rows(db, "SELECT commit_status, rollback_status FROM import_batches"),
              QStringList{"committed|rolledBack"});
}

TEST_F(RecordTableTriggerPasses, ExpenseLinkedOncePerBatch) {
    run("INSERT INTO expenses (id, portfolio_id, category_id, expense_date, original_amount_minor, "
        "original_currency_code, source_kind, source_key, import_link_key, receipt_expectation, "
        "review_state, treatment_kind, target_kind, target_ref_id, allocation_state, "
        "authority_revision, created_at, updated_at) VALUES ('{EX2}', '{P}', '{C}', '2024-03-01', "
        "700, 'USD', 'import', 'row-1', '{IB}', 'expected', 'pending', 'operating', 'property', "
        "'{A}', 'notRequired', 1, '{T0}', '{T0}')");
    run("INSERT INTO import_record_links VALUES ('{J}', '{P}', '{IB}', '{IR}', 'expense', "
        "'{EX2}', '1:{T0}', 'link-1', '{T0}', NULL)");
    auto again = db.exec(
        expand("INSERT INTO import_record_links VALUES ('{Y}', '{P}', '{IB}', '{IR}', 'expense', "
               "'{EX2}', '1:{T0}', 'link-2', '{T0}', NULL)"));
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(again.error().isUniqueViolation());
}

TEST_F(RecordTableTriggerPasses, DateTagRestoredThenRenamedAndTargetsOfOtherMonths) {
    run("UPDATE date_tags SET archived_at = NULL WHERE id = '{TA}'");
    run("UPDATE date_tags SET display_name = 'Renamed' WHERE id = '{TA}'");
    run("INSERT INTO local_metric_targets VALUES ('{V}', '{P}', 'occupancy_rate', 'property', "
        "'{A}', 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
        "'month', '01')");
    run("INSERT INTO local_metric_targets VALUES ('{W}', '{P}', 'occupancy_rate', 'property', "
        "'{A}', 75, 100, 'decimalRate', NULL, NULL, 'user', '2024-01-01', NULL, '{T0}', NULL, "
        "'month', '02')");
    run("UPDATE local_metric_targets SET archived_at = '{T1}' WHERE id = '{V}'");
    run("UPDATE local_metric_targets SET archived_at = NULL WHERE id = '{V}'");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM local_metric_targets"), QStringList{"2"});
}

TEST_F(RecordTableTriggerPasses, DashboardArchivedWithoutTouchingItsBinding) {
    run("UPDATE dashboard_definitions SET lifecycle_state = 'archived', archived_at = '{T1}', "
        "updated_at = '{T1}' WHERE id = '{D}'");
    EXPECT_EQ(rows(db,
                   "SELECT lifecycle_state, configuration_version FROM dashboard_definitions "
                   "WHERE id = '" +
                       ids().value(QStringLiteral("D")).toUtf8() + "'"),
              QStringList{"archived|1"});
}

TEST_F(RecordTableTriggerPasses, UnusedGroupAndCustomCategoryCanBeDeleted) {
    run("INSERT INTO property_groups VALUES ('{Z}', '{P}', 'Empty', '{T0}', '{T0}', NULL)");
    run("INSERT INTO property_group_lifecycle_extensions (property_group_id, portfolio_id, "
        "updated_at) VALUES ('{Z}', '{P}', '{T0}')");
    run("DELETE FROM property_groups WHERE id = '{Z}'");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM property_group_lifecycle_extensions"),
              QStringList{"0"});
    run("INSERT INTO expense_category_counterparty_kinds VALUES ('{CA}', 'vendor')");
    run("DELETE FROM expense_categories WHERE id = '{CA}'");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM expense_category_counterparty_kinds"),
              QStringList{"0"});
    // A group that ever had a member stays: the membership refers to it. SQLite runs a
    // restricting reference as a trigger of its own, so the code is the trigger abort's.
    auto refused = db.exec(expand("DELETE FROM property_groups WHERE id = '{G}'"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), QStringLiteral("FOREIGN KEY constraint failed"));
}

// Within one millisecond ".123Z" comes before ".123456Z" although it sorts after it as text: a
// membership period is valid or inverted as the parsed times say.
TEST_F(RecordTableTriggerPasses, MembershipPeriodsAreOrderedAsTimesAtEitherPrecision) {
    const QString milli = QStringLiteral("2025-03-01T14:05:09.123Z");
    const QString micro = QStringLiteral("2025-03-01T14:05:09.123456Z");
    const auto insert = [this](const char* id, const QString& from, const QString& to) {
        return db.run("INSERT INTO property_group_memberships VALUES (?, ?, ?, ?, ?, ?, ?)",
                      ids().value(QLatin1String(id)), ids().value(QStringLiteral("P")),
                      ids().value(QStringLiteral("G")), ids().value(QStringLiteral("B")), from, to,
                      ids().value(QStringLiteral("T0")));
    };
    auto valid = insert("V", milli, micro);
    EXPECT_TRUE(valid.has_value()) << valid.error().toString().toStdString();
    auto inverted = insert("W", micro, milli);
    ASSERT_FALSE(inverted.has_value());
    EXPECT_TRUE(inverted.error().message().startsWith(QStringLiteral("CHECK constraint failed")))
        << inverted.error().toString().toStdString();
}

// The label limit counts code points in the table as in the label policy, so a label of
// characters outside the Basic Multilingual Plane is stored exactly when the policy accepts it.
TEST_F(RecordTableTriggerPasses, ListingLabelLimitCountsCodePointsInBothPlaces) {
    const QString house = QString::fromUcs4(U"\U0001F3E0");
    const struct {
        int characters;
        bool accepted;
    } labels[] = {{61, true}, {80, true}, {81, false}};
    int version = 1;
    for (const auto& label : labels) {
        const QString text = house.repeated(label.characters);
        EXPECT_EQ(domain::PropertyListingPlatformLabelPolicy::normalize(text).has_value(),
                  label.accepted)
            << label.characters;
        auto done = db.run(
            "UPDATE property_listing_platforms SET display_label = ?, version = ? WHERE id = ?",
            text, version + 1, ids().value(QStringLiteral("L")));
        EXPECT_EQ(done.has_value(), label.accepted) << label.characters;
        if (done) {
            ++version;
        }
    }
}

// An import key is bounded in UTF-16 code units, as the import records count it: 61 characters
// outside the Basic Multilingual Plane are 122 units though only 61 code points.
TEST_F(RecordTableTriggerPasses, ImportKeysCountUtf16UnitsLikeTheRecords) {
    const QString grin = QString::fromUcs4(U"\U0001F600");
    for (const auto& [characters, id] : {std::pair{60, "V"}, std::pair{61, "W"}}) {
        const QString key = grin.repeated(characters);
        const bool recordAccepts =
            domain::record_checks::Checks().key("idempotencyKey", key, 120).finish(0).has_value();
        auto stored = db.run(expand("INSERT INTO import_batches VALUES (?, '{P}', "
                                    "'airbnb_reservations_us_en', '1', '{H64}', 'none', 'ready', "
                                    "'pending', 'notRequested', ?, NULL, NULL, NULL, '{T0}', "
                                    "'{T0}', NULL, NULL)"),
                             ids().value(QLatin1String(id)), key);
        EXPECT_EQ(stored.has_value(), recordAccepts) << characters;
        EXPECT_EQ(recordAccepts, characters == 60);
    }
}

TEST_F(RecordTableTriggerPasses, ListingLabelsThatAttachProperly) {
    struct Label {
        QString text;
        bool accepted;
    };
    const QString man = QString::fromUcs4(U"\U0001F468");
    const QString woman = QString::fromUcs4(U"\U0001F469");
    const Label labels[] = {
        {QStringLiteral("Airbnb"), true},
        {man + QChar(0x200D) + woman, true},
        {QStringLiteral("Cafe") + QChar(0x0301), true},
        {QString(QChar(0x2615)) + QChar(0xFE0F), true},
        {QStringLiteral("Home Away"), true},
        {QString(), false},
        {QStringLiteral("a ") + QChar(0xFE0F), false},
        {QStringLiteral("a") + QChar(0x200D) + QStringLiteral("b"), false},
        {QStringLiteral("a") + QChar(0xFDD0), false},
        {QStringLiteral("a") + QChar(0x200B), false},
        {man + QChar(0x200D), false},
    };
    int version = 1;
    for (const Label& label : labels) {
        auto done = db.run(
            "UPDATE property_listing_platforms SET display_label = ?, version = ? "
            "WHERE id = ?",
            label.text, version + 1, ids().value(QStringLiteral("L")));
        EXPECT_EQ(done.has_value(), label.accepted) << label.text.toStdString();
        if (done) {
            ++version;
        } else {
            EXPECT_EQ(done.error().message(),
                      QStringLiteral("property_listing_platform_label_invalid"))
                << label.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace corvel::data
