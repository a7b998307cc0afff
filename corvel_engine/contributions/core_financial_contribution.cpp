#include "corvel_engine/contributions/core_financial_contribution.h"

#include "corvel_engine/results/memory_prefetch.h"

#include "corvel_engine/contracts/json_text_list.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/contributions/core_contribution_decision.h"
#include "corvel_engine/treatments/financial_treatment_catalog.h"

#include <algorithm>

namespace corvel::engine {

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kCoreFinancialContributionOperation = "core_financial_contribution_create";

// A rental-use result belongs to the contribution when it split exactly this
// expense, of this property (and allocation line), and its parts add up.
bool stageBMatches(const StageBRentalUseResult& result, const Money& amount,
                   const FinancialTreatment& treatment,
                   const ScopeContributionProjection& projection) {
    if (treatment.kind() != FinancialTreatmentKind::expense) {
        return false;
    }
    // A rebuilt result takes its ids as stored; they reach the trace only when stable.
    const auto stable = [](const QList<QString>& ids) {
        return std::all_of(ids.begin(), ids.end(),
                           [](const QString& id) { return isStableFinanceId(id); });
    };
    if (!isStableFinanceId(result.resultId()) || !stable(result.profileIds()) ||
        !stable(result.stayIds()) || !stable(result.overrideIds())) {
        return false;
    }
    const StageBSourceAmount& source = result.source();
    switch (projection.identity()) {
        case ScopeContributionIdentity::directProperty:
            if (source.sourceLayer() != StageBSourceLayer::directPropertyOriginal) {
                return false;
            }
            break;
        case ScopeContributionIdentity::allocationShare:
            if (source.sourceLayer() != StageBSourceLayer::stageAAllocationShare ||
                source.allocationLineId() != projection.allocationLineId()) {
                return false;
            }
            break;
        default:
            return false;
    }
    if (source.originalExpenseId() != projection.originalRecordId() ||
        source.propertyId() != projection.propertyId() ||
        source.propertyAssignedAmount() != amount) {
        return false;
    }
    const std::optional<Money> rentalUse = result.rentalUseAmount();
    const std::optional<Money> remainder = result.nonRentalRemainder();
    if (rentalUse && remainder) {
        if (rentalUse->currencyCode() != amount.currencyCode() ||
            remainder->currencyCode() != amount.currencyCode() ||
            rentalUse->bigMinorUnits() + remainder->bigMinorUnits() != amount.bigMinorUnits()) {
            return false;
        }
    }
    return true;
}

// What a contribution's document shows of its rental-use result.
base::JsonObject coreStageBSummaryJson(const StageBRentalUseResult& result) {
    const auto money = [](const std::optional<Money>& amount) {
        return amount ? base::JsonValue(amount->toJson()) : base::JsonValue();
    };
    return base::JsonObject{{u"result_id"_s, result.resultId()},
                            {u"result_fingerprint"_s, result.resultFingerprint()},
                            {u"state"_s, base::enumText(result.state())},
                            {u"rental_use_amount"_s, money(result.rentalUseAmount())},
                            {u"non_rental_remainder"_s, money(result.nonRentalRemainder())}};
}

ContributionIdentity coreTraceIdentity(ScopeContributionIdentity identity) {
    switch (identity) {
        case ScopeContributionIdentity::portfolioOriginal:
            return ContributionIdentity::original;
        case ScopeContributionIdentity::directProperty:
            return ContributionIdentity::direct;
        case ScopeContributionIdentity::allocationShare:
            return ContributionIdentity::allocation;
        case ScopeContributionIdentity::retainedGroupShared:
        case ScopeContributionIdentity::retainedPortfolioShared:
            return ContributionIdentity::retainedShared;
    }
    return ContributionIdentity::original;
}

FinancialTraceRecordFields coreTraceRecordFields(const CoreFinancialContribution& c) {
    const ScopeContributionProjection& p = c.projection();
    return FinancialTraceRecordFields{.effectiveDate = c.effectiveDate(),
                                      .identity = coreTraceIdentity(p.identity()),
                                      .propertyId = p.propertyId(),
                                      .recordId = p.originalRecordId(),
                                      .recordType = c.recordType(),
                                      .allocationLineId = p.allocationLineId(),
                                      .categoryId = c.categoryId(),
                                      .componentId = c.componentId(),
                                      .coveragePeriod = c.coveragePeriod(),
                                      .importIds = c.importIds(),
                                      .sourceIds = c.sourceIds(),
                                      .sourceRevision = c.sourceRevision(),
                                      .treatmentId = c.treatment().treatmentId()};
}

// Stable finance ids are ASCII, so their bytes order as their UTF-16 code units.
void appendAsciiId(QByteArray& out, const QString& id) {
    for (const QChar ch : id) {
        out.append(static_cast<char>(ch.unicode()));
    }
}

void appendIsoDate(QByteArray& out, const LocalDate& date) {
    char text[10];
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, date.year(), 4);
    text[4] = '-';
    put(5, date.month(), 2);
    text[7] = '-';
    put(8, date.day(), 2);
    out.append(text, 10);
}

}  // namespace

