#include "corvel_data/tables/rental_use_tables.h"

#include "corvel_data/tables/stage_a_allocation_tables.h"
#include "corvel_data/tests/tables/linked_tables_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

namespace rental = rental_use_tables;

TEST_F(LinkedTablesTest, RentalUseTablesHaveTheirColumnsChecksIndexesAndTriggers) {
    expectTables(
        db,
        {
            {"rental_use_allocation_results",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, expense_id TEXT NOT NULL, "
             "property_id TEXT NOT NULL, stage_a_allocation_id TEXT, result_version INTEGER NOT "
             "NULL, authority_revision INTEGER NOT NULL, stage_a_allocation_version INTEGER, "
             "lifecycle_state TEXT NOT NULL, review_state TEXT NOT NULL, method TEXT NOT NULL, "
             "envelope_contract_version TEXT NOT NULL, calculation_version TEXT NOT NULL, "
             "input_fingerprint TEXT NOT NULL, idempotency_key TEXT NOT NULL, service_start_date "
             "TEXT NOT NULL, service_end_exclusive_date TEXT NOT NULL, denominator_start_date "
             "TEXT NOT NULL, denominator_end_exclusive_date TEXT NOT NULL, use_profile_id TEXT "
             "NOT NULL, total_area_milliunits INTEGER NOT NULL, rental_area_milliunits INTEGER "
             "NOT NULL, area_unit TEXT NOT NULL, dedicated_rental INTEGER NOT NULL, "
             "derived_unique_rented_nights INTEGER, denominator_days INTEGER, "
             "derived_percentage_basis_points INTEGER NOT NULL, selected_percentage_basis_points "
             "INTEGER NOT NULL, override_percentage_basis_points INTEGER, override_reason TEXT, "
             "basis_minor INTEGER NOT NULL, result_minor INTEGER NOT NULL, remainder_minor "
             "INTEGER NOT NULL, currency_code TEXT NOT NULL, committed_at TEXT, stale_at TEXT, "
             "stale_reason_code TEXT, correlation_id TEXT NOT NULL, created_at TEXT NOT NULL",
             "expense_id>expenses.id ON DELETE RESTRICT; portfolio_id>portfolios.id ON DELETE "
             "RESTRICT; property_id>properties.id ON DELETE RESTRICT; "
             "stage_a_allocation_id>expense_property_allocations.id ON DELETE RESTRICT; "
             "use_profile_id>property_use_profiles.id ON DELETE RESTRICT",
             {"\"dedicated_rental\" INTEGER NOT NULL CHECK (\"dedicated_rental\" IN (0, 1))",
              "CHECK (length(portfolio_id) = 36 AND length(expense_id) = 36 AND "
              "length(property_id) = 36 AND length(use_profile_id) = 36)",
              "CHECK (stage_a_allocation_id IS NULL OR length(stage_a_allocation_id) = 36)",
              "CHECK (result_version >= 1 AND authority_revision >= 1)",
              "CHECK (lifecycle_state IN ('draft', 'committed'))",
              "CHECK (review_state IN ('current', 'stale'))",
              "CHECK (length(envelope_contract_version) BETWEEN 1 AND 40 AND "
              "length(calculation_version) BETWEEN 1 AND 80)",
              "CHECK (length(idempotency_key) BETWEEN 1 AND 128)",
              "CHECK (total_area_milliunits > 0 AND rental_area_milliunits >= 0 AND "
              "rental_area_milliunits <= total_area_milliunits)",
              "CHECK (area_unit IN ('squareFeet', 'squareMeters'))",
              "CHECK (derived_unique_rented_nights IS NULL OR derived_unique_rented_nights >= 0)",
              "CHECK (denominator_days IS NULL OR denominator_days > 0)",
              "CHECK (basis_minor >= 0 AND result_minor >= 0 AND remainder_minor >= 0 AND "
              "result_minor <= basis_minor AND result_minor + remainder_minor = basis_minor)",
              "CHECK (length(correlation_id) = 36)"}},
            {"rental_use_result_source_stays",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, result_id TEXT NOT NULL, stay_id "
             "TEXT NOT NULL, nightly_value_id TEXT, local_date TEXT NOT NULL, created_at TEXT NOT "
             "NULL",
             "nightly_value_id>stay_nightly_values.id ON DELETE RESTRICT; "
             "portfolio_id>portfolios.id ON DELETE RESTRICT; "
             "result_id>rental_use_allocation_results.id ON DELETE RESTRICT; stay_id>stays.id ON "
             "DELETE RESTRICT",
             {"CHECK (length(portfolio_id) = 36 AND length(result_id) = 36 AND length(stay_id) = "
              "36 AND length(nightly_value_id) = 36)",
              "CHECK (date(local_date) = local_date)"}},
            {"building_rental_use_proofs",
             "result_id TEXT NOT NULL PK1, payload_json TEXT NOT NULL",
             "result_id>rental_use_allocation_results.id ON DELETE RESTRICT",
             {}},
            {"rented_night_override_versions",
             "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, property_id TEXT NOT NULL, "
             "service_start_date TEXT NOT NULL, service_end_date TEXT NOT NULL, override_version "
             "INTEGER NOT NULL, predecessor_id TEXT, override_state TEXT NOT NULL, "
             "override_night_count INTEGER, reason TEXT NOT NULL, professional_note TEXT, "
             "derived_night_count INTEGER, denominator_night_count INTEGER NOT NULL, "
             "calculation_version TEXT NOT NULL, derivation_fingerprint TEXT NOT NULL, "
             "idempotency_key_hash TEXT NOT NULL, request_fingerprint TEXT NOT NULL, "
             "correlation_id TEXT NOT NULL, confirmed_at TEXT NOT NULL",
             "portfolio_id>portfolios.id ON DELETE RESTRICT; "
             "predecessor_id>rented_night_override_versions.id ON DELETE RESTRICT; "
             "property_id>properties.id ON DELETE RESTRICT",
             {"idempotency_key_hash TEXT NOT NULL UNIQUE", "CHECK (override_version >= 1)",
              "CHECK (override_state IN ('active', 'ended'))",
              "CHECK (length(correlation_id) = 36)"}},
        });
    expectIndexes(
        db, {
                "CREATE UNIQUE INDEX rental_use_results_expense_property_version ON "
                "rental_use_allocation_results (expense_id, property_id, result_version)",
                "CREATE UNIQUE INDEX rental_use_results_idempotency ON "
                "rental_use_allocation_results (expense_id, property_id, idempotency_key)",
                "CREATE INDEX rental_use_results_property_period ON "
                "rental_use_allocation_results (portfolio_id, property_id, service_start_date, "
                "review_state)",
                "CREATE INDEX rental_use_results_use_profile ON rental_use_allocation_results "
                "(use_profile_id, review_state)",
                "CREATE UNIQUE INDEX rental_use_source_result_night ON "
                "rental_use_result_source_stays (result_id, nightly_value_id)",
                "CREATE UNIQUE INDEX rental_use_source_stay_date ON "
                "rental_use_result_source_stays (stay_id, local_date, result_id)",
                "CREATE UNIQUE INDEX rental_use_source_result_date ON "
                "rental_use_result_source_stays (result_id, local_date)",
                "CREATE UNIQUE INDEX rented_night_override_scope_version ON "
                "rented_night_override_versions(portfolio_id, property_id, service_start_date, "
                "service_end_date, override_version)",
                "CREATE INDEX rented_night_override_scope_latest ON "
                "rented_night_override_versions(portfolio_id, property_id, service_start_date, "
                "service_end_date, override_version DESC)",
            });
    expectTriggers(db, {
                           {"rental_use_results_validate_insert",
                            "BEFORE INSERT ON rental_use_allocation_results",
                            {"rental_use_authority_invalid", "rental_use_profile_invalid"}},
                           {"rental_use_results_validate_commit",
                            "BEFORE UPDATE OF lifecycle_state ON rental_use_allocation_results",
                            {"rental_use_history_immutable"}},
                           {"rental_use_results_commit_integrity",
                            "BEFORE UPDATE OF lifecycle_state ON rental_use_allocation_results",
                            {"rental_use_authority_stale", "rental_use_source_count_invalid",
                             "rental_use_source_stale", "rental_use_profile_stale"}},
                           {"rental_use_results_validate_stale_transition",
                            "BEFORE UPDATE OF review_state, stale_at, stale_reason_code ON "
                            "rental_use_allocation_results",
                            {"rental_use_review_transition_invalid"}},
                           {"rental_use_results_reject_committed_delete",
                            "BEFORE DELETE ON rental_use_allocation_results",
                            {"rental_use_history_immutable"}},
                           {"rental_use_sources_validate_insert",
                            "BEFORE INSERT ON rental_use_result_source_stays",
                            {"rental_use_source_invalid"}},
                           {"rental_use_sources_reject_update",
                            "BEFORE UPDATE ON rental_use_result_source_stays",
                            {"rental_use_source_immutable"}},
                           {"rental_use_sources_reject_committed_delete",
                            "BEFORE DELETE ON rental_use_result_source_stays",
                            {"rental_use_source_immutable"}},
                           {"rental_use_results_stale_on_profile_insert",
                            "AFTER INSERT ON property_use_profiles",
                            {}},
                           {"rental_use_results_stale_on_profile_update",
                            "AFTER UPDATE OF effective_to, archived_at ON property_use_profiles",
                            {}},
                           {"rental_use_results_stale_on_stay_update",
                            "AFTER UPDATE OF active_nightly_version, archived_at, check_in_date, "
                            "check_out_date, review_state ON stays",
                            {}},
                           {"rental_use_results_stale_on_stay_lifecycle",
                            "AFTER UPDATE OF lifecycle_state ON stay_record_extensions",
                            {}},
                           {"rental_use_results_stale_on_expense_period",
                            "AFTER UPDATE OF service_start_date, service_end_date ON expenses",
                            {}},
                           {"building_rental_proof_insert",
                            "BEFORE INSERT ON building_rental_use_proofs",
                            {"building_rental_basis_invalid"}},
                           {"building_rental_proof_update",
                            "BEFORE UPDATE ON building_rental_use_proofs",
                            {"building_rental_proof_immutable"}},
                           {"building_rental_proof_delete",
                            "BEFORE DELETE ON building_rental_use_proofs",
                            {"building_rental_proof_immutable"}},
                           {"rented_night_override_reject_update",
                            "BEFORE UPDATE ON rented_night_override_versions",
                            {"rented_night_override_immutable"}},
                           {"rented_night_override_reject_delete",
                            "BEFORE DELETE ON rented_night_override_versions",
                            {"rented_night_override_immutable"}},
                       });
    const QString financial =
        storedObjectSql(db, "trigger", "rental_use_results_reject_committed_financial_update");
    EXPECT_TRUE(financial.contains("BEFORE UPDATE OF id, portfolio_id, expense_id"));
    EXPECT_FALSE(financial.contains("review_state"));
    EXPECT_TRUE(financial.contains("'rental_use_history_immutable'"));
}

