#pragma once

#include "corvel_data/tables/annual_report_reimbursement_tables.h"
#include "corvel_data/tables/attachment_tables.h"
#include "corvel_data/tables/counterparty_tax_tables.h"
#include "corvel_data/tables/document_extraction_tables.h"
#include "corvel_data/tables/recurring_expense_tables.h"
#include "corvel_data/tables/rental_use_tables.h"
#include "corvel_data/tables/shared_building_mortgage_tables.h"
#include "corvel_data/tables/stage_a_allocation_tables.h"
#include "corvel_data/tests/core_schema_fixture.h"
#include "test_support/qt_test_printers.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvel::data::testing {

// The code of a CorruptPortfolioMetadata, or an empty text for any other error.
inline QString corruptCode(const PersistenceError& error) {
    const auto* corrupt = std::get_if<CorruptPortfolioMetadata>(&error);
    return corrupt != nullptr ? corrupt->code() : QString();
}

// The parents these tables refer to and whose columns their triggers read: properties, groups
// and memberships, use profiles, stays with nightly values and lifecycle, expense categories and
// expenses. Only the columns the triggers read, with no checks of their own.
inline constexpr const char* parentStandIns[] = {
    "CREATE TABLE properties (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL, "
    "currency_code TEXT NOT NULL, created_at TEXT NOT NULL, archived_at TEXT NULL)",
    "CREATE TABLE property_groups (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL, "
    "archived_at TEXT NULL)",
    "CREATE TABLE property_group_memberships (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT "
    "NULL, property_group_id TEXT NOT NULL, property_id TEXT NOT NULL, effective_from TEXT NOT "
    "NULL, effective_to TEXT NULL)",
    "CREATE TABLE property_use_profiles (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL, "
    "property_id TEXT NOT NULL, total_area_milliunits INTEGER NOT NULL, rental_area_milliunits "
    "INTEGER NOT NULL, area_unit TEXT NOT NULL, dedicated_rental INTEGER NOT NULL, "
    "effective_from TEXT NOT NULL, effective_to TEXT NULL, created_at TEXT NOT NULL, archived_at "
    "TEXT NULL)",
    "CREATE TABLE stays (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL, property_id "
    "TEXT NOT NULL, check_in_date TEXT NOT NULL, check_out_date TEXT NOT NULL, review_state TEXT "
    "NOT NULL, active_nightly_version TEXT NULL, updated_at TEXT NOT NULL, archived_at TEXT NULL)",
    "CREATE TABLE stay_nightly_values (id TEXT NOT NULL PRIMARY KEY, stay_id TEXT NOT NULL, "
    "property_id TEXT NOT NULL, local_date TEXT NOT NULL, provenance_version TEXT NOT NULL)",
    "CREATE TABLE stay_record_extensions (stay_id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT "
    "NULL, lifecycle_state TEXT NOT NULL DEFAULT 'review_required', updated_at TEXT NOT NULL)",
    "CREATE TABLE expense_categories (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL, "
    "built_in_key TEXT NULL, receipt_expectation TEXT NOT NULL, archived_at TEXT NULL)",
    "CREATE TABLE expenses (id TEXT NOT NULL PRIMARY KEY, portfolio_id TEXT NOT NULL, category_id "
    "TEXT NOT NULL, expense_date TEXT NOT NULL, service_start_date TEXT NULL, service_end_date "
    "TEXT NULL, original_amount_minor INTEGER NOT NULL, original_currency_code TEXT NOT NULL, "
    "source_kind TEXT NOT NULL, source_key TEXT NULL, source_fingerprint TEXT NULL, "
    "receipt_expectation TEXT NOT NULL, treatment_kind TEXT NOT NULL, target_kind TEXT NOT NULL, "
    "target_ref_id TEXT NULL, target_snapshot_json TEXT NULL, allocation_state TEXT NOT NULL, "
    "authority_revision INTEGER NOT NULL, updated_at TEXT NOT NULL, archived_at TEXT NULL)",
};

// The message of the error the statement ends with, or "ok" when it succeeds.
inline std::string outcomeOf(sqlite::Connection& db, const QString& sql) {
    auto done = db.exec(sql.toUtf8());
    return done ? std::string("ok") : done.error().message().toStdString();
}

// A record identifier of the shape the tables check: version 7, variant 8.
inline QString rid(int n) {
    return QStringLiteral("01900000-0000-7000-8000-%1").arg(n, 12, 16, QLatin1Char('0'));
}

// 64 lower-case hex characters.
inline QString hash(char digit) {
    return QString(64, QLatin1Char(digit));
}

