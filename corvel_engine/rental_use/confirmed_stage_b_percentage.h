#pragma once

#include "corvel_engine/rental_use/stage_b_vocabulary.h"
#include "corvel_engine/rental_use/utc_audit_instant.h"
#include "corvel_engine/scalars/parsed_percentage.h"

#include <optional>

namespace corvel::engine {

struct ConfirmedStageBPercentageFields {
    QString authorId;
    QString confirmationId;
    UtcAuditInstant confirmedAt;
    StageBPercentageKind kind;
    ParsedPercentage percentage;
    QString percentageId;
    // The adviser's document or record; exactly for the kind `professional`.
    std::optional<QString> professionalSourceId = std::nullopt;
};

// A rental-use percentage the user confirmed, typed by them or taken from a
// professional adviser.
class ConfirmedStageBPercentage {
public:
    // `malformedStableId` unless every id is a stable id; `unexpectedMethodInput`
    // for a ratio outside 0..1 or a professional source id on a custom percentage
    // (or none on a professional one).
    static StageBResult<ConfirmedStageBPercentage> create(ConfirmedStageBPercentageFields fields);

    const QString& percentageId() const { return f_.percentageId; }
    StageBPercentageKind kind() const { return f_.kind; }
    const ParsedPercentage& percentage() const { return f_.percentage; }
    const QString& confirmationId() const { return f_.confirmationId; }
    const QString& authorId() const { return f_.authorId; }
    const UtcAuditInstant& confirmedAt() const { return f_.confirmedAt; }
    const std::optional<QString>& professionalSourceId() const { return f_.professionalSourceId; }

    // {"percentage_id", "kind", "percentage", "confirmation_id", "author_id",
    //  "confirmed_at", "professional_source_id", "confirmed": true}
    base::JsonObject toJson() const;

private:
    explicit ConfirmedStageBPercentage(ConfirmedStageBPercentageFields fields)
        : f_(std::move(fields)) {}
    ConfirmedStageBPercentageFields f_;
};

}  // namespace corvel::engine