// Results of the single-property expense (10000 minor units on A) against A's use profile.
class RentalUseTables : public LinkedTablesTest {
protected:
    const QString result = rid(0x501);

    // A rented-night result over March 2024 counting the three nights of the stay, or an area
    // result over the same month.
    QString resultRow(const QString& id, bool nights, int basis = 10000,
                      const char* start = "2024-03-01", int version = 1) const {
        const int percentage = nights ? 967 : 5000;
        const int share = basis * percentage / 10000;
        return QStringLiteral(
                   "INSERT INTO rental_use_allocation_results VALUES ('%1', '%2', '%3', '%4', "
                   "NULL, %5, 1, NULL, 'draft', 'current', '%6', 'env/1', 'calc/1', '%7', "
                   "'key-%1', '%8', '2024-04-01', '2024-03-01', '2024-04-01', '%9', 100000, "
                   "50000, 'squareFeet', 0, %10, %11, %12, %12, NULL, NULL, %13, %14, %15, 'USD', "
                   "NULL, NULL, NULL, '%16', '%17')")
            .arg(id, portfolio, propertyExpense, propertyA, QString::number(version),
                 nights ? QStringLiteral("rentedNightRatio") : QStringLiteral("areaRatio"),
                 hash('1'), QLatin1String(start), profile,
                 nights ? QStringLiteral("3") : QStringLiteral("NULL"),
                 nights ? QStringLiteral("31") : QStringLiteral("NULL"),
                 QString::number(percentage), QString::number(basis), QString::number(share),
                 QString::number(basis - share), rid(0x5ff), at);
    }