// Every group of these tables on a new workspace file, in the order the creation of a new
// database runs their steps, over the core tables and the parent stand-ins.
inline void createLinkedSchema(sqlite::Connection& connection) {
    for (const char* sql : parentStandIns) {
        auto created = connection.exec(sql);
        ASSERT_TRUE(created.has_value()) << created.error().toString().toStdString();
    }
    const QString now = QStringLiteral("2025-01-01T00:00:00.000Z");
    const std::vector<std::pair<const char*, schema_steps::StepResult (*)(sqlite::Connection&)>>
        groups{
            {"attachments", &attachment_tables::createAttachmentSchema},
            {"documents", &document_extraction_tables::createDocumentExtractionSchema},
            {"stage A", &stage_a_allocation_tables::createStageAAllocationSchema},
        };
    for (const auto& [name, create] : groups) {
        auto done = create(connection);
        ASSERT_TRUE(done.has_value()) << name << ": " << describe(done.error());
    }
    auto rental = rental_use_tables::createRentalUseSchema(connection, now);
    ASSERT_TRUE(rental.has_value()) << "rental use: " << describe(rental.error());
    const std::vector<std::pair<const char*, schema_steps::StepResult (*)(sqlite::Connection&)>>
        later{
            {"recurring", &recurring_expense_tables::createRecurringExpenseSchema},
            {"counterparty and tax", &counterparty_tax_tables::createCounterpartyTaxSchema},
            {"buildings and mortgages",
             &shared_building_mortgage_tables::createSharedBuildingMortgageSchema},
            {"annual reports and reimbursements",
             &annual_report_reimbursement_tables::createAnnualReportReimbursementSchema},
        };
    for (const auto& [name, create] : later) {
        auto done = create(connection);
        ASSERT_TRUE(done.has_value()) << name << ": " << describe(done.error());
    }
}

// A workspace file with the core tables, one portfolio, every table of these groups and a small
// set of parent rows: properties A and B (USD) in group G, an expense category, an expense on A
// and one on G, a use profile of A and a confirmed, completed stay on A with three nightly values.
class LinkedTablesTest : public CoreSchemaTest {
protected:
    const QString portfolio = QString::fromLatin1(portfolioId);
    const QString propertyA = rid(0xa1);
    const QString propertyB = rid(0xa2);
    const QString group = rid(0xb1);
    const QString category = rid(0xc1);
    const QString propertyExpense = rid(0xe1);
    const QString groupExpense = rid(0xe2);
    const QString profile = rid(0xd1);
    const QString stay = rid(0x51);
    const QString at = QStringLiteral("2024-01-01T00:00:00.000Z");

    void SetUp() override {
        CoreSchemaTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        createLinkedSchema(db);
        if (HasFatalFailure()) {
            return;
        }
        run(parentRows());
    }

    // The parent rows every test starts from.
    QStringList parentRows() const {
        return {
            QStringLiteral("INSERT INTO properties VALUES ('%1', '%3', 'USD', '%4', NULL), ('%2', "
                           "'%3', 'USD', '%4', NULL)")
                .arg(propertyA, propertyB, portfolio, at),
            QStringLiteral("INSERT INTO property_groups VALUES ('%1', '%2', NULL)")
                .arg(group, portfolio),
            QStringLiteral("INSERT INTO property_group_memberships VALUES ('%1', '%3', '%4', '%5', "
                           "'%6', NULL), ('%2', '%3', '%4', '%7', '%6', NULL)")
                .arg(rid(0xb2), rid(0xb3), portfolio, group, propertyA, at, propertyB),
            QStringLiteral("INSERT INTO expense_categories VALUES ('%1', '%2', NULL, 'expected', "
                           "NULL)")
                .arg(category, portfolio),
            QStringLiteral("INSERT INTO expenses VALUES ('%1', '%2', '%3', '2024-03-01', NULL, "
                           "NULL, 10000, 'USD', 'manual', NULL, NULL, 'expected', 'operating', "
                           "'property', '%4', NULL, 'notRequired', 1, '%5', NULL)")
                .arg(propertyExpense, portfolio, category, propertyA, at),
            QStringLiteral("INSERT INTO expenses VALUES ('%1', '%2', '%3', '2024-03-01', NULL, "
                           "NULL, 10001, 'USD', 'manual', NULL, NULL, 'expected', 'operating', "
                           "'propertyGroup', '%4', NULL, 'required', 1, '%5', NULL)")
                .arg(groupExpense, portfolio, category, group, at),
            QStringLiteral("INSERT INTO property_use_profiles VALUES ('%1', '%2', '%3', 100000, "
                           "50000, 'squareFeet', 0, '2024-01-01', NULL, '%4', NULL)")
                .arg(profile, portfolio, propertyA, at),
            QStringLiteral("INSERT INTO stays VALUES ('%1', '%2', '%3', '2024-03-01', "
                           "'2024-03-04', 'confirmed', 'v1', '%4', NULL)")
                .arg(stay, portfolio, propertyA, at),
            QStringLiteral("INSERT INTO stay_nightly_values VALUES ('%1', '%4', '%5', "
                           "'2024-03-01', 'v1'), ('%2', '%4', '%5', '2024-03-02', 'v1'), ('%3', "
                           "'%4', '%5', '2024-03-03', 'v1')")
                .arg(rid(0x61), rid(0x62), rid(0x63), stay, propertyA),
            QStringLiteral("INSERT INTO stay_record_extensions VALUES ('%1', '%2', 'completed', "
                           "'%3')")
                .arg(stay, portfolio, at),
        };
    }

