#include "corvel_data/replica/canonical_import_family_v1.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/recovery/historical_financial_load_v1.h"
#include "corvel_data/replica/shared_imports_v1.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/sqlite_error.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/income/income_repository_fixture.h"
#include "corvel_data/tests/replica/import_value_fixtures.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace corvel::data {
namespace {

using namespace testing;
using sync::CanonicalMap;
using sync::CanonicalValue;

// Every data statement and every dropped trigger run on the connection, in full.
struct ImportWriteTrace {
    QStringList statements;

    static int onStatement(unsigned, void* context, void*, void* text) {
        const QString sql = QString::fromUtf8(static_cast<const char*>(text));
        if (sql.startsWith(u"INSERT") || sql.startsWith(u"UPDATE") ||
            sql.startsWith(u"DROP TRIGGER")) {
            static_cast<ImportWriteTrace*>(context)->statements << sql;
        }
        return 0;
    }

    qsizetype count(QStringView prefix) const {
        return std::count_if(statements.cbegin(), statements.cend(),
                             [prefix](const QString& sql) { return sql.startsWith(prefix); });
    }

    // The times the link guard was suspended.
    qsizetype suspensions() const {
        return count(u"DROP TRIGGER \"import_links_validate_insert\"");
    }

    qsizetype first(QStringView prefix) const {
        for (qsizetype index = 0; index < statements.size(); ++index) {
            if (statements.at(index).startsWith(prefix)) {
                return index;
            }
        }
        return -1;
    }
};

class CanonicalImportFamilyV1Test : public IncomeRepositoryTest {
protected:
    // The fixture contents moved into this workspace's portfolio and listing.
    SharedImportsV1 family(ImportContents contents) const {
        for (auto& [kind, content] : contents) {
            if (content.find(QStringLiteral("portfolio_id")) != nullptr) {
                content.insert(QStringLiteral("portfolio_id"), portfolio.text());
            }
            if (content.value(QStringLiteral("property_id")) ==
                CanonicalValue(import_ids::listing)) {
                content.insert(QStringLiteral("property_id"), property.text());
            }
        }
        return importFamily(contents, portfolio.text()).value();
    }

    // The linked stay as an import of the batch; `archivedAt` null for a live stay.
    void stay(const QString& updatedAt, const QVariant& archivedAt = {}) {
        runStatement(db(),
                     "INSERT INTO stays VALUES (?, ?, ?, '2025-06-01', '2025-06-04', 30000, 'USD', "
                     "'import', NULL, NULL, ?, 'confirmed', 'incomplete', NULL, ?, ?, ?)",
                     {import_ids::stay, portfolio.text(), property.text(), import_ids::batch,
                      import_ids::at, updatedAt, archivedAt});
    }

    // An imported expense of the batch at authority revision `revision`.
    void expense(qint64 revision, const QString& updatedAt) {
        const QString category =
            selectRows(db(), "SELECT id FROM expense_categories LIMIT 1").value(0).text(u"id");
        runStatement(
            db(),
            "INSERT INTO expenses (id, portfolio_id, category_id, expense_date, "
            "original_amount_minor, original_currency_code, source_kind, source_key, "
            "source_fingerprint, import_link_key, "
            "receipt_expectation, review_state, treatment_kind, target_kind, "
            "target_ref_id, allocation_state, authority_revision, created_at, updated_at) "
            "VALUES (?, ?, ?, '2025-06-01', 5000, 'USD', 'import', 'import-expense-1', ?, ?, "
            "'expected', "
            "'pending', 'operating', 'property', ?, 'notRequired', ?, ?, ?)",
            {import_ids::stay, portfolio.text(), category, QString(64, u'7'), import_ids::batch,
             property.text(), revision, import_ids::at, updatedAt});
    }

    QList<SqlRow> triggers() {
        return selectRows(db(),
                          "SELECT name, sql FROM sqlite_master WHERE type='trigger' ORDER BY name");
    }

    // The family written in a transaction of its own, committed when it passes and rolled back
    // when it fails; the failure's code. With `historical` the write runs inside a historical
    // financial load of the transaction. `inside` runs in the transaction after the write.
    std::optional<QString> written(
        const SharedImportsV1& target, const std::function<void()>& linked = [] {},
        bool historical = false, ImportWriteTrace* trace = nullptr,
        const std::function<void()>& inside = [] {}) {
        runStatement(db(), "BEGIN IMMEDIATE");
        SyncTransaction transaction(gateway->database());
        sqlite3* handle = db().nativeHandle();
        if (trace != nullptr) {
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &ImportWriteTrace::onStatement, trace);
        }
        std::optional<QString> failure;
        try {
            const auto write = [&] {
                CanonicalImportFamilyV1().materialize(*gateway, transaction, target, linked);
            };
            if (historical) {
                HistoricalFinancialLoadV1::run(*gateway, transaction, write);
            } else {
                write();
            }
        } catch (const sync::SyncFailure& refused) {
            failure = refused.code;
        } catch (const sqlite::SqliteError& error) {
            failure = QStringLiteral("sqlite: ") + error.message();
        }
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        inside();
        runStatement(db(), failure ? "ROLLBACK" : "COMMIT");
        return failure;
    }