    QString source(int n, const QString& resultId, const char* date,
                   const QString& nightly = {}) const {
        return QStringLiteral(
                   "INSERT INTO rental_use_result_source_stays VALUES ('%1', '%2', '%3', '%4', %5, "
                   "'%6', '%7')")
            .arg(rid(0x520 + n), portfolio, resultId, stay,
                 nightly.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(nightly),
                 QLatin1String(date), at);
    }

    QStringList threeNights(const QString& resultId) const {
        return {source(1, resultId, "2024-03-01", rid(0x61)),
                source(2, resultId, "2024-03-02", rid(0x62)),
                source(3, resultId, "2024-03-03", rid(0x63))};
    }

    QString commit(const QString& resultId) const {
        return QStringLiteral(
                   "UPDATE rental_use_allocation_results SET lifecycle_state = 'committed', "
                   "committed_at = '%1' WHERE id = '%2'")
            .arg(at, resultId);
    }

    QString reviewState(const QString& resultId) {
        return scalarText(QStringLiteral("SELECT review_state || '|' || ifnull(stale_reason_code, "
                                         "'') FROM rental_use_allocation_results WHERE id = '%1'")
                              .arg(resultId));
    }

    QString overrideRow(const QString& id, int version, const QString& predecessor,
                        char key = '4') const {
        return QStringLiteral(
                   "INSERT INTO rented_night_override_versions VALUES ('%1', '%2', '%3', "
                   "'2024-03-01', '2024-03-31', %4, %5, 'active', 10, 'Owner stayed', NULL, 3, 31, "
                   "'calc/1', '%6', '%7', '%8', '%9', '%10')")
            .arg(id, portfolio, propertyA, QString::number(version), predecessor, hash('2'),
                 hash(key), hash('5'), rid(0x5fe), at);
    }
};

