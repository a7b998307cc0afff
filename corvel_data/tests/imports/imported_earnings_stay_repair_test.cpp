#include "corvel_data/imports/import_startup_repairs.h"

#include "corvel_data/sqlite/statement_gate.h"
#include "corvel_data/tests/imports/import_repair_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::DomainId;

class EarningsStayRepairTest : public testing::ImportRepairTest {
protected:
    struct EarningsRow {
        DomainId batch;
        DomainId row;
        QList<domain::IncomeTransactionRecord> incomes;
    };

    // A committed earnings row whose income and platform fee have no stay.
    EarningsRow earningsRow(const QString& checkIn, const QString& checkOut, char fill,
                            std::int64_t amount = 30000,
                            std::optional<DomainId> batchId = std::nullopt) {
        const DomainId batchOf = batchId.value_or(batch("airbnb_earnings_us_en"));
        const QString identity =
            QStringLiteral("r:%1|ref:%2|in:%3|out:%4")
                .arg(QChar::fromLatin1(fill), fingerprint(fill), checkIn, checkOut);
        const DomainId row = sourceRow(batchOf, identity, fingerprint(fill));
        const auto incomes =
            importedIncome(batchOf, row,
                           {ImportedLine{.amount = amount, .sourceFingerprint = fingerprint(fill)},
                            ImportedLine{.treatment = QStringLiteral("platform_fee"),
                                         .amount = -1500,
                                         .sourceFingerprint = std::nullopt}});
        for (const auto& income : incomes) {
            link(batchOf, row, "income", income.id, "income_transactions");
        }
        commitRow(row);
        return {batchOf, row, incomes};
    }

    StartupRepairOutcome repairDirectly() {
        auto repaired = ImportStartupRepairs().repairImportedEarningsStays(
            gateway->database(), gateway->idGenerator(), domain::Instant::now());
        if (!repaired) {
            throw std::runtime_error("repair: " + repaired.error().code().toStdString());
        }
        return *repaired;
    }

    // The stay that the repair gave the row: "lifecycle|review|source|import key|group".
    QString repairedStay(const DomainId& row) {
        return one(QByteArray("SELECT x.lifecycle_state || '|' || s.review_state || '|' || "
                              "s.source_kind || '|' || (s.import_link_key = l.batch_id) || '|' || "
                              "(x.manual_entry_group_id = l.row_id) FROM import_record_links l "
                              "JOIN stays s ON s.id = l.record_id JOIN stay_record_extensions x "
                              "ON x.stay_id = s.id WHERE l.idempotency_key = 'stay-repair-") +
                   row.text().toUtf8() + "'");
    }
};

TEST_F(EarningsStayRepairTest, AnOpenRestoresTheMissingStayOnceWithItsLinkAndAuditEvent) {
    const EarningsRow earnings =
        earningsRow(QStringLiteral("2025-06-01"), QStringLiteral("2025-06-04"), 'a');
    ASSERT_EQ(count("stays"), 0);

    reopenWithRepairs();
    EXPECT_EQ(count("stays"), 1);
    EXPECT_EQ(repairedStay(earnings.row), QStringLiteral("completed|confirmed|import|1|1"));
    const QString stayId = one("SELECT id FROM stays");
    EXPECT_EQ(query("SELECT DISTINCT stay_id FROM income_transactions"), QStringList{stayId});
    EXPECT_EQ(
        query("SELECT record_kind, record_id, idempotency_key FROM import_record_links "
              "WHERE record_kind = 'stay'"),
        QStringList{QStringLiteral("stay|%1|stay-repair-%2").arg(stayId, earnings.row.text())});
    EXPECT_EQ(query("SELECT action_kind, entity_type, entity_id, metadata_json FROM audit_events "
                    "WHERE metadata_json LIKE '%import_earnings_stay_repair%'"),
              QStringList{QStringLiteral("stayBundleCommitted|stay|%1|{\"operation\":\"import_"
                                         "earnings_stay_repair\",\"record_count\":\"2\"}")
                              .arg(stayId)});
    // The incomes keep the instant the import gave them.
    EXPECT_EQ(one("SELECT count(*) FROM income_transactions WHERE updated_at <> created_at"),
              QStringLiteral("0"));

    const QString auditBefore = one("SELECT count(*) FROM audit_events");
    reopenWithRepairs();
    EXPECT_EQ(count("stays"), 1);
    EXPECT_EQ(one("SELECT count(*) FROM import_record_links WHERE record_kind = 'stay'"),
              QStringLiteral("1"));
    EXPECT_EQ(one("SELECT count(*) FROM audit_events"), auditBefore);
}