    std::optional<QString> withStay(const SharedImportsV1& target,
                                    ImportWriteTrace* trace = nullptr) {
        return written(
            target, [this] { stay(import_ids::at); }, false, trace);
    }

    QString capturedDigests() {
        const auto captured = SharedImportsV1::capture(db(), portfolio).value();
        QStringList digests;
        for (const SharedImportValueV1& value : captured.values()) {
            digests << value.digest();
        }
        return digests.join(u',');
    }

    static QString digests(const SharedImportsV1& family) {
        QStringList digests;
        for (const SharedImportValueV1& value : family.values()) {
            digests << value.digest();
        }
        return digests.join(u',');
    }
};

TEST_F(CanonicalImportFamilyV1Test, WritesANewCommittedImportAndRewritesItWithoutInserts) {
    const SharedImportsV1 target = family(consistentImports());
    ImportWriteTrace first;
    ASSERT_EQ(withStay(target, &first), std::nullopt);
    EXPECT_EQ(capturedDigests(), digests(target));
    // The new row with a mapping went in while that mapping was active.
    const qsizetype rowInsert = first.first(u"INSERT INTO import_rows");
    ASSERT_GE(rowInsert, 1);
    EXPECT_TRUE(first.statements.at(rowInsert - 1).contains(u"status='active'"));

    ImportWriteTrace again;
    ASSERT_EQ(written(
                  target, [] {}, false, &again),
              std::nullopt);
    EXPECT_EQ(again.count(u"INSERT"), 0);
    EXPECT_GT(again.count(u"UPDATE import_listing_mappings"), 0);
    EXPECT_EQ(capturedDigests(), digests(target));
}

TEST_F(CanonicalImportFamilyV1Test, ANewBatchCommittedAndRolledBackPassesThroughEveryState) {
    using namespace import_ids;
    ImportContents contents = consistentImports();
    for (auto& [kind, content] : contents) {
        if (kind == ImportKind::batch) {
            content = importWith(content, {{"rollback_status", "rolledBack"},
                                           {"rolled_back_at", later},
                                           {"rollback_idempotency_key", "rollback-1"}});
        } else if (kind == ImportKind::link) {
            content = importWith(content, {{"rolled_back_at", later}});
        } else if (kind == ImportKind::row &&
                   content.value(QStringLiteral("id")) == CanonicalValue(row)) {
            content = importWith(content, {{"status", "rolledBack"}});
        }
    }
    const SharedImportsV1 target = family(contents);
    ImportWriteTrace trace;
    ASSERT_EQ(withStay(target, &trace), std::nullopt);
    EXPECT_EQ(capturedDigests(), digests(target));
    const qsizetype commit = trace.first(u"UPDATE import_batches SET commit_status");
    const qsizetype rollback = trace.first(u"UPDATE import_batches SET rollback_status");
    EXPECT_LT(trace.first(u"INSERT INTO import_record_links"), commit);
    EXPECT_LT(commit, rollback);
}

TEST_F(CanonicalImportFamilyV1Test, AStayThatMovedOnTakesItsLinkAndKeepsItsState) {
    const SharedImportsV1 target = family(consistentImports());
    const QString later = import_ids::later;
    ASSERT_EQ(written(target, [&] { stay(later, later); }), std::nullopt);
    const SqlRow restored =
        selectRows(db(), "SELECT updated_at, archived_at FROM stays WHERE id=?", {import_ids::stay})
            .value(0);
    EXPECT_EQ(restored.text(u"updated_at"), later);
    EXPECT_EQ(restored.text(u"archived_at"), later);
    EXPECT_EQ(capturedDigests(), digests(target));
}