TEST_F(RentalUseTables, EachTriggerAbortsWithItsCode) {
    const QStringList committedNights = threeNights(result) + QStringList{commit(result)};
    const QString committedArea = commit(result);
    expectAborts(
        db,
        {
            {"rental_use_authority_invalid", {}, resultRow(result, false, 9000)},
            {"rental_use_profile_invalid", {}, resultRow(result, false, 10000, "2023-12-31")},
            {"rental_use_history_immutable",
             {resultRow(result, false), committedArea},
             QStringLiteral("UPDATE rental_use_allocation_results SET result_minor = result_minor "
                            "WHERE id = '%1'")
                 .arg(result)},
            {"rental_use_history_immutable",
             {resultRow(result, false)},
             QStringLiteral("UPDATE rental_use_allocation_results SET lifecycle_state = "
                            "'committed', committed_at = '%1', idempotency_key = 'other' WHERE id "
                            "= '%2'")
                 .arg(at, result)},
            {"rental_use_history_immutable",
             {resultRow(result, false), committedArea},
             QStringLiteral("DELETE FROM rental_use_allocation_results")},
            {"rental_use_authority_stale",
             {resultRow(result, false),
              QStringLiteral("UPDATE expenses SET original_amount_minor = 12000 WHERE id = '%1'")
                  .arg(propertyExpense)},
             commit(result)},
            {"rental_use_source_count_invalid",
             {resultRow(result, true), source(1, result, "2024-03-01", rid(0x61)),
              source(2, result, "2024-03-02", rid(0x62))},
             commit(result)},
            {"rental_use_source_stale",
             QStringList{resultRow(result, true)} + threeNights(result) +
                 QStringList{QStringLiteral("UPDATE stays SET archived_at = '%1' WHERE id = '%2'")
                                 .arg(at, stay)},
             commit(result)},
            {"rental_use_profile_stale",
             {resultRow(result, false),
              QStringLiteral("UPDATE property_use_profiles SET archived_at = '%1' WHERE id = "
                             "'%2'")
                  .arg(at, profile)},
             commit(result)},
            {"rental_use_review_transition_invalid",
             {resultRow(result, false)},
             QStringLiteral("UPDATE rental_use_allocation_results SET review_state = 'stale', "
                            "stale_at = '%1', stale_reason_code = 'x' WHERE id = '%2'")
                 .arg(at, result)},
            {"rental_use_source_invalid",
             {resultRow(result, true)},
             source(1, result, "2024-03-04")},
            {"rental_use_source_immutable",
             QStringList{resultRow(result, true)} + threeNights(result),
             QStringLiteral("UPDATE rental_use_result_source_stays SET created_at = created_at")},
            {"rental_use_source_immutable", QStringList{resultRow(result, true)} + committedNights,
             QStringLiteral("DELETE FROM rental_use_result_source_stays")},
            {"building_rental_basis_invalid",
             {resultRow(result, false)},
             QStringLiteral("INSERT INTO building_rental_use_proofs VALUES ('%1', "
                            "'{\"version\":1,\"building_fingerprint\":\"%2\"}')")
                 .arg(result, hash('b'))},
            {"rented_night_override_immutable",
             {overrideRow(rid(0x540), 1, QStringLiteral("NULL"))},
             QStringLiteral("UPDATE rented_night_override_versions SET reason = 'Other'")},
            {"rented_night_override_immutable",
             {overrideRow(rid(0x540), 1, QStringLiteral("NULL"))},
             QStringLiteral("DELETE FROM rented_night_override_versions")},
        });
}

TEST_F(RentalUseTables, CommittedResultsTurnStaleWhenASourceChanges) {
    const QString nightsResult = rid(0x511);
    const QString areaResult = rid(0x512);
    run(QStringList{resultRow(nightsResult, true),
                    resultRow(areaResult, false, 10000, "2024-03-01", 2)} +
        threeNights(nightsResult) + QStringList{commit(nightsResult), commit(areaResult)});
    EXPECT_EQ(reviewState(nightsResult), "current|");
    // Archiving the counted stay flags the result that counted it, and only that one.
    run({QStringLiteral("UPDATE stays SET archived_at = '%1', updated_at = '%1' WHERE id = '%2'")
             .arg(at, stay)});
    EXPECT_EQ(reviewState(nightsResult), "stale|source_stay_changed");
    EXPECT_EQ(reviewState(areaResult), "current|");
    // Stale is final.
    EXPECT_EQ(outcome(QStringLiteral("UPDATE rental_use_allocation_results SET review_state = "
                                     "'current', stale_at = NULL, stale_reason_code = NULL WHERE "
                                     "id = '%1'")
                          .arg(nightsResult)),
              "rental_use_review_transition_invalid");
    // A new profile over the period flags the result of another profile.
    run({QStringLiteral("INSERT INTO property_use_profiles VALUES ('%1', '%2', '%3', 100000, "
                        "60000, 'squareFeet', 0, '2024-03-15', NULL, '%4', NULL)")
             .arg(rid(0xd2), portfolio, propertyA, at)});
    EXPECT_EQ(reviewState(areaResult), "stale|use_profile_changed");
}

