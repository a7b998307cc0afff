#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contributions/core_financial_contribution.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/results/shared_arena.h"

#include "corvel_base/numbers/big_integer.h"

#include <memory>
#include <optional>

namespace corvel::engine {

// One decision kept as a row of its calculation rather than as an object: a
// calculation over a hundred thousand contributions is written and
// fingerprinted from its rows, and makes the objects only for a caller that
// reads them. The row points into its contribution and amount, which whoever
// holds the rows keeps alive.
struct CoreDecisionRow {
    const CoreFinancialContribution* contribution;
    // None for an excluded decision.
    const Money* applicableAmount;
    // The contribution's decision texts (see CoreContributionDecision).
    const char* head;
    const char* tail;
    std::int32_t headSize;
    std::int32_t tailSize;
    CoreContributionDecisionReason reason;
    CoreMetricOperation operation;
};

// Whether and with which sign one contribution counts for a core metric.
class CoreContributionDecision {
    struct Data;

public:
    // Where the decisions of one calculation are made together.
    using Arena = SharedArena<Data>;

    CoreContributionDecision(CoreFinancialContribution contribution,
                             CoreContributionDecisionReason reason, CoreMetricOperation operation,
                             std::optional<Money> applicableAmount, Arena* arena = nullptr);

    // An excluded decision: no operation, no amount.
    static CoreContributionDecision excluded(const CoreFinancialContribution& contribution,
                                             CoreContributionDecisionReason reason,
                                             Arena* arena = nullptr) {
        return CoreContributionDecision(contribution, reason, CoreMetricOperation::none,
                                        std::nullopt, arena);
    }

    const CoreFinancialContribution& contribution() const { return d_->contribution; }
    CoreContributionDecisionReason reason() const { return d_->reason; }
    CoreMetricOperation operation() const { return d_->operation; }
    // The amount applied: the rental-use amount where the basis needs it, else
    // the contribution's amount; none for an excluded decision.
    const std::optional<Money>& applicableAmount() const { return d_->applicableAmount; }
    bool included() const { return isIncluded(d_->reason); }

    // The applicable minor units, negated for subtract, 0 for none.
    base::BigInteger signedMetricEffect() const;

    // Date key, record type, original record id, allocation line id, contribution
    // id, then the reason's code text.
    int compareTo(const CoreContributionDecision& other) const;

    // {"contribution_id", "original_record_id", "record_type", "effective_date",
    //  ["coverage_period"], ["component_id"], ["source_revision"], "property_id",
    //  "group_id", "allocation_line_id", "contribution_identity", "treatment_id",
    //  "category_id", "source_amount", "applicable_amount", "metric_operation",
    //  "signed_metric_effect_minor_units", "included", "reason",
    //  "stage_b_result_id", "source_ids", "import_ids"}
    base::JsonObject toJson() const;
    // Appends the members of toJson() (without braces) to an open object.
    void appendCompactMembers(CompactJsonBuilder& json) const;
    // Appends the compact text of toJson().
    void appendCompactJson(QByteArray& out) const;
    // The decision a row stands for, and its compact text.
    static CoreContributionDecision fromRow(const CoreDecisionRow& row, Arena* arena = nullptr);
    static void appendRowJson(QByteArray& out, const CoreDecisionRow& row);
    // A copy that keeps its compact text, for a decision many results share
    // (a record outside each month of a series).
    CoreContributionDecision withKeptCompactJson() const;

    // Hints for a writer of many decisions: first what leads to the texts
    // appendCompactJson copies, a few steps later the texts themselves.
    void prefetchBody() const;
    void prefetchTexts() const;

private:
    void writeCompactMembers(QByteArray& out) const;

    // Copies share one immutable body: a series hands the same decision to
    // many months.
    struct Data {
        CoreFinancialContribution contribution;
        CoreContributionDecisionReason reason;
        CoreMetricOperation operation;
        std::optional<Money> applicableAmount;
        QByteArray compactJson;
        // The contribution's own decision texts, which live as long as it does:
        // a writer of many decisions then goes from the decision straight to
        // its texts, never through the contribution's body.
        QByteArrayView head;
        QByteArrayView tail;
    };
    explicit CoreContributionDecision(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

    std::shared_ptr<const Data> d_;
};

// The members of a decision's JSON before "applicable_amount" and after
// "reason", which only the contribution decides; comma-separated, no braces.
QByteArray coreDecisionHeadMembers(const CoreFinancialContribution& contribution);
QByteArray coreDecisionTailMembers(const CoreFinancialContribution& contribution);

// The order of the core engine's input: date key, record type, original record
// id, allocation line id (absent as empty), contribution id.
int compareContributionInputOrder(const CoreFinancialContribution& a,
                                  const CoreFinancialContribution& b);

}  // namespace corvel::engine