CoreMetricResult<CoreFinancialContribution> CoreFinancialContribution::create(
    CoreFinancialContributionFields fields) {
    const std::optional<QList<QString>> sourceIds = canonicalStableIds(fields.sourceIds);
    const std::optional<QList<QString>> importIds = canonicalStableIds(fields.importIds);
    if (!isStableFinanceId(fields.recordType) || !stableWhenPresent(fields.componentId) ||
        !stableWhenPresent(fields.categoryId) || !sourceIds || !importIds) {
        return coreMetricRejected(CoreMetricFailureCode::malformedStableId,
                                  kCoreFinancialContributionOperation);
    }
    FinanceContractResult<FinancialTreatment> treatment =
        FinancialTreatmentCatalog::lookup(fields.treatmentId);
    if (!treatment) {
        return coreMetricRejected(CoreMetricFailureCode::invalidContribution,
                                  kCoreFinancialContributionOperation);
    }
    const bool qualifying =
        treatment->treatmentId() == QLatin1StringView("qualifying_rental_income");
    const bool shapeFits =
        (!fields.sourceRevision || *fields.sourceRevision >= 1) &&
        fields.effectiveDate.has_value() != fields.coveragePeriod.has_value() &&
        (!fields.coveragePeriod || fields.usage == CoreContributionUsage::costsOnly) &&
        fields.revenueComponent.has_value() == qualifying &&
        (!fields.stageBResult ||
         stageBMatches(*fields.stageBResult, fields.amount, *treatment, fields.projection));
    if (!shapeFits) {
        return coreMetricRejected(CoreMetricFailureCode::invalidContribution,
                                  kCoreFinancialContributionOperation,
                                  {fields.projection.contributionId()});
    }
    auto data = std::make_shared<Data>(
        Data{.traceRecord = financeContractRejected(FinanceContractFailureCode::invalidTrace,
                                                    kCoreFinancialContributionOperation),
             .amount = std::move(fields.amount),
             .decisionHead = {},
             .decisionTail = {},
             .compactJson = {},
             .keys = {},
             .projection = std::move(fields.projection),
             .recordType = std::move(fields.recordType),
             .effectiveDate = fields.effectiveDate,
             .coveragePeriod = fields.coveragePeriod,
             .componentId = std::move(fields.componentId),
             .sourceRevision = fields.sourceRevision,
             .usage = fields.usage,
             .cashMovementPolicy = fields.cashMovementPolicy,
             .treatment = std::move(*treatment),
             .revenueComponent = fields.revenueComponent,
             .categoryId = std::move(fields.categoryId),
             .state = fields.state,
             .propertyArchived = fields.propertyArchived,
             .stageBResult = std::move(fields.stageBResult),
             .sourceIds = std::move(*sourceIds),
             .importIds = std::move(*importIds),
             .rentalUseTraceRecord = std::nullopt});
    CoreFinancialContribution contribution(data);
    // The body is complete and never changes again, so its texts are fixed now.
    data->compactJson = base::writeCompactJson(contribution.toJson());
    data->decisionHead = coreDecisionHeadMembers(contribution);
    data->decisionTail = coreDecisionTailMembers(contribution);
    FinancialTraceRecordFields traceFields = coreTraceRecordFields(contribution);
    data->traceRecord = FinancialTraceRecord::create(traceFields);
    if (data->stageBResult) {
        const StageBRentalUseResult& stageB = *data->stageBResult;
        traceFields.stageBResultId = stageB.resultId();
        traceFields.stayIds = stageB.stayIds();
        traceFields.sourceIds += stageB.profileIds();
        traceFields.sourceIds += stageB.overrideIds();
        data->rentalUseTraceRecord = FinancialTraceRecord::create(traceFields);
    }
    writeKeys(*data);
    return contribution;
}