TEST_F(RentalUseTables, ServicePeriodAndStayLifecycleChangesFlagResults) {
    run(QStringList{resultRow(result, true)} + threeNights(result) + QStringList{commit(result)});
    run({QStringLiteral("UPDATE stay_record_extensions SET lifecycle_state = 'cancelled' WHERE "
                        "stay_id = '%1'")
             .arg(stay)});
    EXPECT_EQ(reviewState(result), "stale|source_stay_changed");
    const QString second = rid(0x513);
    run({resultRow(second, false, 10000, "2024-03-01", 2), commit(second),
         QStringLiteral("UPDATE expenses SET service_start_date = '2024-03-01', service_end_date = "
                        "'2024-04-01' WHERE id = '%1'")
             .arg(propertyExpense)});
    EXPECT_EQ(reviewState(second), "stale|service_period_changed");
}

TEST_F(RentalUseTables, ANightWithoutNightlyValueNeedsAConfirmedCompletedOrBookedStay) {
    run({resultRow(result, true)});
    EXPECT_EQ(outcome(source(1, result, "2024-03-01")), "ok");
    run({QStringLiteral("UPDATE stay_record_extensions SET lifecycle_state = 'booked' WHERE "
                        "stay_id = '%1'")
             .arg(stay)});
    EXPECT_EQ(outcome(source(2, result, "2024-03-02")), "ok");
    run({QStringLiteral("UPDATE stay_record_extensions SET lifecycle_state = 'no_show' WHERE "
                        "stay_id = '%1'")
             .arg(stay)});
    EXPECT_EQ(outcome(source(3, result, "2024-03-03")), "rental_use_source_invalid");
}

TEST_F(RentalUseTables, OverrideVersionsChainThroughTheirPredecessor) {
    run({overrideRow(rid(0x540), 1, QStringLiteral("NULL"))});
    // Version 2 without its predecessor.
    EXPECT_EQ(outcome(overrideRow(rid(0x541), 2, QStringLiteral("NULL"), '6'))
                  .rfind("CHECK constraint failed", 0),
              0u);
    EXPECT_EQ(outcome(overrideRow(rid(0x542), 2, QStringLiteral("'%1'").arg(rid(0x540)), '6')),
              "ok");
    // The same idempotency key hash again.
    EXPECT_EQ(outcome(overrideRow(rid(0x543), 3, QStringLiteral("'%1'").arg(rid(0x542)), '4')),
              "UNIQUE constraint failed: rented_night_override_versions.idempotency_key_hash");
}

