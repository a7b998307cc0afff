#pragma once

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/catalog/financial_metric_definition.h"
#include "corvel_engine/ranking/ranking_disclosures.h"
#include "corvel_engine/ranking/ranking_entity_input.h"
#include "corvel_engine/ranking/ranking_quality_selection.h"
#include "corvel_engine/scalars/currency_code.h"
#include "corvel_engine/scope/resolved_financial_scope.h"
#include "corvel_engine/time/requested_financial_period.h"
#include "corvel_engine/time/resolved_period.h"
#include "corvel_engine/version/calculation_version.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvel::engine {

// A validated ranking of listings or groups by one metric over one period.
class RankingRequest {
public:
    // Operation "ranking_request_create"; the first failed check decides:
    // malformed ranking or category id (`malformedStableId`), a metric not in
    // the catalog or not on the basis (`unsupportedMetric` [metric]), a
    // category against the metric's need (`categoryMismatch` [metric]), a
    // currency against the metric's unit (`currencyMismatch`), a version other
    // than the registered "ranking" (`calculationVersionMismatch`), requested
    // and resolved periods that disagree (`periodMismatch`), no entity or an
    // entity twice (`duplicateEntity`), one result on two entities
    // (`duplicateResult`), a scope that is not exactly the entities
    // (`scopeMismatch`). Entities are kept sorted by entity id.
    static RankingOutcome<RankingRequest> create(
        FinancialBasis basis, const CalculationVersion& calculationVersion,
        const std::optional<QString>& categoryId, const std::optional<CurrencyCode>& currencyCode,
        RankingDirection direction, const QList<RankingEntityInput>& entities,
        RankingEntityKind entityKind, const QString& metricId,
        const RankingQualitySelection& qualitySelection, const QString& rankingId,
        const RequestedFinancialPeriod& requestedPeriod, const ResolvedPeriod& resolvedPeriod,
        const ResolvedFinancialScope& resolvedScope);

    const QString& rankingId() const { return rankingId_; }
    RankingEntityKind entityKind() const { return entityKind_; }
    const ResolvedFinancialScope& resolvedScope() const { return resolvedScope_; }
    const RequestedFinancialPeriod& requestedPeriod() const { return requestedPeriod_; }
    const ResolvedPeriod& resolvedPeriod() const { return resolvedPeriod_; }
    const FinancialMetricDefinition& metric() const { return metric_; }
    FinancialBasis basis() const { return basis_; }
    const std::optional<QString>& categoryId() const { return categoryId_; }
    const std::optional<CurrencyCode>& currencyCode() const { return currencyCode_; }
    RankingDirection direction() const { return direction_; }
    const RankingQualitySelection& qualitySelection() const { return qualitySelection_; }
    const QList<RankingEntityInput>& entities() const { return entities_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }

    // {"schema_version", "ranking_id", "entity_kind", "requested_scope",
    //  "resolved_scope", "requested_period", "resolved_period", "metric", "basis",
    //  "category_id", "currency_code", "direction", "quality_selection",
    //  "entities", "calculation_version"}
    base::JsonObject toJson() const;
    // toJson() as compact text, written once when the request is made; the
    // ranking's result id is derived from it.
    const QByteArray& toCanonicalJson() const { return canonicalJson_; }
    // The SHA-256 of toCanonicalJson(), 64 lower-case hex digits.
    const QString& canonicalSha256() const { return canonicalSha256_; }
    // The ranking's result id: "ranking-result:" + the first 32 digits of
    // canonicalSha256().
    const QString& resultId() const { return resultId_; }
    // SHA-256 of the result fingerprint's opening, which depends only on the
    // request: {"result_id":<resultId()>,"request":<toCanonicalJson()>. Each
    // ranking continues from a copy instead of hashing the request again.
    base::Sha256 resultFingerprintOpening() const { return *resultFingerprintOpening_; }
    // Per entity (in entities() order), the SHA-256 of its metric result's
    // compact JSON; empty for an entity without a result.
    const QList<QString>& sourceResultSha256() const { return sourceResultSha256_; }
    // Per entity (in entities() order), the trace of its row back to its
    // metric result (empty without a result), and that trace's compact JSON.
    const QList<RankingTrace>& sourceTraces() const { return sourceTraces_; }
    const QList<QByteArray>& sourceTraceJson() const { return sourceTraceJson_; }

private:
    RankingRequest(QString rankingId, RankingEntityKind entityKind,
                   ResolvedFinancialScope resolvedScope, RequestedFinancialPeriod requestedPeriod,
                   ResolvedPeriod resolvedPeriod, FinancialMetricDefinition metric,
                   FinancialBasis basis, std::optional<QString> categoryId,
                   std::optional<CurrencyCode> currencyCode, RankingDirection direction,
                   RankingQualitySelection qualitySelection, QList<RankingEntityInput> entities,
                   CalculationVersion calculationVersion)
        : rankingId_(std::move(rankingId)),
          entityKind_(entityKind),
          resolvedScope_(std::move(resolvedScope)),
          requestedPeriod_(std::move(requestedPeriod)),
          resolvedPeriod_(std::move(resolvedPeriod)),
          metric_(std::move(metric)),
          basis_(basis),
          categoryId_(std::move(categoryId)),
          currencyCode_(std::move(currencyCode)),
          direction_(direction),
          qualitySelection_(std::move(qualitySelection)),
          entities_(std::move(entities)),
          calculationVersion_(std::move(calculationVersion)) {
        writeCanonicalForm();
    }

    // toJson() with the given entity array in its place.
    base::JsonObject jsonWithEntities(base::JsonArray entities) const;
    // Fills the canonical text and the digests that depend only on the request.
    void writeCanonicalForm();

    QString rankingId_;
    RankingEntityKind entityKind_;
    ResolvedFinancialScope resolvedScope_;
    RequestedFinancialPeriod requestedPeriod_;
    ResolvedPeriod resolvedPeriod_;
    FinancialMetricDefinition metric_;
    FinancialBasis basis_;
    std::optional<QString> categoryId_;
    std::optional<CurrencyCode> currencyCode_;
    RankingDirection direction_;
    RankingQualitySelection qualitySelection_;
    QList<RankingEntityInput> entities_;
    CalculationVersion calculationVersion_;
    QByteArray canonicalJson_;
    QString canonicalSha256_;
    QString resultId_;
    // Shared by copies of the request; never changed once written.
    std::shared_ptr<const base::Sha256> resultFingerprintOpening_;
    QList<QString> sourceResultSha256_;
    QList<RankingTrace> sourceTraces_;
    QList<QByteArray> sourceTraceJson_;
};

}  // namespace corvel::engine
