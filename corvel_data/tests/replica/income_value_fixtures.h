#pragma once

#include "corvel_base/json/json.h"
#include "corvel_data/replica/shared_income_value_v1.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace corvel::data::testing {

// Canonical contents of every income kind, consistent with each other: stay S (three nights in
// June 2025 of listing L, 300.00 USD, version "v1"), its night N1, transaction T (an
// accommodation line of S), adjustment A (a refund of T) with its night, the extensions of S and
// T, and a receipt.
namespace income_ids {
inline const QString portfolio = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8400");
inline const QString listing = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8401");
inline const QString stay = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8402");
inline const QString night = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8403");
inline const QString transaction = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8404");
inline const QString adjustment = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8405");
inline const QString adjustmentNight = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8406");
inline const QString platform = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8407");
inline const QString group = QStringLiteral("01890a5d-ac96-774b-9cce-b302099a8408");
inline const QString receipt = QString(64, u'a');
}  // namespace income_ids

inline const char* const incomeCreatedText = "2025-06-05T10:00:00.000Z";

using IncomeFields = std::initializer_list<std::pair<const char*, sync::CanonicalValue>>;

inline sync::CanonicalMap incomeWith(sync::CanonicalMap map, IncomeFields fields) {
    for (const auto& [name, value] : fields) {
        map.insert(QString::fromLatin1(name), value);
    }
    return map;
}

inline sync::CanonicalMap stayContent(IncomeFields fields = {}) {
    using namespace income_ids;
    return incomeWith(sync::CanonicalMap{{"codec_version", "1"},
                                         {"id", stay},
                                         {"portfolio_id", portfolio},
                                         {"property_id", listing},
                                         {"check_in_date", "2025-06-01"},
                                         {"check_out_date", "2025-06-04"},
                                         {"accommodation_amount_minor", "30000"},
                                         {"currency_code", "USD"},
                                         {"source_kind", "manual"},
                                         {"source_key", sync::CanonicalValue()},
                                         {"source_fingerprint", sync::CanonicalValue()},
                                         {"import_link_key", sync::CanonicalValue()},
                                         {"review_state", "confirmed"},
                                         {"nightly_breakdown_state", "complete"},
                                         {"active_nightly_version", "v1"},
                                         {"created_at", incomeCreatedText},
                                         {"updated_at", incomeCreatedText},
                                         {"archived_at", sync::CanonicalValue()}},
                      fields);
}

inline sync::CanonicalMap transactionContent(IncomeFields fields = {}) {
    using namespace income_ids;
    return incomeWith(sync::CanonicalMap{{"codec_version", "1"},
                                         {"id", transaction},
                                         {"portfolio_id", portfolio},
                                         {"property_id", listing},
                                         {"stay_id", stay},
                                         {"transaction_date", "2025-06-04"},
                                         {"service_start_date", sync::CanonicalValue()},
                                         {"service_end_date", sync::CanonicalValue()},
                                         {"amount_minor", "30000"},
                                         {"currency_code", "USD"},
                                         {"component_kind", "accommodation"},
                                         {"source_kind", "manual"},
                                         {"source_key", sync::CanonicalValue()},
                                         {"source_fingerprint", sync::CanonicalValue()},
                                         {"import_link_key", sync::CanonicalValue()},
                                         {"review_state", "confirmed"},
                                         {"created_at", incomeCreatedText},
                                         {"updated_at", incomeCreatedText},
                                         {"archived_at", sync::CanonicalValue()}},
                      fields);
}

inline sync::CanonicalMap nightContent(IncomeFields fields = {}) {
    using namespace income_ids;
    return incomeWith(sync::CanonicalMap{{"codec_version", "1"},
                                         {"id", night},
                                         {"stay_id", stay},
                                         {"property_id", listing},
                                         {"local_date", "2025-06-01"},
                                         {"amount_minor", "10000"},
                                         {"currency_code", "USD"},
                                         {"provenance_state", "userConfirmedExact"},
                                         {"provenance_version", "v1"},
                                         {"calculation_version", sync::CanonicalValue()},
                                         {"remainder_policy", sync::CanonicalValue()},
                                         {"remainder_rank", sync::CanonicalValue()},
                                         {"source_key", sync::CanonicalValue()},
                                         {"created_at", incomeCreatedText}},
                      fields);
}

inline sync::CanonicalMap adjustmentNightContent(IncomeFields fields = {}) {
    using namespace income_ids;
    return incomeWith(sync::CanonicalMap{{"codec_version", "1"},
                                         {"id", adjustmentNight},
                                         {"adjustment_transaction_id", adjustment},
                                         {"original_stay_id", stay},
                                         {"property_id", listing},
                                         {"local_date", "2025-06-02"},
                                         {"amount_minor", "-5000"},
                                         {"currency_code", "USD"},
                                         {"provenance_state", "userConfirmedExact"},
                                         {"provenance_version", "a1"},
                                         {"calculation_version", sync::CanonicalValue()},
                                         {"remainder_policy", sync::CanonicalValue()},
                                         {"remainder_rank", sync::CanonicalValue()},
                                         {"source_key", sync::CanonicalValue()},
                                         {"created_at", incomeCreatedText}},
                      fields);
}

inline sync::CanonicalMap stayExtensionContent(IncomeFields fields = {}) {
    using namespace income_ids;
    return incomeWith(sync::CanonicalMap{{"codec_version", "1"},
                                         {"stay_id", stay},
                                         {"portfolio_id", portfolio},
                                         {"notes", sync::CanonicalValue()},
                                         {"reference_label", sync::CanonicalValue()},
                                         {"authority_revision", "1"},
                                         {"updated_at", incomeCreatedText},
                                         {"lifecycle_state", "booked"},
                                         {"manual_source_kind", "direct_booking"},
                                         {"request_id", sync::CanonicalValue()},
                                         {"manual_entry_group_id", group},
                                         {"source_label", sync::CanonicalValue()},
                                         {"external_reference", sync::CanonicalValue()},
                                         {"audit_correlation_id", sync::CanonicalValue()},
                                         {"booking_metadata_json", sync::CanonicalValue()}},
                      fields);
}

