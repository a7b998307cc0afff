#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contributions/contribution_kinds.h"
#include "corvel_engine/contributions/scope_contribution_projection.h"
#include "corvel_engine/core_metrics/core_metric_failure.h"
#include "corvel_engine/rental_use/stage_b_rental_use_result.h"
#include "corvel_engine/results/financial_trace_record.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/inclusive_date_range.h"
#include "corvel_engine/treatments/financial_treatment.h"
#include "corvel_engine/vocabulary/core_metric_vocabulary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvel::engine {

// What CoreFinancialContribution::create takes; the first eight fields are required.
struct CoreFinancialContributionFields {
    Money amount;
    std::optional<LocalDate> effectiveDate;
    bool propertyArchived;
    QString recordType;
    ScopeContributionProjection projection;
    QList<QString> sourceIds;
    CoreContributionState state;
    QString treatmentId;
    CoreCashMovementPolicy cashMovementPolicy = CoreCashMovementPolicy::treatmentDefault;
    std::optional<QString> categoryId = std::nullopt;
    std::optional<QString> componentId = std::nullopt;
    std::optional<InclusiveDateRange> coveragePeriod = std::nullopt;
    QList<QString> importIds = {};
    std::optional<RevenueComponent> revenueComponent = std::nullopt;
    std::optional<std::int64_t> sourceRevision = std::nullopt;
    std::optional<StageBRentalUseResult> stageBResult = std::nullopt;
    CoreContributionUsage usage = CoreContributionUsage::normal;
};

// One stored money record (income, expense, allocated share or retained shared
// cost) as the metric engines see it: a signed amount with its date, treatment,
// review state and path into the scope. Copies share one immutable body, so
// decisions and traces can hold it cheaply.
class CoreFinancialContribution {
public:
    // Operation "core_financial_contribution_create": malformed ids or id lists
    // give malformedStableId, an unknown treatment invalidContribution, and a
    // malformed shape or rental-use result invalidContribution naming the
    // contribution id.
    static CoreMetricResult<CoreFinancialContribution> create(
        CoreFinancialContributionFields fields);

    const ScopeContributionProjection& projection() const { return d_->projection; }
    const QString& contributionId() const { return d_->projection.contributionId(); }
    const QString& recordType() const { return d_->recordType; }
    const std::optional<LocalDate>& effectiveDate() const { return d_->effectiveDate; }
    const std::optional<InclusiveDateRange>& coveragePeriod() const { return d_->coveragePeriod; }
    const std::optional<QString>& componentId() const { return d_->componentId; }
    const std::optional<std::int64_t>& sourceRevision() const { return d_->sourceRevision; }
    CoreContributionUsage usage() const { return d_->usage; }
    CoreCashMovementPolicy cashMovementPolicy() const { return d_->cashMovementPolicy; }
    const Money& amount() const { return d_->amount; }
    const FinancialTreatment& treatment() const { return d_->treatment; }
    const std::optional<RevenueComponent>& revenueComponent() const { return d_->revenueComponent; }
    const std::optional<QString>& categoryId() const { return d_->categoryId; }
    CoreContributionState state() const { return d_->state; }
    bool propertyArchived() const { return d_->propertyArchived; }
    const std::optional<StageBRentalUseResult>& stageBResult() const { return d_->stageBResult; }
    const QList<QString>& sourceIds() const { return d_->sourceIds; }
    const QList<QString>& importIds() const { return d_->importIds; }

    // The effective date, else the start of the coverage period.
    const LocalDate& dateKey() const {
        return d_->effectiveDate ? *d_->effectiveDate : d_->coveragePeriod->start();
    }
    // The range holds the effective date, or both ends of the coverage period.
    bool isWithinPeriod(const InclusiveDateRange& range) const;
    // The range holds the effective date, or meets the coverage period.
    bool overlapsPeriod(const InclusiveDateRange& range) const;

