#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_data/replica/mortgage_payloads_v1.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/mortgage/mortgage_category_amount.h"
#include "corvel_domain/mortgage/mortgage_records.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

namespace corvel::data {

enum class MortgageReceiptKind { obligation, save, confirm, state };

inline base::EnumTextTable enumTextTable(MortgageReceiptKind) {
    static constexpr base::EnumTextEntry texts[]{
        {MortgageReceiptKind::obligation, "obligation"},
        {MortgageReceiptKind::save, "save"},
        {MortgageReceiptKind::confirm, "confirm"},
        {MortgageReceiptKind::state, "state"},
    };
    return {"MortgageReceiptKind", texts};
}

// One row of mortgage_obligations: a loan, tax account or insurance policy. Immutable.
class SharedMortgageObligationV1 {
public:
    static constexpr char entityName[] = "mortgage_obligations";

    explicit SharedMortgageObligationV1(domain::MortgageObligationRecord record);
    // The value of a value map, or the raw format failure of its rules.
    static sync::ProtocolResult<SharedMortgageObligationV1> decode(const sync::CanonicalMap& map);

    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const { return content_; }
    const domain::DomainId& portfolioId() const { return record_.portfolioId; }
    const domain::MortgageObligationRecord& record() const { return record_; }

private:
    domain::MortgageObligationRecord record_;
    sync::CanonicalMap content_;
};

// One row of mortgage_records: the flat columns of a record's newest revision and its
// categories text as received. Immutable.
class SharedMortgageRootV1 {
public:
    static constexpr char entityName[] = "mortgage_records";

    SharedMortgageRootV1(domain::MortgageRecord record, QString categoriesJson);
    static sync::ProtocolResult<SharedMortgageRootV1> decode(const sync::CanonicalMap& map);

    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const { return content_; }
    const domain::DomainId& portfolioId() const { return record_.portfolioId; }
    const domain::MortgageRecord& record() const { return record_; }
    const QString& categoriesJson() const { return categoriesJson_; }

private:
    domain::MortgageRecord record_;
    QString categoriesJson_;
    sync::CanonicalMap content_;
};

// One row of mortgage_record_revisions: a record as one revision left it, with its full input
// and the input text as received. Immutable.
class SharedMortgageRevisionV1 {
public:
    static constexpr char entityName[] = "mortgage_record_revisions";

    SharedMortgageRevisionV1(domain::MortgageRecord record, QString inputJson);
    static sync::ProtocolResult<SharedMortgageRevisionV1> decode(const sync::CanonicalMap& map,
                                                                 const MortgageInputCheck& check);

    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const { return content_; }
    const domain::DomainId& portfolioId() const { return record_.portfolioId; }
    const domain::MortgageRecord& record() const { return record_; }
    const QString& inputJson() const { return inputJson_; }

private:
    domain::MortgageRecord record_;
    QString inputJson_;
    sync::CanonicalMap content_;
};

struct SharedMortgageConfirmationFields {
    domain::DomainId id;
    domain::DomainId portfolioId;
    domain::DomainId recordId;
    std::int64_t sourceRevision;
    QString categoryKey;
    QString amountJson;
    domain::MortgageCategoryAmount amount;
    domain::Instant confirmedAt;
    QString supersedesJson;
    QList<domain::DomainId> supersedes;
};

// One row of mortgage_confirmations: one category amount of an annual revision, confirmed, and
// the confirmations it supersedes. Immutable.
class SharedMortgageConfirmationV1 {
public:
    static constexpr char entityName[] = "mortgage_confirmations";

    explicit SharedMortgageConfirmationV1(SharedMortgageConfirmationFields fields);
    static sync::ProtocolResult<SharedMortgageConfirmationV1> decode(const sync::CanonicalMap& map);

    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const { return content_; }
    const domain::DomainId& portfolioId() const { return f_.portfolioId; }
    const SharedMortgageConfirmationFields& fields() const { return f_; }

private:
    SharedMortgageConfirmationFields f_;
    sync::CanonicalMap content_;
};

// The receipt of a "save" or "state" operation: the revision it wrote.
struct MortgageRecordReceiptV1 {
    domain::DomainId recordId;
    std::int64_t revision;
};
// The receipt of a "confirm" operation: the confirmations it wrote, never empty.
struct MortgageConfirmationReceiptV1 {
    QList<domain::DomainId> ids;
};
// The receipt of an "obligation" operation: the obligation as the operation left it.
struct MortgageObligationReceiptV1 {
    SharedMortgageObligationV1 obligation;
};
using MortgageReceiptResultV1 = std::variant<MortgageObligationReceiptV1, MortgageRecordReceiptV1,
                                             MortgageConfirmationReceiptV1>;

struct SharedMortgageOperationFields {
    domain::DomainId portfolioId;
    domain::DomainId requestId;
    MortgageReceiptKind operation;
    QString fingerprint;
    QString resultJson;
    MortgageReceiptResultV1 receipt;
    domain::Instant committedAt;
};

// One row of mortgage_operations: the receipt of one committed operation. Immutable.
class SharedMortgageOperationV1 {
public:
    static constexpr char entityName[] = "mortgage_operations";

