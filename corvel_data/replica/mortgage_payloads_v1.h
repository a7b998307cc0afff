#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/mortgage/mortgage_category_amount.h"
#include "corvel_domain/mortgage/mortgage_record_input.h"
#include "corvel_domain/mortgage/mortgage_records.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace corvel::data {

// The checks of a record input that need the engine's money and building-split arithmetic: the
// rental-use integrity and then the building allocations of the revision under validation. The
// layer that links the engine supplies them; their own format failures pass through.
using MortgageInputCheck = std::function<sync::ProtocolCheck(
    const domain::MortgageRecordInput& input, const domain::DomainId& portfolioId,
    const domain::DomainId& recordId, std::int64_t revision)>;

// The readers and shape checks of the JSON payloads that mortgage values carry as text. A payload
// may use any key order and white space, but every value it writes must equal the normalised
// form of what it decodes to. Every refusal is a format failure.
class MortgagePayloadsV1 {
public:
    // Most UTF-16 code units of one payload text, checked before parsing.
    static constexpr qsizetype maxPayloadUnits = 4'194'304;

    // A JSON object with text keys ("expected_object" otherwise).
    static sync::ProtocolResult<sync::CanonicalMap> object(const QString& text);
    // A list of at most 4096 distinct valid ids, in the given order.
    static sync::ProtocolResult<QList<domain::DomainId>> ids(const QString& text);
    // The received value may leave out object keys of the expected one but must otherwise equal
    // it; an unknown object key is "unknown_mortgage_payload_field".
    static sync::ProtocolCheck closed(const sync::CanonicalValue& received,
                                      const sync::CanonicalValue& expected);
    // The amount's JSON with "escrow_loan_ids" (sorted) and "escrow_coverage_complete_reviewed"
    // always present.
    static sync::CanonicalMap categoryJson(const domain::MortgageCategoryAmount& amount);
    // The amount read from one category object, compared with its normalised form and checked.
    static sync::ProtocolResult<domain::MortgageCategoryAmount> category(
        const sync::CanonicalMap& object);
    // At most 64 category objects with distinct keys, in the given order.
    static sync::ProtocolResult<QList<domain::MortgageCategoryAmount>> categories(
        const QString& text);
    static sync::ProtocolCheck categoryShape(const domain::MortgageCategoryAmount& amount);
    // A record input payload, compared with its normalised form.
    static sync::ProtocolResult<domain::MortgageRecordInput> input(const QString& text);
    // The target, source and kind rules of the flat columns of a record.
    static sync::ProtocolCheck rootShape(const domain::MortgageRecord& record);
    // Every rule of a record that carries its full input.
    static sync::ProtocolCheck inputShape(const domain::MortgageRecord& record,
                                          const MortgageInputCheck& check);
    static sync::ProtocolCheck obligationShape(const domain::MortgageObligationRecord& record);
    // The compact JSON list of the categories sorted by key, each by the amount's own writer.
    static QString sortedCategoriesText(const QList<domain::MortgageCategoryAmount>& categories);
};

}  // namespace corvel::data