    base::JsonObject toJson() const;
    // The compact JSON text of toJson(), written once and kept: engines compare
    // repeats and digest whole input lists by it.
    const QByteArray& compactJson() const;
    // What every decision on this contribution writes before its own members
    // and after them (see CoreContributionDecision), written once here: a
    // record is decided once per metric and period.
    const QByteArray& decisionHeadMembers() const { return d_->decisionHead; }
    const QByteArray& decisionTailMembers() const { return d_->decisionTail; }

    // Hints for a writer that reaches many contributions out of memory order:
    // first the body, a few steps later the texts it names.
    void prefetchBody() const;
    void prefetchWholeBody() const;
    void prefetchCompactJson() const;
    void prefetchKeys() const;
    // The contribution and portfolio ids (texts of the body, which must be here).
    void prefetchIds() const;
    void prefetchDecisionTexts() const;
    void prefetchTraceRecord(bool rentalUse) const;

    // The record part of the trace a core metric gives this contribution,
    // checked and written once: with its rental-use result's ids and stays
    // where the metric counts its rental-use share (only a contribution with a
    // rental-use result has that form), else plain.
    const FinanceContractResult<FinancialTraceRecord>& traceRecord(bool rentalUse) const {
        return rentalUse && d_->rentalUseTraceRecord ? *d_->rentalUseTraceRecord : d_->traceRecord;
    }

    // Keys the core engine orders and groups contributions by, written once as
    // bytes (every id in them is ASCII):
    // date key, record type, original record id, allocation line id (absent as
    // empty) and contribution id, in the order of their bytes;
    QByteArrayView inputOrderKey() const {
        return QByteArrayView(d_->keys).first(d_->inputOrderKeyEnd);
    }
    // the contribution id alone (the end of the input order key);
    QByteArrayView contributionIdKey() const {
        return QByteArrayView(d_->keys).sliced(d_->contributionIdKeyStart,
                                               d_->inputOrderKeyEnd - d_->contributionIdKeyStart);
    }
    // the date label, record type, original record id, allocation line id and
    // component id of its trace: one trace per key is kept;
    QByteArrayView traceKey() const {
        return QByteArrayView(d_->keys).sliced(d_->inputOrderKeyEnd,
                                               d_->traceKeyEnd - d_->inputOrderKeyEnd);
    }
    // "allocation:" line id or "record:" original record id, then ":component:"
    // and the component id if any: one counted amount per key.
    QByteArrayView aggregationKey() const {
        return QByteArrayView(d_->keys).sliced(d_->traceKeyEnd);
    }

private:
    // What a calculation reads of every record comes first, next to the shared
    // count: records are reached out of memory order, one cache line each.
    struct Data {
        FinanceContractResult<FinancialTraceRecord> traceRecord;
        Money amount;
        QByteArray decisionHead;
        QByteArray decisionTail;
        QByteArray compactJson;
        // The input order key, the trace key and the aggregation key, one after another.
        QByteArray keys;
        qsizetype contributionIdKeyStart = 0;
        qsizetype inputOrderKeyEnd = 0;
        qsizetype traceKeyEnd = 0;
        ScopeContributionProjection projection;
        QString recordType;
        std::optional<LocalDate> effectiveDate;
        std::optional<InclusiveDateRange> coveragePeriod;
        std::optional<QString> componentId;
        std::optional<std::int64_t> sourceRevision;
        CoreContributionUsage usage;
        CoreCashMovementPolicy cashMovementPolicy;
        FinancialTreatment treatment;
        std::optional<RevenueComponent> revenueComponent;
        std::optional<QString> categoryId;
        CoreContributionState state;
        bool propertyArchived;
        std::optional<StageBRentalUseResult> stageBResult;
        QList<QString> sourceIds;
        QList<QString> importIds;
        std::optional<FinanceContractResult<FinancialTraceRecord>> rentalUseTraceRecord;
    };

    explicit CoreFinancialContribution(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
    static void writeKeys(Data& d);

    std::shared_ptr<const Data> d_;
};

}  // namespace corvel::engine
