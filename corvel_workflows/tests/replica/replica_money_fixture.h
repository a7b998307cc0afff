#pragma once

#include "corvel_data/replica/canonical_import_family_v1.h"
#include "corvel_data/replica/canonical_reimbursement_family_v1.h"
#include "corvel_data/replica/shared_income_defaults_writer_v1.h"
#include "corvel_data/replica/shared_metric_target_writer_v1.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/replica/import_value_fixtures.h"
#include "corvel_data/tests/replica/mortgage_fixtures.h"
#include "corvel_workflows/tests/replica/configuration_rows.h"
#include "corvel_workflows/tests/replica/replica_workspace_fixture.h"

#include <stdexcept>

namespace corvel::workflows::testing {

// The workspace of ReplicaWorkspaceTest with rows of the money families, each written by its own
// family writer: a committed import of an imported stay on the listing, a reimbursement claim on
// the expense with a year-end check covering it, a net income target and an airbnb fee
// preference; and, on request, a mortgage history of the listing stored row by row.
class ReplicaMoneyTest : public ReplicaWorkspaceTest {
protected:
    static constexpr char moneyAt[] = "2025-04-10T08:00:00.000Z";

    // Runs `body` in a transaction of its own and commits it.
    template <class Body>
    void committed(Body&& body) {
        ok(db().run("BEGIN IMMEDIATE"));
        data::SyncTransaction transaction(gateway->database());
        try {
            body(transaction);
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(db().run("ROLLBACK"));
            throw std::runtime_error("family write: " + failure.code.toStdString());
        }
        transaction.close();
        ok(db().run("COMMIT"));
    }

    void seedMoney() {
        seedImports();
        seedReimbursements();
        seedTarget();
        seedIncomeDefault();
    }

    // The import fixture in this portfolio and on this listing; its link names a stay the
    // import created.
    void seedImports() {
        data::testing::ImportContents contents = data::testing::consistentImports();
        for (auto& [kind, content] : contents) {
            if (content.find(QStringLiteral("portfolio_id")) != nullptr) {
                content.insert(QStringLiteral("portfolio_id"), portfolio.text());
            }
            if (content.value(QStringLiteral("property_id")) ==
                sync::CanonicalValue(data::testing::import_ids::listing)) {
                content.insert(QStringLiteral("property_id"), listingId.text());
            }
        }
        const auto imports = data::testing::importFamily(contents, portfolio.text()).value();
        committed([&](data::SyncTransaction& transaction) {
            data::CanonicalImportFamilyV1{}.materialize(*gateway, transaction, imports, [&] {
                using namespace data::testing::import_ids;
                data::runStatement(
                    db(),
                    "INSERT INTO stays VALUES (?, ?, ?, '2025-06-01', '2025-06-04', 30000, "
                    "'USD', 'import', NULL, NULL, ?, 'confirmed', 'incomplete', NULL, ?, ?, ?)",
                    {stay, portfolio.text(), listingId.text(), batch, at, at, QVariant()});
            });
        });
    }

    domain::ReimbursementSourceKey reimbursedExpense() const {
        return domain::ReimbursementSourceKey::create(portfolio, expenseId, listingId,
                                                      domain::ReimbursementSourceKind::expense,
                                                      QStringLiteral("cost"))
            .value();
    }

