#include "corvel_engine/stage_a/stage_a_commit_decision.h"

#include "corvel_engine/stage_a/building_area_basis.h"

namespace corvel::engine {

base::JsonObject StageACommitDecision::toJson() const {
    const StageAAllocationRequest& request = preview_.request();
    base::JsonArray lines;
    lines.reserve(preview_.shares().size());
    for (const StageAShare& share : preview_.shares()) {
        lines.append(share.toJson());
    }
    base::JsonObject json;
    json.insert(QStringLiteral("schema_version"), QStringLiteral("stage-a-commit-contract-v1"));
    json.insert(QStringLiteral("action"), base::enumText(action_));
    json.insert(QStringLiteral("idempotency_key"), idempotencyKey_);
    json.insert(QStringLiteral("preview_fingerprint"), preview_.fingerprint());
    json.insert(QStringLiteral("original_expense_id"), request.originalExpenseId());
    json.insert(QStringLiteral("original_amount_unchanged"), request.originalAmount().toJson());
    json.insert(QStringLiteral("target_snapshot"), request.targetSnapshot().toJson());
    json.insert(QStringLiteral("allocation_lines"), std::move(lines));
    json.insert(QStringLiteral("retained_amount"),
                preview_.retainedAmount() ? base::JsonValue(preview_.retainedAmount()->toJson())
                                          : base::JsonValue());
    if (preview_.privateExcludedAmount()) {
        json.insert(QStringLiteral("private_excluded_amount"),
                    preview_.privateExcludedAmount()->toJson());
    }
    if (request.buildingBasis()) {
        json.insert(QStringLiteral("building_basis"), request.buildingBasis()->toJson());
    }
    json.insert(QStringLiteral("calculation_version"), request.calculationVersion().toJson());
    json.insert(QStringLiteral("atomic_write_required"), true);
    json.insert(QStringLiteral("partial_write_permitted"), false);
    json.insert(QStringLiteral("persistence_owner"), QStringLiteral("section-04"));
    json.insert(QStringLiteral("workflow_consumer"), QStringLiteral("section-09"));
    json.insert(QStringLiteral("prior_receipt"), base::JsonValue());
    return json;
}

}  // namespace corvel::engine