TEST_F(CanonicalImportFamilyV1Test, AnExpenseLinkOfAnOlderAuthorityNeedsAHistoricalLoad) {
    using namespace import_ids;
    ImportContents contents = consistentImports();
    for (auto& [kind, content] : contents) {
        if (kind == ImportKind::link) {
            content = importWith(
                content, {{"record_kind", "expense"}, {"authority_token_at_commit", "1:" + at}});
        }
    }
    const SharedImportsV1 target = family(contents);
    const auto olderExpense = [this] { expense(2, import_ids::later); };
    EXPECT_EQ(written(target, olderExpense),
              QStringLiteral("import_expense_authority_requires_rebase"));

    const QList<SqlRow> before = triggers();
    ImportWriteTrace failed;
    QList<SqlRow> during;
    // A link insert that fails still gets the guard back before the failure goes on.
    EXPECT_NE(written(
                  target,
                  [&] {
                      olderExpense();
                      runStatement(db(),
                                   "CREATE TRIGGER import_write_test_refusal BEFORE INSERT ON "
                                   "import_record_links BEGIN SELECT RAISE(ABORT, "
                                   "'refused_by_test'); END");
                  },
                  true, &failed,
                  [&] {
                      during = triggers();
                      runStatement(db(), "DROP TRIGGER import_write_test_refusal");
                  }),
              std::nullopt);
    EXPECT_EQ(failed.suspensions(), 1);
    ASSERT_EQ(during.size(), before.size() + 1);
    during.removeIf([](const SqlRow& trigger) {
        return trigger.text(u"name") == u"import_write_test_refusal";
    });
    EXPECT_EQ(during, before);

    ImportWriteTrace trace;
    ASSERT_EQ(written(target, olderExpense, true, &trace), std::nullopt);
    EXPECT_EQ(trace.suspensions(), 1);
    EXPECT_EQ(triggers(), before);
    EXPECT_EQ(capturedDigests(), digests(target));
}

// An earnings import that created a stay, and a reservations import whose cancelling row links
// that stay while the stay still carries the earnings batch.
class CanonicalImportCancellationTest : public CanonicalImportFamilyV1Test {
protected:
    const QString reservations = QStringLiteral("01890a5d-ac96-7000-8000-0000000002b1");
    const QString reservationsMapping = QStringLiteral("01890a5d-ac96-7000-8000-0000000002a1");
    const QString cancellingRow = QStringLiteral("01890a5d-ac96-7000-8000-0000000002c1");
    const QString cancellingLink = QStringLiteral("01890a5d-ac96-7000-8000-0000000002d1");

    static QString referenceToken() {
        return QStringLiteral("ref:") + base::Sha256::hexDigest(QByteArrayLiteral(
                                            "reference|airbnb_reservations_us_en|HMABC12345"));
    }

    ImportContents earnings() const {
        ImportContents contents = consistentImports();
        for (auto& [kind, content] : contents) {
            if (kind == ImportKind::row &&
                content.value(QStringLiteral("id")) == CanonicalValue(import_ids::row)) {
                content.insert(QStringLiteral("sanitized_row_identity"),
                               QStringLiteral("r:1|") + referenceToken());
            }
        }
        return contents;
    }

    ImportContents both() const {
        ImportContents contents = earnings();
        contents.append(
            {ImportKind::batch, batchContent({{"id", reservations},
                                              {"source_profile_id", "airbnb_reservations_us_en"},
                                              {"idempotency_key", "preview-r"}})});
        contents.append({ImportKind::mapping,
                         mappingContent({{"id", reservationsMapping},
                                         {"source_profile_id", "airbnb_reservations_us_en"}})});
        contents.append(
            {ImportKind::row, rowContent({{"id", cancellingRow},
                                          {"batch_id", reservations},
                                          {"sanitized_row_identity",
                                           QStringLiteral("r:2|kind:c|") + referenceToken()},
                                          {"mapping_id", reservationsMapping}})});
        contents.append({ImportKind::link, linkContent({{"id", cancellingLink},
                                                        {"batch_id", reservations},
                                                        {"row_id", cancellingRow},
                                                        {"idempotency_key", "link-r"}})});
        return contents;
    }