TEST_F(RentalUseTables, ABuildingProofIsKeptOnceItsResultIsCommitted) {
    // A committed building split of the group expense: 5000 on A and B each, 1 on no property.
    const QString building = rid(0x571);
    const QString configuration =
        QStringLiteral(
            "{\"schema_version\":1,\"portfolio_id\":\"%1\",\"group_id\":\"%2\","
            "\"building_id\":\"%3\",\"version\":1,\"operation_id\":\"%4\","
            "\"currency\":\"USD\"}")
            .arg(portfolio, group, building, rid(0x572));
    const QString resolvedAt = QStringLiteral("2024-06-01T00:00:00.000Z");
    QStringList split{
        QStringLiteral("INSERT INTO shared_building_versions VALUES ('%1', '%2', '%3', 1, '%4', "
                       "'%5')")
            .arg(portfolio, group, building, rid(0x572), configuration),
        QStringLiteral(
            "INSERT INTO expense_building_allocation_basis VALUES ('%1', '%2', 1, 1, 1, "
            "'{\"schema_version\":1,\"review\":{\"source_id\":\"%2\",\"source_revision\":1,"
            "\"group_id\":\"%3\",\"configuration_version\":1,\"slices\":[]},"
            "\"configuration\":%4,\"excluded_minor\":\"1\",\"calculation_fingerprint\":"
            "\"%5\"}')")
            .arg(portfolio, groupExpense, group, configuration, hash('b')),
    };
    int n = 0;
    for (const QString& property : {propertyA, propertyB}) {
        ++n;
        split << QStringLiteral(
                     "INSERT INTO expense_property_allocations VALUES ('%1', '%2', '%3', '%4', 1, "
                     "1, 'draft', 'equal', 'eq/1', 5000, 'USD', NULL, NULL, 0, 'propertyGroup', "
                     "'%5', '%6', 'key-%1', '%7', NULL, '%8', '%9')")
                     .arg(rid(0x580 + n), portfolio, groupExpense, property, group, hash('f'),
                          resolvedAt, rid(0x58f), at)
              << QStringLiteral(
                     "UPDATE expense_property_allocations SET lifecycle_state = 'committed', "
                     "committed_at = '%1' WHERE id = '%2'")
                     .arg(at, rid(0x580 + n))
              << QStringLiteral(
                     "INSERT INTO allocation_membership_snapshots VALUES ('%1', '%2', '%3', 1, "
                     "'%4', %5, 'propertyGroup', '%6', '%7', '%8', '%9', '%10')")
                     .arg(rid(0x590 + n), portfolio, groupExpense, property, QString::number(n),
                          group, hash('f'), resolvedAt, rid(0x58f), at);
    }
    split << QStringLiteral("UPDATE expenses SET allocation_state = 'committed' WHERE id = '%1'")
                 .arg(groupExpense);
    run(split);
    // The area result of A's share, drafted with its building proof.
    const QString shareResult = rid(0x5a1);
    run({QStringLiteral(
             "INSERT INTO rental_use_allocation_results VALUES ('%1', '%2', '%3', '%4', '%5', 1, "
             "1, 1, "
             "'draft', 'current', 'areaRatio', 'env/1', 'calc/1', '%6', 'key-1', '2024-03-01', "
             "'2024-04-01', '2024-03-01', '2024-04-01', '%7', 100000, 50000, 'squareFeet', 0, "
             "NULL, "
             "NULL, 5000, 5000, NULL, NULL, 5000, 2500, 2500, 'USD', NULL, NULL, NULL, '%8', '%9')")
             .arg(shareResult, portfolio, groupExpense, propertyA, rid(0x581), hash('1'), profile,
                  rid(0x5ff), at)});
    const auto proof = [&shareResult](char fingerprint) {
        return QStringLiteral(
                   "INSERT INTO building_rental_use_proofs VALUES ('%1', "
                   "'{\"version\":1,\"building_fingerprint\":\"%2\"}')")
            .arg(shareResult, hash(fingerprint));
    };
    // The proof must carry the fingerprint of the split's building calculation.
    EXPECT_EQ(outcome(proof('c')), "building_rental_basis_invalid");
    run({proof('b')});
    EXPECT_EQ(outcome(QStringLiteral("UPDATE building_rental_use_proofs SET payload_json = "
                                     "payload_json")),
              "building_rental_proof_immutable");
    run({commit(shareResult)});
    EXPECT_EQ(outcome(QStringLiteral("DELETE FROM building_rental_use_proofs")),
              "building_rental_proof_immutable");
}

// A second file made by an older build, with the core tables, the parents and their rows and
// the Stage A tables; each test adds the rental-use tables in an older shape.
class OlderRentalUseFile : public LinkedTablesTest {
protected:
    sqlite::Connection older = open(QStringLiteral("older.sqlite3"));

    void SetUp() override {
        LinkedTablesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        createCoreSchema(older);
        if (HasFatalFailure()) {
            return;
        }
        ok(
            older.run("INSERT INTO portfolios (id, display_name, is_active, created_at, "
                      "updated_at) VALUES (?, 'My Portfolio', 1, ?, ?)",
                      portfolioId, createdAt, createdAt));
        for (const char* sql : parentStandIns) {
            ok(older.exec(sql));
        }
        for (const QString& sql : parentRows()) {
            ok(older.exec(sql.toUtf8()));
        }
        ASSERT_TRUE(stage_a_allocation_tables::createStageAAllocationSchema(older).has_value());
    }
};

// A file between the stay-date and the booked-night steps: its counting triggers still take
// completed stays only.
class BookedNightStep : public OlderRentalUseFile {
protected:
    void SetUp() override {
        OlderRentalUseFile::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        QStringList statements{rental::rentalUseAllocationResultRows().createStatement(),
                               rental::rentalUseResultSourceStayRows().createStatement()};
        statements << rental::declaredIndexStatements();
        for (const QString& sql : statements) {
            ok(older.exec(sql.toUtf8()));
        }
        ASSERT_TRUE(rental::createRentalUseTriggers(older).has_value());
        ASSERT_TRUE(rental::applyRentedNightOverridePersistenceMigration(older).has_value());
        ASSERT_TRUE(rental::applyRentalUseStayDatesMigration(older).has_value());
    }
};