    // Runs each statement; a failure fails the test.
    void run(const QStringList& statements) {
        for (const QString& sql : statements) {
            auto done = db.exec(sql.toUtf8());
            ASSERT_TRUE(done.has_value()) << sql.toStdString() << "\n"
                                          << done.error().toString().toStdString();
        }
    }

    std::string outcome(const QString& sql) { return outcomeOf(db, sql); }

    // An attachment of the portfolio with its first revision (source bytes hashed with `digit`)
    // as the current one: finalized, or still a pending upload. Storage version afterwards: 3
    // when finalized, else 2.
    QStringList attachment(const QString& id, const QString& revision, char digit, bool finalized,
                           const QString& key = {}) const {
        const QString idempotency = key.isEmpty() ? QStringLiteral("upload-") + id : key;
        const QString token = QStringLiteral("docs/%1.pdf").arg(revision);
        QStringList statements{
            QStringLiteral(
                "INSERT INTO attachment_metadata (id, portfolio_id, content_hash, mime_type, "
                "document_type, byte_count, relative_token, lifecycle, owner_kind, owner_id, "
                "idempotency_key, created_at, updated_at) VALUES ('%1', '%2', '%3', "
                "'application/pdf', 'receipt', 1200, '%4', 'pending', 'unlinked', NULL, '%5', "
                "'%6', '%6')")
                .arg(id, portfolio, hash(digit), token, idempotency, at),
            QStringLiteral(
                "INSERT INTO attachment_revisions (id, attachment_id, portfolio_id, "
                "revision_sequence, role, detected_type, detected_mime_type, source_token, "
                "source_hash, source_byte_count, acquisition_kind, acquired_at_local, "
                "input_policy_version, normalization_version, location_metadata_removed, "
                "metadata_removal_result_code, lifecycle, idempotency_key, audit_correlation_id, "
                "created_at, updated_at) VALUES ('%1', '%2', '%3', 1, 'receipt', 'PDF', "
                "'application/pdf', '%4', '%5', 1200, 'file_import', '2024-01-01T09:00', "
                "'policy/1', 'norm/1', 0, 'DOC_OK', 'staged', '%6', '%7', '%8', '%8')")
                .arg(revision, id, portfolio, token, hash(digit),
                     idempotency + QStringLiteral("/revision"), rid(0xfff), at),
            QStringLiteral(
                "UPDATE attachment_metadata SET current_revision_id = '%1', version = 2, "
                "audit_correlation_id = '%2' WHERE id = '%3'")
                .arg(revision, rid(0xfff), id),
        };
        if (finalized) {
            statements
                << QStringLiteral(
                       "UPDATE attachment_metadata SET lifecycle = 'finalized', storage_lifecycle "
                       "= 'finalized', finalized_at = '%1', version = 3 WHERE id = '%2'")
                       .arg(at, id)
                << QStringLiteral(
                       "UPDATE attachment_revisions SET lifecycle = 'finalized' WHERE id = '%1'")
                       .arg(revision);
        }
        return statements;
    }

    QString scalarText(const QString& sql) {
        auto value = db.scalar<QString>(sql.toUtf8());
        if (!value) {
            ADD_FAILURE() << value.error().toString().toStdString();
            return {};
        }
        return value->value_or(QStringLiteral("NULL"));
    }
};

// The shape of a table as it is declared: columns ("name TYPE [NOT NULL] [DEFAULT x]
// [PKn]", in order, joined by ", "), foreign keys ("column>table.column ON DELETE action",
// sorted, joined by "; ") and check texts that must appear in the stored statement verbatim.
struct TableRecipe {
    const char* name;
    QString columns;
    QString foreignKeys;
    QStringList checks;
};

// A trigger as it is declared: the part of its header between its name and BEGIN (timing,
// event and table, with any WHEN left out) and the abort codes its body raises.
struct TriggerRecipe {
    const char* name;
    const char* header;
    QStringList codes;
};