inline sync::CanonicalMap incomeExtensionContent(IncomeFields fields = {}) {
    using namespace income_ids;
    return incomeWith(sync::CanonicalMap{{"codec_version", "1"},
                                         {"income_transaction_id", transaction},
                                         {"portfolio_id", portfolio},
                                         {"entry_kind", "standard"},
                                         {"adjusts_transaction_id", sync::CanonicalValue()},
                                         {"notes", sync::CanonicalValue()},
                                         {"reference_label", sync::CanonicalValue()},
                                         {"authority_revision", "1"},
                                         {"updated_at", incomeCreatedText},
                                         {"financial_treatment_id", "qualifying_rental_income"},
                                         {"manual_source_kind", sync::CanonicalValue()},
                                         {"request_id", sync::CanonicalValue()},
                                         {"manual_entry_group_id", group},
                                         {"source_label", sync::CanonicalValue()},
                                         {"external_reference", sync::CanonicalValue()},
                                         {"audit_correlation_id", sync::CanonicalValue()},
                                         {"duplicated_from_transaction_id", sync::CanonicalValue()},
                                         {"payout_breakdown_json", sync::CanonicalValue()},
                                         {"booking_metadata_json", sync::CanonicalValue()}},
                      fields);
}

inline sync::CanonicalMap receiptContent(IncomeFields fields = {}) {
    using namespace income_ids;
    return incomeWith(sync::CanonicalMap{{"codec_version", "1"},
                                         {"idempotency_key_hash", receipt},
                                         {"portfolio_id", portfolio},
                                         {"manual_entry_group_id", group},
                                         {"operation_kind", "edit"},
                                         {"preview_fingerprint", QString(64, u'b')},
                                         {"result_revision", "2"},
                                         {"correlation_id", group},
                                         {"created_at", incomeCreatedText}},
                      fields);
}

inline sync::CanonicalMap incomeMoney(const char* minor) {
    return sync::CanonicalMap{{"minor_units", minor}, {"currency_code", "USD"}};
}

// The full net-payout estimate of 85.00 paid out of 100.00 at 15 %, rounded under the current
// money-types version, with a fee schedule of the listing and platform.
inline sync::CanonicalMap netPayoutEstimate() {
    using namespace income_ids;
    const sync::CanonicalMap ratio{{"numerator", "3"}, {"denominator", "20"}};
    return sync::CanonicalMap{
        {"version", "income-net-fee-estimate-1"},
        {"basis", "estimated_from_net_payout"},
        {"property_id", listing},
        {"property_platform_id", platform},
        {"rate", ratio},
        {"rate_evidence_reference", "fee table"},
        {"rate_booked_from", "2025-01-01"},
        {"rate_booked_through", "2025-12-31"},
        {"booking_date", "2025-05-20"},
        {"payout", incomeMoney("8500")},
        {"estimated_gross", incomeMoney("10000")},
        {"estimated_fee", incomeMoney("1500")},
        {"rounding",
         sync::CanonicalMap{
             {"source", incomeMoney("8500")},
             {"factor", sync::CanonicalMap{{"numerator", "20"}, {"denominator", "17"}}},
             {"rounded", incomeMoney("10000")},
             {"trace", sync::CanonicalMap{{"exact_product_numerator", "170000"},
                                          {"denominator", "17"},
                                          {"truncated_quotient", "10000"},
                                          {"signed_remainder", "0"},
                                          {"rounding_increment", "1"},
                                          {"rounding_direction", "exact"}}},
             {"calculation_version", sync::CanonicalMap{{"calculation_id", "money-types"},
                                                        {"version", "1.0.0"},
                                                        {"result_tag", "money-types-v1"}}}}},
        {"fee_schedule", sync::CanonicalMap{{"property_id", listing},
                                            {"platform_id", platform},
                                            {"earlier_rate_percent", "15"},
                                            {"later_rate_percent", "15"},
                                            {"changed_on", sync::CanonicalValue()},
                                            {"approximate", false},
                                            {"enabled", true}}},
    };
}

// The payout breakdown text of a net payout of 85.00 with the given original estimate.
inline QString payoutText(const sync::CanonicalMap& estimate = netPayoutEstimate(),
                          std::int64_t payout = 8500) {
    const sync::CanonicalMap breakdown{{"version", 1},
                                       {"platform_id", income_ids::platform},
                                       {"payout_minor", payout},
                                       {"gross_minor", payout + 1500},
                                       {"fee_minor", 1500},
                                       {"currency", "USD"},
                                       {"booking_date", "2025-05-20"},
                                       {"rate_percent", "15"},
                                       {"original_estimate", estimate},
                                       {"import_batch_id", sync::CanonicalValue()},
                                       {"import_row_fingerprint", sync::CanonicalValue()}};
    return QString::fromUtf8(base::writeCompactJson(breakdown));
}

inline SharedIncomeValueV1 incomeValue(SharedIncomeValueV1::Kind kind,
                                       const sync::CanonicalMap& content) {
    auto value = SharedIncomeValueV1::decodeKind(kind, content);
    if (!value) {
        throw std::runtime_error("income fixture: " + value.error().code.toStdString());
    }
    return std::move(*value);
}

}  // namespace corvel::data::testing