    explicit SharedMortgageOperationV1(SharedMortgageOperationFields fields);
    static sync::ProtocolResult<SharedMortgageOperationV1> decode(const sync::CanonicalMap& map);

    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const { return content_; }
    const domain::DomainId& portfolioId() const { return f_.portfolioId; }
    const SharedMortgageOperationFields& fields() const { return f_; }

private:
    SharedMortgageOperationFields f_;
    sync::CanonicalMap content_;
};

struct SharedMortgagePreferenceFields {
    domain::DomainId propertyId;
    domain::DomainId portfolioId;
    bool includePrincipalInEstimates;
    domain::DomainId sourceRecordId;
    std::int64_t sourceRevision;
    domain::Instant updatedAt;
};

// One row of mortgage_property_preferences: whether a listing's estimates include principal, and
// the monthly statement revision that set it. Immutable.
class SharedMortgagePreferenceV1 {
public:
    static constexpr char entityName[] = "mortgage_property_preferences";

    explicit SharedMortgagePreferenceV1(SharedMortgagePreferenceFields fields);
    static sync::ProtocolResult<SharedMortgagePreferenceV1> decode(const sync::CanonicalMap& map);

    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const { return content_; }
    const domain::DomainId& portfolioId() const { return f_.portfolioId; }
    const SharedMortgagePreferenceFields& fields() const { return f_; }

private:
    SharedMortgagePreferenceFields f_;
    sync::CanonicalMap content_;
};

// A mortgage family value of one of the six kinds. Its change is {"entity", "key", "unit":
// "record", "action": "set", "value": content, "blobs": []}. Immutable.
class SharedMortgageValueV1 {
public:
    using Kind = std::variant<SharedMortgageObligationV1, SharedMortgageRootV1,
                              SharedMortgageRevisionV1, SharedMortgageConfirmationV1,
                              SharedMortgageOperationV1, SharedMortgagePreferenceV1>;

    // Throws sync::SyncFailure "invalid_mortgage_value" when the key has no canonical form.
    SharedMortgageValueV1(Kind kind);

    // The value a "set" change carries; every failure is "invalid_mortgage_change".
    static std::expected<SharedMortgageValueV1, sync::SyncFailure> decodeChange(
        const sync::CanonicalValue& change, const MortgageInputCheck& check);
    // The value of the named entity; every failure is "invalid_mortgage_value".
    static std::expected<SharedMortgageValueV1, sync::SyncFailure> decode(
        const QString& entity, const sync::CanonicalMap& map, const MortgageInputCheck& check);

    template <class T>
    const T* as() const {
        return std::get_if<T>(&kind_);
    }
    const Kind& kind() const { return kind_; }

    QString entity() const;
    sync::CanonicalMap key() const;
    const sync::CanonicalMap& content() const;
    const domain::DomainId& portfolioId() const;
    sync::CanonicalMap change() const;
    // The entity, ":" and contentDigest("mortgage_key", key).
    const QString& entityKey() const { return entityKey_; }
    // contentDigest("mortgage_record", {"entity", "content"}). Throws sync::SyncFailure
    // "invalid_mortgage_value" when the content has no canonical bytes.
    QString digest() const;

private:
    Kind kind_;
    QString entityKey_;
};

// The digest of a root's facts: its value map with the categories text replaced by the sorted
// compact form, so that two roots differing only in how their categories are written agree.
QString mortgageRootFacts(const SharedMortgageRootV1& root);
// The root that a revision implies, with the given categories text or the sorted compact form.
SharedMortgageRootV1 mortgageRootFromRevision(const SharedMortgageRevisionV1& revision,
                                              std::optional<QString> categoriesJson = {});
// The identity fields of two obligation values agree; else "mortgage_obligation_identity_changed".
std::expected<void, sync::SyncFailure> mortgageObligationIdentity(
    const SharedMortgageObligationV1& a, const SharedMortgageObligationV1& b);

}  // namespace corvel::data
