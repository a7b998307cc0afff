#pragma once

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/replica/canonical_mortgage_family_v1.h"
#include "corvel_data/replica/shared_mortgages_v1.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/sqlite_error.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/replica/mortgage_fixtures.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

namespace corvel::data::testing {

// Every INSERT, UPDATE and DELETE run on the connection, with its arguments in place.
struct MortgageWriteTrace {
    QStringList statements;

    static int onStatement(unsigned, void* context, void* statement, void* text) {
        // A trigger's program reports itself as "-- TRIGGER name" with its statement's handle.
        if (QByteArrayView(static_cast<const char*>(text)).startsWith("--")) {
            return 0;
        }
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        const QString sql = QString::fromUtf8(expanded);
        sqlite3_free(expanded);
        if (sql.startsWith(u"INSERT") || sql.startsWith(u"UPDATE") || sql.startsWith(u"DELETE")) {
            static_cast<MortgageWriteTrace*>(context)->statements << sql;
        }
        return 0;
    }

    QStringList starting(QStringView prefix) const {
        QStringList matching;
        for (const QString& sql : statements) {
            if (sql.startsWith(prefix)) {
                matching << sql;
            }
        }
        return matching;
    }
};

// The mortgage fixture's family moved into a fresh workspace: its portfolio, a listing "Cabin"
// and the listing's currency.
class MortgageWriteTest : public ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        cabin = listing(QStringLiteral("Cabin")).id.text();
    }

    sync::CanonicalMap bound(const sync::CanonicalMap& map) const {
        sync::CanonicalMap result;
        for (const auto& [key, value] : map.members()) {
            const QString* text = value.toString();
            if (text == nullptr) {
                result.insert(key, value);
                continue;
            }
            result.insert(key, boundText(*text));
        }
        return result;
    }

    QString boundText(QString text) const {
        text.replace(QLatin1String(mgPortfolio), portfolio.text());
        text.replace(QLatin1String(mgListing), cabin);
        text.replace(QLatin1String("USD"), QLatin1String("EUR"));
        return text;
    }

    SharedMortgageValueV1 value(const char* entity, const sync::CanonicalMap& map) const {
        auto decoded =
            SharedMortgageValueV1::decode(QString::fromLatin1(entity), bound(map), mgAcceptInput());
        if (!decoded) {
            throw std::runtime_error(decoded.error().code.toStdString());
        }
        return *decoded;
    }

    static SharedMortgageValueV1 rootOf(const SharedMortgageValueV1& revision) {
        return SharedMortgageValueV1(
            mortgageRootFromRevision(*revision.as<SharedMortgageRevisionV1>()));
    }

    // The monthly statement at `revisions` revisions (each later one with its own notes and
    // instant) with its root, the rest of the fixture unchanged.
    QList<SharedMortgageValueV1> values(int revisions = 1) const {
        QList<SharedMortgageValueV1> all{
            value("mortgage_obligations", mgObligationMap()),
            value("mortgage_obligations", mgObligationMap(mgTaxAccount, "propertyTax")),
            value("mortgage_records", mgAnnualRootMap()),
            value("mortgage_record_revisions",
                  mgRevisionMap(mgAnnual, mgInputText(mgAnnualFields()))),
            value("mortgage_confirmations", mgConfirmationMap()),
            value("mortgage_operations",
                  mgOperationMap("save",
                                 QStringLiteral(R"({"id":"%1","revision":1})").arg(mgMonthly))),
            value("mortgage_property_preferences", mgPreferenceMap()),
        };
        for (int number = 1; number <= revisions; ++number) {
            domain::MortgageRecordInputFields fields = mgMonthlyFields();
            if (number > 1) {
                fields.notes = QStringLiteral("Statement %1").arg(number);
            }
            sync::CanonicalMap map =
                mgRevisionMap(mgMonthly, mgInputText(fields), QByteArray::number(number).data());
            if (number > 1) {
                map.insert(QStringLiteral("updated_at"),
                           QStringLiteral("2024-04-%1T10:00:00.000Z")
                               .arg(QString::number(number).rightJustified(2, u'0')));
            }
            all.append(value("mortgage_record_revisions", map));
        }
        all.append(rootOf(all.last()));
        return all;
    }

    SharedMortgagesV1 family(const QList<SharedMortgageValueV1>& values) const {
        auto made = SharedMortgagesV1::make(portfolio, values);
        if (!made) {
            throw std::runtime_error(made.error().code.toStdString());
        }
        return *made;
    }

    // The family written in a transaction of its own, committed when it passes (unless `keep` is
    // false) and rolled back when it fails; the failure's code.
    std::optional<QString> written(const SharedMortgagesV1& target,
                                   const QList<MortgagePreferenceRemovalV1>& removals = {},
                                   MortgageWriteTrace* trace = nullptr, bool keep = true) {
        runStatement(db(), "BEGIN IMMEDIATE");
        SyncTransaction transaction(gateway->database());
        sqlite3* handle = db().nativeHandle();
        if (trace != nullptr) {
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &MortgageWriteTrace::onStatement, trace);
        }
        std::optional<QString> failure;
        try {
            CanonicalMortgageFamilyV1::materialize(*gateway, transaction, target, removals,
                                                   mgAcceptInput());
        } catch (const sync::SyncFailure& refused) {
            failure = refused.code;
        } catch (const sync::ProtocolFormatError& malformed) {
            failure = QStringLiteral("format: ") + malformed.code;
        } catch (const sqlite::SqliteError& error) {
            failure = QStringLiteral("sqlite: ") + error.message();
        }
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        runStatement(db(), failure || !keep ? "ROLLBACK" : "COMMIT");
        return failure;
    }

    QString storedDigest() {
        auto captured = CanonicalMortgageFamilyV1::capture(*gateway, portfolio, mgAcceptInput());
        return captured ? captured->digest() : QStringLiteral("capture: ") + captured.error().code;
    }

    QString cabin;
};

}  // namespace corvel::data::testing