TEST_F(BookedNightStep, WidensTheStayLifecycleAndFlagsOverlappingNightResults) {
    const QString booked = rid(0x552);
    const QString area = rid(0x553);
    const QStringList statements = QStringList{
        QStringLiteral(
            "INSERT INTO rental_use_allocation_results VALUES ('%1', '%2', '%3', '%4', NULL, "
            "1, 1, NULL, 'draft', 'current', 'rentedNightRatio', 'env/1', 'calc/1', '%5', "
            "'key-1', '2024-03-01', '2024-04-01', '2024-03-01', '2024-04-01', '%6', 100000, "
            "50000, 'squareFeet', 0, 1, 31, 322, 322, NULL, NULL, 10000, 322, 9678, 'USD', "
            "NULL, NULL, NULL, '%7', '%8')")
            .arg(rid(0x551), portfolio, propertyExpense, propertyA, hash('1'), profile, rid(0x5ff),
                 at),
        QStringLiteral("INSERT INTO rental_use_result_source_stays VALUES ('%1', '%2', '%3', "
                       "'%4', NULL, '2024-03-01', '%5')")
            .arg(rid(0x554), portfolio, rid(0x551), stay, at),
        QStringLiteral("UPDATE rental_use_allocation_results SET lifecycle_state = "
                       "'committed', committed_at = '%1' WHERE id = '%2'")
            .arg(at, rid(0x551)),
        QStringLiteral(
            "INSERT INTO rental_use_allocation_results VALUES ('%1', '%2', '%3', '%4', NULL, "
            "2, 1, NULL, 'committed', 'current', 'areaRatio', 'env/1', 'calc/1', '%5', "
            "'key-2', '2024-03-01', '2024-04-01', '2024-03-01', '2024-04-01', '%6', 100000, "
            "50000, 'squareFeet', 0, NULL, NULL, 5000, 5000, NULL, NULL, 10000, 5000, 5000, "
            "'USD', '%7', NULL, NULL, '%8', '%7')")
            .arg(area, portfolio, propertyExpense, propertyA, hash('1'), profile, at, rid(0x5ff)),
        // A booked stay in the same month.
        QStringLiteral("INSERT INTO stays VALUES ('%1', '%2', '%3', '2024-03-20', "
                       "'2024-03-22', 'confirmed', 'v1', '%4', NULL)")
            .arg(booked, portfolio, propertyA, at),
        QStringLiteral("INSERT INTO stay_record_extensions VALUES ('%1', '%2', 'booked', '%3')")
            .arg(booked, portfolio, at),
    };
    for (const QString& sql : statements) {
        ok(older.exec(sql.toUtf8()));
    }
    const QString refused = QStringLiteral(
                                "INSERT INTO rental_use_allocation_results VALUES ('%1', '%2', "
                                "'%3', '%4', NULL, 3, 1, NULL, 'draft', 'current', "
                                "'rentedNightRatio', 'env/1', 'calc/1', '%5', 'key-3', "
                                "'2024-03-01', '2024-04-01', '2024-03-01', '2024-04-01', '%6', "
                                "100000, 50000, 'squareFeet', 0, 1, 31, 322, 322, NULL, NULL, "
                                "10000, 322, 9678, 'USD', NULL, NULL, NULL, '%7', '%8')")
                                .arg(rid(0x555), portfolio, propertyExpense, propertyA, hash('1'),
                                     profile, rid(0x5ff), at);
    ok(older.exec(refused.toUtf8()));
    const QString bookedNight =
        QStringLiteral(
            "INSERT INTO rental_use_result_source_stays VALUES ('%1', '%2', '%3', "
            "'%4', NULL, '2024-03-20', '%5')")
            .arg(rid(0x556), portfolio, rid(0x555), booked, at);
    EXPECT_EQ(outcomeOf(older, bookedNight), "rental_use_source_invalid");

    const QString now = QStringLiteral("2025-02-01T00:00:00.000Z");
    auto done = rental::applyRentalUseBookedNightsMigration(older, now);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(outcomeOf(older, bookedNight), "ok");
    EXPECT_EQ(rows(older,
                   "SELECT id, review_state, stale_at, stale_reason_code FROM "
                   "rental_use_allocation_results WHERE lifecycle_state = 'committed' ORDER "
                   "BY id"),
              (QStringList{rid(0x551) + "|stale|" + now + "|booked_night_policy_changed",
                           area + "|current|NULL|NULL"}));
    // The triggers now hold the widened condition; a second run leaves them as they are.
    const QString widened = storedObjectSql(older, "trigger", "rental_use_sources_validate_insert");
    EXPECT_TRUE(widened.contains("'completed') IN ('completed', 'booked')"));
    ASSERT_TRUE(rental::applyRentalUseBookedNightsMigration(older, now).has_value());
    EXPECT_EQ(storedObjectSql(older, "trigger", "rental_use_sources_validate_insert"), widened);

    // A trigger without the completed-only condition is not one this step knows.
    ok(older.exec("DROP TRIGGER rental_use_results_commit_integrity"));
    ok(
        older.exec("CREATE TRIGGER rental_use_results_commit_integrity BEFORE UPDATE OF "
                   "lifecycle_state ON rental_use_allocation_results BEGIN SELECT 1; END"));
    auto refusedStep = rental::applyRentalUseBookedNightsMigration(older, now);
    ASSERT_FALSE(refusedStep.has_value());
    EXPECT_EQ(corruptCode(refusedStep.error()), "rental_use_booked_night_guard");
}

