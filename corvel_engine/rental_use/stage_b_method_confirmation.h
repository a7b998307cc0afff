#pragma once

#include "corvel_engine/rental_use/stage_b_vocabulary.h"
#include "corvel_engine/rental_use/utc_audit_instant.h"

namespace corvel::engine {

struct StageBMethodConfirmationFields {
    QString authorId;
    QString confirmationId;
    UtcAuditInstant confirmedAt;
    StageBMethod method;
};

// The user's confirmation of the method a rental-use share is computed by.
class StageBMethodConfirmation {
public:
    // `malformedStableId` unless the confirmation and author ids are stable ids.
    static StageBResult<StageBMethodConfirmation> create(StageBMethodConfirmationFields fields);

    const QString& confirmationId() const { return f_.confirmationId; }
    StageBMethod method() const { return f_.method; }
    const QString& authorId() const { return f_.authorId; }
    const UtcAuditInstant& confirmedAt() const { return f_.confirmedAt; }

    // {"confirmation_id", "method", "author_id", "confirmed_at", "confirmed": true}
    base::JsonObject toJson() const;

private:
    explicit StageBMethodConfirmation(StageBMethodConfirmationFields fields)
        : f_(std::move(fields)) {}
    StageBMethodConfirmationFields f_;
};

}  // namespace corvel::engine
