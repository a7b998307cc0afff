#pragma once

#include "corvel_data/replica/mortgage_payloads_v1.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_domain/mortgage/mortgage_record_input.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <initializer_list>
#include <utility>

namespace corvel::data::testing {

// One small mortgage history of one listing: a loan and a tax account, a monthly statement and an
// annual tax document (each at revision 1), a confirmation of the tax amount, a save receipt and
// the listing's principal preference.
inline constexpr char mgPortfolio[] = "01890a5d-ac96-774b-9cce-b302099a8700";
inline constexpr char mgListing[] = "01890a5d-ac96-774b-9cce-b302099a8701";
inline constexpr char mgLoan[] = "01890a5d-ac96-774b-9cce-b302099a8702";
inline constexpr char mgMonthly[] = "01890a5d-ac96-774b-9cce-b302099a8703";
inline constexpr char mgAnnual[] = "01890a5d-ac96-774b-9cce-b302099a8704";
inline constexpr char mgConfirmation[] = "01890a5d-ac96-774b-9cce-b302099a8705";
inline constexpr char mgRequest[] = "01890a5d-ac96-774b-9cce-b302099a8706";
inline constexpr char mgTaxAccount[] = "01890a5d-ac96-774b-9cce-b302099a8707";
inline constexpr char mgCreated[] = "2024-03-02T10:00:00.000Z";
inline constexpr char mgUpdated[] = "2024-03-05T10:00:00.000Z";

inline domain::DomainId mgId(const char* text) {
    return *domain::DomainId::parse(QString::fromLatin1(text));
}

inline domain::LocalDate mgDate(const char* text) {
    return *domain::LocalDate::parse(QString::fromLatin1(text));
}

inline sync::CanonicalMap mgWith(
    sync::CanonicalMap map,
    std::initializer_list<std::pair<const char*, sync::CanonicalValue>> fields) {
    for (const auto& [key, value] : fields) {
        map.insert(QString::fromLatin1(key), value);
    }
    return map;
}

inline sync::CanonicalMap mgWithout(sync::CanonicalMap map, const char* key) {
    map.remove(QString::fromLatin1(key));
    return map;
}

inline QString mgText(const sync::CanonicalValue& value) {
    return QString::fromUtf8(base::writeCompactJson(value));
}

// Every input check passes: the engine's checks are not linked here.
inline MortgageInputCheck mgAcceptInput() {
    return [](const domain::MortgageRecordInput&, const domain::DomainId&, const domain::DomainId&,
              std::int64_t) -> sync::ProtocolCheck { return {}; };
}

inline sync::CanonicalMap mgObligationMap(const char* id = mgLoan, const char* kind = "loan") {
    return sync::CanonicalMap{{"codec_version", "1"},
                              {"id", id},
                              {"portfolio_id", mgPortfolio},
                              {"property_id", mgListing},
                              {"building_group_id", sync::CanonicalValue()},
                              {"currency_code", "USD"},
                              {"kind", kind},
                              {"display_name", "First Bank loan"},
                              {"version", "1"},
                              {"coverage_start", sync::CanonicalValue()},
                              {"coverage_end", sync::CanonicalValue()},
                              {"coverage_reviewed", false},
                              {"created_at", "2024-01-02T03:04:05.000Z"},
                              {"updated_at", "2024-01-02T03:04:05.000Z"},
                              {"archived_at", sync::CanonicalValue()}};
}

// The tax amount of the annual document, in its normalised form.
inline sync::CanonicalMap mgTaxCategory() {
    return sync::CanonicalMap{{"category", "propertyTax"},
                              {"obligation_id", mgTaxAccount},
                              {"amount_minor", "120000"},
                              {"coverage_start", "2023-01-01"},
                              {"coverage_end", "2023-12-31"},
                              {"evidence", "reportedCost"},
                              {"provenance", "County tax bill"},
                              {"payment_date", sync::CanonicalValue()},
                              {"estimate_basis_record_id", sync::CanonicalValue()},
                              {"estimate_basis_version", sync::CanonicalValue()},
                              {"estimate_basis_kind", sync::CanonicalValue()},
                              {"payment_identity_id", sync::CanonicalValue()},
                              {"payment_funding", "unknown"},
                              {"no_cost_period_reviewed", false},
                              {"escrow_loan_ids", sync::CanonicalList{}},
                              {"escrow_coverage_complete_reviewed", false}};
}

inline domain::MortgageRecordInputFields mgMonthlyFields() {
    domain::MortgageRecordInputFields f;
    f.kind = domain::MortgageRecordKind::monthlyStatement;
    f.propertyId = mgId(mgListing);
    f.currencyCode = QStringLiteral("USD");
    f.statementDate = mgDate("2024-03-01");
    f.obligationId = mgId(mgLoan);
    f.providerLabel = QStringLiteral("First Bank");
    f.principalMinor = 30000;
    f.interestMinor = 50000;
    f.escrowMinor = 20000;
    f.amountEvidence = domain::MortgageAmountEvidence::amountDue;
    f.notes = QStringLiteral("March statement");
    return f;
}

inline domain::MortgageRecordInputFields mgAnnualFields() {
    domain::MortgageRecordInputFields f;
    f.kind = domain::MortgageRecordKind::annualDocument;
    f.propertyId = mgId(mgListing);
    f.currencyCode = QStringLiteral("USD");
    f.statementDate = mgDate("2024-01-15");
    f.providerLabel = QStringLiteral("County");
    f.amountEvidence = domain::MortgageAmountEvidence::amountDue;
    f.reportingYear = 2023;
    f.coverageStart = mgDate("2023-01-01");
    f.coverageEnd = mgDate("2023-12-31");
    f.categories = {*domain::MortgageCategoryAmount::fromJson(mgTaxCategory())};
    return f;
}

inline QString mgInputText(domain::MortgageRecordInputFields fields) {
    return QString::fromUtf8(domain::MortgageRecordInput(std::move(fields)).toJsonText());
}

inline sync::CanonicalMap mgRevisionMap(const char* record, const QString& inputJson,
                                        const char* revision = "1", const char* state = "active") {
    return sync::CanonicalMap{{"codec_version", "1"},    {"record_id", record},
                              {"revision", revision},    {"portfolio_id", mgPortfolio},
                              {"state", state},          {"input_json", inputJson},
                              {"created_at", mgCreated}, {"updated_at", mgUpdated}};
}

// The root of the monthly statement as its revision 1 implies it.
inline sync::CanonicalMap mgMonthlyRootMap() {
    return sync::CanonicalMap{{"codec_version", "1"},
                              {"id", mgMonthly},
                              {"portfolio_id", mgPortfolio},
                              {"revision", "1"},
                              {"state", "active"},
                              {"created_at", mgCreated},
                              {"updated_at", mgUpdated},
                              {"property_id", mgListing},
                              {"building_group_id", sync::CanonicalValue()},
                              {"kind", "monthlyStatement"},
                              {"currency_code", "USD"},
                              {"statement_date", "2024-03-01"},
                              {"payment_date", sync::CanonicalValue()},
                              {"obligation_id", mgLoan},
                              {"provider_id", sync::CanonicalValue()},
                              {"provider_label", "First Bank"},
                              {"principal_minor", "30000"},
                              {"interest_minor", "50000"},
                              {"escrow_minor", "20000"},
                              {"amount_evidence", "amountDue"},
                              {"reporting_year", sync::CanonicalValue()},
                              {"coverage_start", sync::CanonicalValue()},
                              {"coverage_end", sync::CanonicalValue()},
                              {"source_attachment_id", sync::CanonicalValue()},
                              {"source_revision_id", sync::CanonicalValue()},
                              {"source_fingerprint", sync::CanonicalValue()},
                              {"notes", "March statement"},
                              {"categories_json", "[]"}};
}

inline sync::CanonicalMap mgAnnualRootMap() {
    sync::CanonicalMap tax = mgTaxCategory();
    tax.remove(QStringLiteral("escrow_loan_ids"));
    tax.remove(QStringLiteral("escrow_coverage_complete_reviewed"));
    return mgWith(mgMonthlyRootMap(), {{"id", mgAnnual},
                                       {"kind", "annualDocument"},
                                       {"statement_date", "2024-01-15"},
                                       {"obligation_id", sync::CanonicalValue()},
                                       {"provider_label", "County"},
                                       {"principal_minor", sync::CanonicalValue()},
                                       {"interest_minor", sync::CanonicalValue()},
                                       {"escrow_minor", sync::CanonicalValue()},
                                       {"reporting_year", "2023"},
                                       {"coverage_start", "2023-01-01"},
                                       {"coverage_end", "2023-12-31"},
                                       {"notes", ""},
                                       {"categories_json", mgText(sync::CanonicalList{tax})}});
}

inline sync::CanonicalMap mgConfirmationMap(const char* id = mgConfirmation,
                                            const QString& supersedes = QStringLiteral("[]")) {
    return sync::CanonicalMap{
        {"codec_version", "1"},
        {"id", id},
        {"portfolio_id", mgPortfolio},
        {"record_id", mgAnnual},
        {"source_revision", "1"},
        {"category_key",
         QStringLiteral("propertyTax:%1:2023-01-01:2023-12-31").arg(QLatin1String(mgTaxAccount))},
        {"amount_json", mgText(mgTaxCategory())},
        {"confirmed_at", "2024-03-06T10:00:00.000Z"},
        {"supersedes_json", supersedes}};
}

inline sync::CanonicalMap mgOperationMap(const QString& operation, const QString& result,
                                         const char* request = mgRequest) {
    return sync::CanonicalMap{
        {"codec_version", "1"},     {"portfolio_id", mgPortfolio},      {"request_id", request},
        {"operation", operation},   {"fingerprint", QString(64, u'c')}, {"result_json", result},
        {"committed_at", mgUpdated}};
}

inline sync::CanonicalMap mgPreferenceMap() {
    return sync::CanonicalMap{
        {"codec_version", "1"},          {"property_id", mgListing},
        {"portfolio_id", mgPortfolio},   {"include_principal_in_estimates", false},
        {"source_record_id", mgMonthly}, {"source_revision", "1"},
        {"updated_at", mgUpdated}};
}

using MgEntry = std::pair<const char*, sync::CanonicalMap>;

// The whole history as (table, value map) entries, in an order the tables' references accept.
inline QList<MgEntry> mgBaseFamily() {
    return {
        {"mortgage_obligations", mgObligationMap()},
        {"mortgage_obligations", mgObligationMap(mgTaxAccount, "propertyTax")},
        {"mortgage_records", mgMonthlyRootMap()},
        {"mortgage_record_revisions", mgRevisionMap(mgMonthly, mgInputText(mgMonthlyFields()))},
        {"mortgage_records", mgAnnualRootMap()},
        {"mortgage_record_revisions", mgRevisionMap(mgAnnual, mgInputText(mgAnnualFields()))},
        {"mortgage_confirmations", mgConfirmationMap()},
        {"mortgage_operations",
         mgOperationMap("save", QStringLiteral(R"({"id":"%1","revision":1})").arg(mgMonthly))},
        {"mortgage_property_preferences", mgPreferenceMap()},
    };
}

// Stores one value map as its row, with `portfolio` and `listing` in place of the fixture's ids:
// every member but "codec_version" as a column, counters as integers, flags as 0 or 1.
inline void mgInsertRow(sqlite::Connection& db, const char* table, const sync::CanonicalMap& map,
                        const QString& portfolio, const QString& listing) {
    static const QSet<QString> integers{"version",        "revision",     "principal_minor",
                                        "interest_minor", "escrow_minor", "reporting_year",
                                        "source_revision"};
    QStringList columns;
    QVariantList arguments;
    for (const auto& [key, value] : map.members()) {
        if (key == u"codec_version") {
            continue;
        }
        columns << key;
        if (const auto flag = value.toBool()) {
            arguments << QVariant(static_cast<qint64>(*flag ? 1 : 0));
        } else if (value.isNull()) {
            arguments << QVariant();
        } else if (integers.contains(key)) {
            arguments << QVariant(value.toString()->toLongLong());
        } else {
            QString text = *value.toString();
            text.replace(QLatin1String(mgPortfolio), portfolio);
            text.replace(QLatin1String(mgListing), listing);
            arguments << QVariant(text);
        }
    }
    runStatement(db,
                 QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(QLatin1String(table), columns.join(u','),
                          QString::fromLatin1(placeholders(columns.size())))
                     .toUtf8(),
                 arguments);
}

}  // namespace corvel::data::testing