TEST_F(OlderRentalUseFile, StayDateStepRebuildsASourceTableWhoseNightIsRequired) {
    // The first shape of the source table, with the night required, holding one counted night.
    QString firstShape = rental::rentalUseResultSourceStayRows().createStatement();
    firstShape.replace(QStringLiteral("\"nightly_value_id\" TEXT NULL"),
                       QStringLiteral("\"nightly_value_id\" TEXT NOT NULL"));
    ok(older.exec(rental::rentalUseAllocationResultRows().createStatement().toUtf8()));
    ok(older.exec(firstShape.toUtf8()));
    for (const QString& sql : rental::declaredIndexStatements()) {
        ok(older.exec(sql.toUtf8()));
    }
    ok(older.exec(
        QStringLiteral(
            "INSERT INTO rental_use_allocation_results VALUES ('%1', '%2', '%3', '%4', NULL, 1, 1, "
            "NULL, 'draft', 'current', 'rentedNightRatio', 'env/1', 'calc/1', '%5', 'key-1', "
            "'2024-03-01', '2024-04-01', '2024-03-01', '2024-04-01', '%6', 100000, 50000, "
            "'squareFeet', 0, 1, 31, 322, 322, NULL, NULL, 10000, 322, 9678, 'USD', NULL, NULL, "
            "NULL, '%7', '%8')")
            .arg(rid(0x562), portfolio, propertyExpense, propertyA, hash('1'), profile, rid(0x5ff),
                 at)
            .toUtf8()));
    ok(older.exec(QStringLiteral("INSERT INTO rental_use_result_source_stays VALUES ('%1', '%2', "
                                 "'%3', '%4', '%5', '2024-03-01', '%6')")
                      .arg(rid(0x561), portfolio, rid(0x562), stay, rid(0x61), at)
                      .toUtf8()));
    ASSERT_TRUE(rental::createRentalUseTriggers(older).has_value());
    ASSERT_TRUE(schema_steps::columnNotNull(older, QStringLiteral("rental_use_result_source_stays"),
                                            QStringLiteral("nightly_value_id"))
                    .value_or(false));

    auto done = rental::applyRentalUseStayDatesMigration(older);
    ASSERT_TRUE(done.has_value()) << describe(done.error());
    EXPECT_EQ(columnsOf(older, "rental_use_result_source_stays"),
              "id TEXT NOT NULL PK1, portfolio_id TEXT NOT NULL, result_id TEXT NOT NULL, stay_id "
              "TEXT NOT NULL, nightly_value_id TEXT, local_date TEXT NOT NULL, created_at TEXT NOT "
              "NULL");
    EXPECT_TRUE(storedObjectSql(older, "table", "rental_use_result_source_stays")
                    .startsWith("CREATE TABLE \"rental_use_result_source_stays\""));
    for (const char* name : {"rental_use_source_result_night", "rental_use_source_stay_date",
                             "rental_use_source_result_date"}) {
        EXPECT_FALSE(storedObjectSql(older, "index", QString::fromLatin1(name)).isEmpty()) << name;
    }
    EXPECT_FALSE(storedObjectSql(older, "trigger", "rental_use_sources_reject_update").isEmpty());
    EXPECT_TRUE(storedObjectSql(older, "trigger", "rental_use_results_commit_integrity")
                    .contains("src.local_date < s.check_in_date"));
    EXPECT_FALSE(
        storedObjectSql(older, "trigger", "rental_use_results_stale_on_expense_period").isEmpty());
    EXPECT_EQ(rows(older, "SELECT id, nightly_value_id FROM rental_use_result_source_stays"),
              QStringList{rid(0x561) + u'|' + rid(0x61)});
    // A night may now rest on the stay's confirmed dates alone.
    ok(older.exec(QStringLiteral("INSERT INTO rental_use_result_source_stays VALUES ('%1', '%2', "
                                 "'%3', '%4', NULL, '2024-03-02', '%5')")
                      .arg(rid(0x563), portfolio, rid(0x562), stay, at)
                      .toUtf8()));
}

}  // namespace
}  // namespace corvel::data::testing