TEST_F(EarningsStayRepairTest, ACandidateThatCannotBeReadIsSkippedAndCountedAndTheOthersRepaired) {
    const EarningsRow first =
        earningsRow(QStringLiteral("2025-06-01"), QStringLiteral("2025-06-04"), 'a');
    // A second portfolio whose id ends in letters that are not hex digits (the schema lets it
    // through, no domain id reads it), with a listing, a mapping and a committed earnings row of
    // its own.
    const QString broken = QStringLiteral("01890a5d-ac96-774b-bcce-b302099a80zz");
    const QString at = QString::fromLatin1(createdText);
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at, "
                 "archived_at) VALUES (?, 'Broken', 0, ?2, ?2, NULL)",
                 broken, at));
    const DomainId moved = usdListing(QStringLiteral("Moved"));
    ok(db().run("UPDATE properties SET portfolio_id = ? WHERE id = ?", broken, moved.text()));
    const DomainId mapping = newId();
    const DomainId brokenBatch = newId();
    const DomainId brokenRow = newId();
    ok(
        db().run("INSERT INTO import_listing_mappings (id, portfolio_id, source_profile_id, "
                 "source_listing_key, property_id, state, status, user_confirmed, version, "
                 "source_provenance, created_at, updated_at, archived_at) VALUES (?, ?, "
                 "'airbnb_earnings_us_en', 'moved', ?, 'confirmed', 'active', 1, 1, 'csv', ?4, "
                 "?4, NULL)",
                 mapping.text(), broken, moved.text(), at));
    ok(
        db().run("INSERT INTO import_batches (id, portfolio_id, source_profile_id, "
                 "source_profile_version, file_hash, file_duplicate_decision, preview_status, "
                 "commit_status, rollback_status, idempotency_key, created_at, updated_at, "
                 "committed_at) VALUES (?, ?, 'airbnb_earnings_us_en', '1.0.0', ?, 'none', "
                 "'ready', 'committed', 'eligible', 'preview-broken', ?4, ?4, ?4)",
                 brokenBatch.text(), broken, fingerprint('d'), at));
    ok(db().run(
        "INSERT INTO import_rows (id, batch_id, row_index, row_fingerprint, "
        "sanitized_row_identity, source_listing_key, mapping_id, property_id, "
        "duplicate_decision, status, created_at, updated_at) VALUES (?, ?, 0, ?, "
        "'r:b|ref:b|in:2025-07-01|out:2025-07-03', 'moved', ?, ?, 'none', 'committed', "
        "?6, ?6)",
        brokenRow.text(), brokenBatch.text(), fingerprint('b'), mapping.text(), moved.text(), at));

    const StartupRepairOutcome outcome = repairDirectly();
    EXPECT_EQ(outcome.repaired, 1);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(repairedStay(first.row), QStringLiteral("completed|confirmed|import|1|1"));
    // What changed, for a caller to journal: the stay, both incomes and the link.
    QStringList kinds;
    for (const StartupRepairChange& change : outcome.changes) {
        kinds << change.recordKind;
    }
    EXPECT_EQ(kinds, (QStringList{"stay", "income", "income", "import_record_link"}));
    // The open goes on past it, at every start.
    EXPECT_NO_THROW(reopenWithRepairs());
}

// Fails the insert of a repaired stay's link with the given error.
class EarningsStayLinkGate : public sqlite::StatementGate {
public:
    explicit EarningsStayLinkGate(int extendedCode) : extendedCode_(extendedCode) {}

    std::optional<sqlite::SqliteError> refuse(
        const sqlite::GatedStatement& statement) const override {
        if (!statement.sql.startsWith(QByteArrayView("INSERT INTO import_record_links"))) {
            return std::nullopt;
        }
        return sqlite::SqliteError(extendedCode_, QStringLiteral("refused by the test"));
    }

private:
    int extendedCode_;
};