    // One claim at version 1 on each key (the first with the id `claimId`; the expense's key when
    // none is given) and a year-end check of the listing covering the expense's key.
    void seedReimbursements(const QList<domain::ReimbursementSourceKey>& claimed = {}) {
        const auto at = data::testing::scopeInstant(moneyAt);
        const auto json = [](const base::JsonObject& object) {
            return QString::fromUtf8(base::writeCompactJson(object));
        };
        QList<data::SharedReimbursementValueV1> values{
            data::SharedReimbursementOperationV1{claimOperation, portfolio, QString(64, u'c')},
            data::SharedReimbursementOperationV1{yearEndOperation, portfolio, QString(64, u'd')}};
        const auto keys = claimed.isEmpty() ? QList{reimbursedExpense()} : claimed;
        for (qsizetype index = 0; index < keys.size(); ++index) {
            const bool expense = keys.at(index).kind() == domain::ReimbursementSourceKind::expense;
            const auto claim =
                domain::ReimbursementClaim::create(
                    {.id = index == 0 ? claimId : ids.next(),
                     .key = keys.at(index),
                     .version = 1,
                     .sourceFingerprint = QString(64, u'a'),
                     .currency = QStringLiteral("USD"),
                     .reviewedEligibleMinor = 10000,
                     .reviewedAt = at,
                     .sourceDate = domain::LocalDate::parse(u"2025-04-01").value(),
                     .sourceTitle = QStringLiteral("Plumber"),
                     .propertyLabel = QStringLiteral("Harbour flat"),
                     .costType = expense ? domain::ReimbursementCostType::expense
                                         : domain::ReimbursementCostType::propertyTax,
                     .funding = {domain::ReimbursementFunding::create(
                                     ids.next(), QStringLiteral("Ann"), 10000, 6000)
                                     .value()},
                     .payments = {}})
                    .value();
            values.append(data::SharedReimbursementRevisionV1{claim, json(claim.toJson())});
            values.append(data::SharedReimbursementClaimV1{claim, json(claim.toJson())});
        }
        const auto check =
            domain::YearEndCheck::create({.key = {.portfolio = portfolio,
                                                  .property = listingId,
                                                  .year = 2025,
                                                  .currency = QStringLiteral("USD")},
                                          .version = 1,
                                          .operationId = yearEndOperation,
                                          .sourceFingerprint = QString(64, u'b'),
                                          .propertyLabel = QStringLiteral("Harbour flat"),
                                          .costsMinor = 1000,
                                          .repaidMinor = 0,
                                          .openingEscrowMinor = 0,
                                          .closingEscrowMinor = 0,
                                          .openingCreditMinor = 0,
                                          .coveredKeys = {reimbursedExpense().value()},
                                          .transfers = {},
                                          .carryCredit = false,
                                          .reviewedAt = at})
                .value();
        values.append(data::SharedReimbursementYearEndV1{check, json(check.toJson())});
        const auto family = data::SharedReimbursementsV1::create(portfolio, values).value();
        committed([&](data::SyncTransaction& transaction) {
            data::CanonicalReimbursementFamilyV1::materialize(*gateway, transaction, family);
        });
    }

    void seedTarget() {
        const auto target = data::SharedMetricTargetV1::decode(
                                metricTargetContent({{"id", ids.next().text()},
                                                     {"portfolio_id", portfolio.text()}}))
                                .value();
        committed([&](data::SyncTransaction& transaction) {
            data::SharedMetricTargetWriterV1::materialize(*gateway, transaction, portfolio,
                                                          {target});
        });
    }

    void seedIncomeDefault() {
        const QString platform = ids.next().text();
        ok(
            db().run("INSERT INTO property_listing_platforms(id,portfolio_id,property_id,"
                     "platform_key,display_label,is_custom,version,created_at,updated_at) "
                     "VALUES(?,?,?,'airbnb','Airbnb',0,1,?,?)",
                     platform, portfolio.text(), listingId.text(), QString::fromLatin1(moneyAt),
                     QString::fromLatin1(moneyAt)));
        const data::SharedIncomeDefaultV1 preference(
            data::SharedFeePreferenceV1::decode(
                sync::CanonicalMap{{"version", "1"},
                                   {"portfolio_id", portfolio.text()},
                                   {"property_id", listingId.text()},
                                   {"platform_id", platform},
                                   {"booked_from", "2025-01-01"},
                                   {"rate_percent", "3.5"},
                                   {"updated_at", moneyAt}})
                .value());
        committed([&](data::SyncTransaction& transaction) {
            data::SharedIncomeDefaultsWriterV1::materializeFamily(*gateway, transaction, portfolio,
                                                                  {preference}, {});
        });
    }

    // The mortgage fixture's loan, tax account, monthly statement, annual document, confirmation,
    // save receipt and principal preference, moved to this portfolio and listing and stored as
    // rows (counters as integers, flags as 0 or 1).
    void seedMortgages() {
        using namespace data::testing;
        for (const auto& [table, map] : mgBaseFamily()) {
            mgInsertRow(db(), table, map, portfolio.text(), listingId.text());
        }
    }

    domain::DomainId claimId = ids.next();
    domain::DomainId claimOperation = ids.next();
    domain::DomainId yearEndOperation = ids.next();
};

}  // namespace corvel::workflows::testing