inline QString columnsOf(sqlite::Connection& db, const QString& table) {
    auto statement = db.query(
        "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
        table);
    QStringList columns;
    if (!statement) {
        ADD_FAILURE() << statement.error().toString().toStdString();
        return {};
    }
    auto read = statement->forEach([&columns](const sqlite::Statement& row) {
        QString column = row.columnText(0) + u' ' + row.columnText(1);
        if (row.columnInt64(2) == 1) {
            column += QStringLiteral(" NOT NULL");
        }
        if (!row.isNull(3)) {
            column += QStringLiteral(" DEFAULT ") + row.columnText(3);
        }
        if (row.columnInt64(4) > 0) {
            column += QStringLiteral(" PK%1").arg(row.columnInt64(4));
        }
        columns << column;
    });
    EXPECT_TRUE(read.has_value());
    return columns.join(QStringLiteral(", "));
}

inline QString foreignKeysOf(sqlite::Connection& db, const QString& table) {
    auto statement = db.query(
        "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)", table);
    QStringList keys;
    if (!statement) {
        ADD_FAILURE() << statement.error().toString().toStdString();
        return {};
    }
    auto read = statement->forEach([&keys](const sqlite::Statement& row) {
        keys << row.columnText(0) + u'>' + row.columnText(1) + u'.' + row.columnText(2) +
                    QStringLiteral(" ON DELETE ") + row.columnText(3);
    });
    EXPECT_TRUE(read.has_value());
    keys.sort();
    return keys.join(QStringLiteral("; "));
}

inline QString storedObjectSql(sqlite::Connection& db, const char* type, const QString& name) {
    auto sql =
        db.scalar<QString>("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", type, name);
    EXPECT_TRUE(sql.has_value());
    return sql && sql->has_value() ? **sql : QString();
}

inline void expectTables(sqlite::Connection& db, const std::vector<TableRecipe>& tables) {
    for (const TableRecipe& table : tables) {
        SCOPED_TRACE(table.name);
        const QString name = QString::fromLatin1(table.name);
        EXPECT_EQ(columnsOf(db, name), table.columns);
        EXPECT_EQ(foreignKeysOf(db, name), table.foreignKeys);
        const QString sql = storedObjectSql(db, "table", name);
        for (const QString& check : table.checks) {
            EXPECT_TRUE(sql.contains(check)) << check.toStdString();
        }
    }
}

// Exact stored texts of indexes.
inline void expectIndexes(sqlite::Connection& db, const QStringList& statements) {
    static const QRegularExpression indexName(QStringLiteral("^CREATE (?:UNIQUE )?INDEX (\\w+) "));
    for (const QString& statement : statements) {
        const QString name = indexName.match(statement).captured(1);
        ASSERT_FALSE(name.isEmpty()) << statement.toStdString();
        EXPECT_EQ(storedObjectSql(db, "index", name), statement);
    }
}

inline void expectTriggers(sqlite::Connection& db, const std::vector<TriggerRecipe>& triggers) {
    static const QRegularExpression header(
        QStringLiteral("^CREATE TRIGGER \\w+\\s+((?:BEFORE|AFTER) .*? ON \\w+)\\s"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression code(QStringLiteral("RAISE\\(ABORT, ?'([^']+)'\\)"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const TriggerRecipe& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        const QString sql = storedObjectSql(db, "trigger", QString::fromLatin1(trigger.name));
        ASSERT_FALSE(sql.isEmpty());
        QString found = header.match(sql).captured(1);
        found.replace(blanks, QStringLiteral(" "));
        EXPECT_EQ(found, QString::fromLatin1(trigger.header));
        QStringList codes;
        for (auto it = code.globalMatch(sql); it.hasNext();) {
            const QString raised = it.next().captured(1);
            if (!codes.contains(raised)) {
                codes << raised;
            }
        }
        EXPECT_EQ(codes, trigger.codes);
    }
}

// One row of a table-driven abort test: the statements that prepare the case (each must
// succeed), then the statement that must fail with exactly `code` as the engine's message.
struct AbortCase {
    const char* code;
    QStringList setup;
    QString statement;
};

// Runs every case inside a savepoint that is rolled back afterwards, so the cases do not see each
// other's rows.
inline void expectAborts(sqlite::Connection& db, const std::vector<AbortCase>& cases) {
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.code);
        auto savepoint = db.savepoint();
        ASSERT_TRUE(savepoint.has_value());
        bool prepared = true;
        for (const QString& sql : c.setup) {
            auto done = db.exec(sql.toUtf8());
            if (!done) {
                ADD_FAILURE() << "setup failed: " << sql.toStdString() << "\n"
                              << done.error().toString().toStdString();
                prepared = false;
                break;
            }
        }
        if (prepared) {
            auto done = db.exec(c.statement.toUtf8());
            if (done) {
                ADD_FAILURE() << "statement succeeded: " << c.statement.toStdString();
            } else {
                EXPECT_EQ(done.error().message().toStdString(), c.code)
                    << c.statement.toStdString();
            }
        }
        ASSERT_TRUE(savepoint->rollback().has_value());
    }
}

}  // namespace corvel::data::testing