TEST_F(EarningsStayRepairTest, ARefusedWriteCostsItsCandidateButAFailingDatabaseEndsTheRepair) {
    earningsRow(QStringLiteral("2025-06-01"), QStringLiteral("2025-06-04"), 'a');
    struct Case {
        const char* name;
        int extendedCode;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"guard trigger abort", 1811, std::nullopt},
        {"disk full", 13, QStringLiteral("db_storage_capacity_exhausted")},
        {"I/O error", 266, QStringLiteral("db_operation_failed")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        db().setStatementGate(std::make_shared<EarningsStayLinkGate>(test.extendedCode));
        const auto repaired = ImportStartupRepairs().repairImportedEarningsStays(
            gateway->database(), gateway->idGenerator(), domain::Instant::now());
        db().setStatementGate(nullptr);
        if (test.failure) {
            ASSERT_FALSE(repaired.has_value());
            EXPECT_EQ(repaired.error().code(), *test.failure);
        } else {
            ASSERT_TRUE(repaired.has_value());
            EXPECT_EQ(repaired->repaired, 0);
            EXPECT_EQ(repaired->skipped, 1);
            EXPECT_TRUE(repaired->changes.isEmpty());
        }
        // The candidate's stay went with its savepoint: the next open tries again.
        EXPECT_EQ(count("stays"), 0);
    }
    EXPECT_EQ(repairDirectly().repaired, 1);
}

TEST_F(EarningsStayRepairTest, RowsTheRepairCannotProveAreLeftAlone) {
    struct Case {
        const char* name;
        std::int64_t amount;
        QString checkOut;
        std::function<void(const EarningsRow&)> change;
    };
    const std::vector<Case> cases{
        {"refund as principal", -1, QStringLiteral("2025-06-04"), {}},
        {"check-out on check-in", 30000, QStringLiteral("2025-06-01"), {}},
        {"income edited since", 30000, QStringLiteral("2025-06-04"),
         [this](const EarningsRow& row) {
             ok(
                 db().run("UPDATE income_record_extensions SET authority_revision = 2 WHERE "
                          "income_transaction_id = ?",
                          row.incomes.first().id.text()));
         }},
        {"income link rolled back", 30000, QStringLiteral("2025-06-04"),
         [this](const EarningsRow& row) {
             ok(
                 db().run("UPDATE import_record_links SET rolled_back_at = created_at WHERE "
                          "record_id = ?",
                          row.incomes.last().id.text()));
         }},
    };
    char fill = 'c';
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const EarningsRow row =
            earningsRow(QStringLiteral("2025-06-01"), test.checkOut, fill++, test.amount);
        if (test.change) {
            test.change(row);
        }
        const StartupRepairOutcome outcome = repairDirectly();
        EXPECT_EQ(outcome.repaired, 0);
        EXPECT_EQ(outcome.skipped, 0);
        EXPECT_EQ(count("stays"), 0);
        // Out of the next case's way: a conflicted batch has no candidates.
        ok(db().run("UPDATE import_batches SET rollback_status = 'conflicted' WHERE id = ?",
                    row.batch.text()));
    }
}

TEST_F(EarningsStayRepairTest, TheLifecycleFollowsTodayAndOccupiedNightsWaitForReview) {
    // Over today, still ahead, and one sharing nights with a booked stay of the listing.
    const EarningsRow over = earningsRow(localDay(-3), localDay(0), 'a');
    const EarningsRow ahead = earningsRow(localDay(0), localDay(1), 'b');
    auto booked = stayDraft();
    booked.checkIn = testing::incomeDate("2031-01-02");
    booked.checkOut = testing::incomeDate("2031-01-05");
    committed(stayCommand(booked, {}, {}, domain::NightlyBreakdownState::incomplete, std::nullopt));
    const EarningsRow shared =
        earningsRow(QStringLiteral("2031-01-01"), QStringLiteral("2031-01-03"), 'c');

    const StartupRepairOutcome outcome = repairDirectly();
    EXPECT_EQ(outcome.repaired, 3);
    EXPECT_EQ(repairedStay(over.row), QStringLiteral("completed|confirmed|import|1|1"));
    EXPECT_EQ(repairedStay(ahead.row), QStringLiteral("booked|confirmed|import|1|1"));
    EXPECT_EQ(repairedStay(shared.row), QStringLiteral("review_required|confirmed|import|1|1"));
}

}  // namespace
}  // namespace corvel::data