void CoreFinancialContribution::writeKeys(Data& d) {
    const ScopeContributionProjection& p = d.projection;
    QByteArray& key = d.keys;
    key.reserve(4 + 2 * (d.recordType.size() + p.originalRecordId().size()) +
                p.contributionId().size() + 64);
    const LocalDate& date = d.effectiveDate ? *d.effectiveDate : d.coveragePeriod->start();
    const auto ymd =
        static_cast<std::uint32_t>(date.year() * 10000 + date.month() * 100 + date.day());
    for (int shift = 24; shift >= 0; shift -= 8) {
        key.append(static_cast<char>((ymd >> shift) & 0xFF));
    }
    appendAsciiId(key, d.recordType);
    key.append('\0');
    appendAsciiId(key, p.originalRecordId());
    key.append('\0');
    if (p.allocationLineId()) {
        appendAsciiId(key, *p.allocationLineId());
    }
    key.append('\0');
    d.contributionIdKeyStart = key.size();
    appendAsciiId(key, p.contributionId());
    d.inputOrderKeyEnd = key.size();

    if (d.effectiveDate) {
        appendIsoDate(key, *d.effectiveDate);
    } else {
        key.append("Coverage ");
        appendIsoDate(key, d.coveragePeriod->start());
        key.append(" through ");
        appendIsoDate(key, d.coveragePeriod->end());
    }
    key.append('\0');
    appendAsciiId(key, d.recordType);
    key.append('\0');
    appendAsciiId(key, p.originalRecordId());
    key.append('\0');
    if (p.allocationLineId()) {
        appendAsciiId(key, *p.allocationLineId());
    }
    key.append('\0');
    if (d.componentId) {
        appendAsciiId(key, *d.componentId);
    }
    d.traceKeyEnd = key.size();

    if (p.identity() == ScopeContributionIdentity::allocationShare) {
        key.append("allocation:");
        appendAsciiId(key, *p.allocationLineId());
    } else {
        key.append("record:");
        appendAsciiId(key, p.originalRecordId());
    }
    if (d.componentId) {
        key.append(":component:");
        appendAsciiId(key, *d.componentId);
    }
}

bool CoreFinancialContribution::isWithinPeriod(const InclusiveDateRange& range) const {
    if (d_->effectiveDate) {
        return range.contains(*d_->effectiveDate);
    }
    return range.contains(d_->coveragePeriod->start()) && range.contains(d_->coveragePeriod->end());
}

bool CoreFinancialContribution::overlapsPeriod(const InclusiveDateRange& range) const {
    if (d_->effectiveDate) {
        return range.contains(*d_->effectiveDate);
    }
    return d_->coveragePeriod->start() <= range.end() && d_->coveragePeriod->end() >= range.start();
}

base::JsonObject CoreFinancialContribution::toJson() const {
    const Data& d = *d_;
    base::JsonObject json;
    json.insert(u"scope_projection"_s, d.projection.toJson());
    json.insert(u"record_type"_s, d.recordType);
    json.insert(u"effective_date"_s, d.effectiveDate
                                         ? base::JsonValue(d.effectiveDate->toIso8601String())
                                         : base::JsonValue());
    if (d.coveragePeriod) {
        json.insert(u"coverage_period"_s, d.coveragePeriod->toJson());
    }
    if (d.componentId) {
        json.insert(u"component_id"_s, *d.componentId);
    }
    if (d.sourceRevision) {
        json.insert(u"source_revision"_s, *d.sourceRevision);
    }
    if (d.usage != CoreContributionUsage::normal) {
        json.insert(u"usage"_s, base::enumValueName(d.usage));
    }
    if (d.cashMovementPolicy != CoreCashMovementPolicy::treatmentDefault) {
        json.insert(u"cash_movement_policy"_s, base::enumValueName(d.cashMovementPolicy));
    }
    json.insert(u"amount"_s, d.amount.toJson());
    json.insert(u"treatment_id"_s, d.treatment.treatmentId());
    json.insert(u"revenue_component"_s, d.revenueComponent
                                            ? base::JsonValue(base::enumText(*d.revenueComponent))
                                            : base::JsonValue());
    json.insert(u"category_id"_s, optionalJsonText(d.categoryId));
    json.insert(u"state"_s, base::enumText(d.state));
    json.insert(u"property_archived"_s, d.propertyArchived);
    json.insert(u"stage_b_result"_s, d.stageBResult
                                         ? base::JsonValue(coreStageBSummaryJson(*d.stageBResult))
                                         : base::JsonValue());
    json.insert(u"source_ids"_s, jsonTextList(d.sourceIds));
    json.insert(u"import_ids"_s, jsonTextList(d.importIds));
    return json;
}

const QByteArray& CoreFinancialContribution::compactJson() const {
    return d_->compactJson;
}

void CoreFinancialContribution::prefetchBody() const {
    // The shared count and the members up to the keys.
    const auto* body = reinterpret_cast<const char*>(d_.get());
    prefetchWithHeader(body, reinterpret_cast<const char*>(&d_->projection) - body);
}

void CoreFinancialContribution::prefetchWholeBody() const {
    prefetchWithHeader(d_.get(), sizeof(Data));
}

void CoreFinancialContribution::prefetchIds() const {
    for (const QString* id : {&contributionId(), &d_->projection.portfolioId()}) {
        prefetchWithHeader(id->constData(), id->size() * 2);
    }
}

void CoreFinancialContribution::prefetchKeys() const {
    prefetchText(d_->keys);
}

void CoreFinancialContribution::prefetchCompactJson() const {
    prefetchText(d_->compactJson);
}

void CoreFinancialContribution::prefetchTraceRecord(bool rentalUse) const {
    if (const FinanceContractResult<FinancialTraceRecord>& record = traceRecord(rentalUse)) {
        record->prefetchBody();
    }
}

void CoreFinancialContribution::prefetchDecisionTexts() const {
    prefetchText(d_->decisionHead);
    prefetchText(d_->decisionTail);
}

}  // namespace corvel::engine