    // The records of the earnings import: its stay, the stay's extension in `lifecycle` and,
    // when asked, the audited review of the stay's dates.
    std::function<void()> earningsRecords(const char* lifecycle, bool reviewed) {
        return [this, lifecycle, reviewed] {
            const QString group = import_ids::row;
            runStatement(db(),
                         "INSERT INTO stays VALUES (?, ?, ?, '2025-06-01', "
                         "'2025-06-04', 30000, 'USD', 'import', NULL, ?, ?, "
                         "'confirmed', 'incomplete', NULL, ?, ?, NULL)",
                         {import_ids::stay, portfolio.text(), property.text(), QString(64, u'1'),
                          import_ids::batch, import_ids::at, import_ids::at});
            runStatement(db(),
                         "INSERT INTO stay_record_extensions (stay_id, "
                         "portfolio_id, authority_revision, updated_at, "
                         "lifecycle_state, manual_entry_group_id, "
                         "external_reference) VALUES (?, ?, 1, ?, ?, ?, ?)",
                         {import_ids::stay, portfolio.text(), import_ids::at,
                          QString::fromLatin1(lifecycle), group, QStringLiteral(" HMABC12345 ")});
            if (reviewed) {
                runStatement(db(),
                             "INSERT INTO audit_events VALUES (?, ?, ?, 'user', "
                             "'settingsUpdated', 'manual_income_group', ?, ?, ?)",
                             {import_ids::mapping, portfolio.text(), import_ids::at, group, group,
                              QStringLiteral("{\"operation\":\"stay_dates_reviewed\"}")});
            }
        };
    }

    // The earnings import stored with its records.
    void storeEarnings(const char* lifecycle, bool reviewed) {
        ASSERT_EQ(written(family(earnings()), earningsRecords(lifecycle, reviewed)), std::nullopt);
    }
};

TEST_F(CanonicalImportCancellationTest, ACancelledStayTakesItsLinkTheOrdinaryWay) {
    storeEarnings("cancelled", true);
    const SharedImportsV1 target = family(both());
    ASSERT_EQ(written(target), std::nullopt);
    EXPECT_EQ(capturedDigests(), digests(target));
}

TEST_F(CanonicalImportCancellationTest, AStayNoLongerCancelledNeedsAHistoricalLoad) {
    storeEarnings("booked", true);
    EXPECT_EQ(written(family(both())),
              QStringLiteral("import_cancellation_history_requires_rebase"));
}

// A rebuild writes both imports into empty tables inside a historical load: the cancelling link
// of a stay that is no longer cancelled goes in with the link guard suspended for it alone.
TEST_F(CanonicalImportCancellationTest, ARebuildWritesTheCancellationOfAStayNoLongerCancelled) {
    const QList<SqlRow> before = triggers();
    const SharedImportsV1 target = family(both());
    ImportWriteTrace trace;
    ASSERT_EQ(written(target, earningsRecords("booked", true), true, &trace), std::nullopt);
    EXPECT_EQ(trace.suspensions(), 1);
    EXPECT_EQ(triggers(), before);
    EXPECT_EQ(capturedDigests(), digests(target));
}

TEST_F(CanonicalImportCancellationTest, AnUnreviewedCancellationIsRefused) {
    ImportWriteTrace trace;
    EXPECT_EQ(written(family(both()), earningsRecords("cancelled", false), true, &trace),
              QStringLiteral("import_cancellation_source_invalid"));
    EXPECT_EQ(trace.suspensions(), 0);
}

TEST_F(CanonicalImportFamilyV1Test, RefusalsComeBeforeAnyWrite) {
    using namespace import_ids;
    const CanonicalValue none;
    const ImportContents pending = {
        {ImportKind::batch, batchContent({{"commit_status", "pending"}, {"committed_at", none}})},
        {ImportKind::mapping, mappingContent()},
        {ImportKind::row, rowContent({{"status", "ready"}})},
    };
    // A mapping and row on an id that is no listing of the portfolio.
    ImportContents unlisted = pending;
    for (auto& [kind, content] : unlisted) {
        if (kind != ImportKind::batch) {
            content.insert(QStringLiteral("property_id"), import_ids::stay);
        }
    }
    const std::pair<ImportContents, const char*> cases[] = {
        {unlisted, "import_missing_property"},
        {{}, "import_history_omitted"},  // after the pending import is stored
    };
    for (const auto& [contents, code] : cases) {
        SCOPED_TRACE(code);
        ImportWriteTrace trace;
        EXPECT_EQ(written(
                      family(contents), [] {}, false, &trace),
                  QString::fromLatin1(code));
        EXPECT_TRUE(trace.statements.isEmpty()) << trace.statements.join(u'\n').toStdString();
        ASSERT_EQ(written(family(pending)), std::nullopt);
    }
}

TEST_F(CanonicalImportFamilyV1Test, AnEndedTransactionIsRefused) {
    SyncTransaction ended(gateway->database());
    ended.close();
    try {
        CanonicalImportFamilyV1().materialize(*gateway, ended, family({}), [] {});
        FAIL() << "an ended transaction was used";
    } catch (const sync::SyncFailure& refused) {
        EXPECT_EQ(refused.code, u"transaction_ended");
    }
}

}  // namespace
}  // namespace corvel::data
