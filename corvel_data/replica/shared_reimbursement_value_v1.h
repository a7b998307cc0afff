#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/reimbursements/reimbursement_claim.h"
#include "corvel_domain/reimbursements/year_end_check.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QString>

#include <expected>
#include <variant>

namespace corvel::data {

// The four kinds of the reimbursement family. Each holds its domain record beside the payload
// text exactly as received or stored (never re-encoded), and each decoder reads a value map of
// "codec_version" "1" and its own keys, refusing a broken map with a format failure (the
// payload readers' messages included).

// The current version of one claim: "reimbursement_claims", key {"id"}.
struct SharedReimbursementClaimV1 {
    domain::ReimbursementClaim claim;
    QString payload;
    static sync::ProtocolResult<SharedReimbursementClaimV1> decode(const sync::CanonicalMap& map);
};

// One stored version of a claim: "reimbursement_claim_versions", key {"claim_id", "version"}.
struct SharedReimbursementRevisionV1 {
    domain::ReimbursementClaim claim;
    QString payload;
    static sync::ProtocolResult<SharedReimbursementRevisionV1> decode(
        const sync::CanonicalMap& map);
};

// The receipt of one reimbursement operation: "reimbursement_operations", key {"operation_id"}.
struct SharedReimbursementOperationV1 {
    domain::DomainId operationId;
    domain::DomainId portfolioId;
    QString fingerprint;
    static sync::ProtocolResult<SharedReimbursementOperationV1> decode(
        const sync::CanonicalMap& map);
};

// One version of a year-end check: "reimbursement_year_end_checks", key {"portfolio_id",
// "property_id", "year", "currency", "version"}. Every covered key is a source key of the
// check's portfolio and listing.
struct SharedReimbursementYearEndV1 {
    domain::YearEndCheck check;
    QString payload;
    static sync::ProtocolResult<SharedReimbursementYearEndV1> decode(const sync::CanonicalMap& map);
};

// A value of the reimbursement family: one of the four kinds. Immutable.
class SharedReimbursementValueV1 {
public:
    SharedReimbursementValueV1(SharedReimbursementClaimV1 claim);          // NOLINT: a family value
    SharedReimbursementValueV1(SharedReimbursementRevisionV1 revision);    // NOLINT: a family value
    SharedReimbursementValueV1(SharedReimbursementOperationV1 operation);  // NOLINT
    SharedReimbursementValueV1(SharedReimbursementYearEndV1 yearEnd);      // NOLINT

    // The kind named by the entity decodes the map; any other entity and any failure of the
    // kind's decoder is "invalid_reimbursement_value".
    static std::expected<SharedReimbursementValueV1, sync::SyncFailure> decode(
        const QString& entity, const sync::CanonicalMap& map);
    // A "set" change of the unit "record" without blobs whose key equals the decoded value's key
    // map exactly; every failure is "invalid_reimbursement_change".
    static std::expected<SharedReimbursementValueV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change);

    QString entity() const;
    sync::CanonicalMap key() const;
    // The value map, in the order of the table's columns.
    sync::CanonicalMap content() const;
    // The entity, ":" and contentDigest("reimbursement_key", key).
    const QString& entityKey() const { return entityKey_; }
    // {"entity", "key", "unit": "record", "action": "set", "value": content, "blobs": []}.
    sync::CanonicalMap change() const;
    // contentDigest("reimbursement", {"entity", "content"}). Throws sync::ProtocolFormatError
    // when the value has no canonical bytes.
    QString digest() const;
    // The portfolio the value belongs to.
    const domain::DomainId& portfolioId() const;

    const SharedReimbursementClaimV1* claim() const {
        return std::get_if<SharedReimbursementClaimV1>(&value_);
    }
    const SharedReimbursementRevisionV1* revision() const {
        return std::get_if<SharedReimbursementRevisionV1>(&value_);
    }
    const SharedReimbursementOperationV1* operation() const {
        return std::get_if<SharedReimbursementOperationV1>(&value_);
    }
    const SharedReimbursementYearEndV1* yearEnd() const {
        return std::get_if<SharedReimbursementYearEndV1>(&value_);
    }

private:
    std::variant<SharedReimbursementClaimV1, SharedReimbursementRevisionV1,
                 SharedReimbursementOperationV1, SharedReimbursementYearEndV1>
        value_;
    QString entityKey_;
};

// The source key of its text form: portfolio id / kind name / source id / property id /
// component, exactly five parts. Anything else is a format failure.
sync::ProtocolResult<domain::ReimbursementSourceKey> reimbursementSourceKey(QStringView text);

// Structural JSON equality: objects by their members whatever the order, lists element by
// element, numbers by numeric value, every other scalar by its value.
bool sameReimbursementJson(const base::JsonValue& left, const base::JsonValue& right);

}  // namespace corvel::data
