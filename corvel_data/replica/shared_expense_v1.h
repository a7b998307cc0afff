#pragma once

#include "corvel_domain/expenses/expense_record.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvel::data {

// One row of `expenses` as a replica value: the saved expense with its target snapshot and
// utility service id texts exactly as they arrived (they are part of the digests byte for byte).
// Keyed by {"id"}; it has no identity fields: what may not change (its provenance) is checked by
// the family. Immutable; copies share the record.
class SharedExpenseV1 {
public:
    static const QString entityName;  // "expenses"

    // Reads the 30-key value map ("codec_version" "1" and every field, null where absent). Texts
    // are bounded in UTF-16 code units and must not be blank; the id list texts hold distinct ids
    // (at most 65,536 characters); a receipt selection (at most 100,000 characters) must read and
    // add up to the amount. A breach is a format failure of its own: "unknown_or_missing_field"
    // for the key set, "expected_object" for a receipt line that is no object, a parser's message
    // for an id or a date, else an empty code.
    static sync::ProtocolResult<SharedExpenseV1> decode(const sync::CanonicalMap& map);

    const domain::ExpenseRecord& record() const { return *record_; }
    const std::optional<QString>& targetSnapshotJson() const { return targetSnapshotJson_; }
    const QString& utilityServiceIdsJson() const { return utilityServiceIdsJson_; }

    QString entity() const { return entityName; }
    sync::CanonicalMap key() const;
    // The value map in field order; built from what was read, which only canonical texts pass.
    const sync::CanonicalMap& content() const { return content_; }
    // contentDigest("expense_authority") over the amount, currency and target members: the facts
    // an expense's allocations rest on. Its authority revision counts the changes of this digest.
    QString authorityFingerprint() const;

private:
    SharedExpenseV1(std::shared_ptr<const domain::ExpenseRecord> record,
                    std::optional<QString> targetSnapshotJson, QString utilityServiceIdsJson,
                    sync::CanonicalMap content);

    std::shared_ptr<const domain::ExpenseRecord> record_;
    std::optional<QString> targetSnapshotJson_;
    QString utilityServiceIdsJson_;
    sync::CanonicalMap content_;
};

// The stored `expenses` columns, in value order: every value field but "codec_version".
const QStringList& sharedExpenseColumns();

}  // namespace corvel::data
