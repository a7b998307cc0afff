#pragma once

// What the operational metrics engine's builders share: its working records and
// small helpers. Internal to corvel_engine/operational/.

#include "corvel_engine/operational/operational_metrics_engine.h"

#include "corvel_engine/results/iso_date_text.h"

#include "corvel_engine/core_metrics/core_metrics_engine.h"
#include "corvel_engine/results/compact_json_builder.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/results/utf8_code_unit_order.h"
#include "corvel_engine/scalars/scalar_bounds.h"
#include "corvel_engine/version/fingerprint_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <expected>
#include <tuple>

namespace corvel::engine::operational_metrics {

using Failure = OperationalMetricFailure;
using Code = OperationalMetricFailureCode;
using State = OperationalRecordState;

// Why a nightly line or an allocation issue that does not count was left out: the first check
// it fails, else its record state.
inline QString exclusionReason(bool inPeriod, bool inScope, bool archived, QString stateText) {
    if (!inPeriod) {
        return QStringLiteral("outside_period");
    }
    if (!inScope) {
        return QStringLiteral("outside_scope");
    }
    if (archived) {
        return QStringLiteral("archived_excluded");
    }
    return stateText;
}

inline QByteArray decisionText(const base::JsonObject& decision) {
    return base::writeCompactJson(decision);
}

// Decision texts in the runs their builders wrote them: the texts of one run
// share a long prefix ({"input_kind":"stay","metric_component":...), which the
// final sort skips instead of comparing it again for every pair.
using DecisionRuns = QList<QList<QByteArray>>;

// Writes one decision text through a scratch buffer reused across a run, so
// that each text costs one allocation of its own size. The members every text
// of the run opens with are written once, and kept in the buffer.
class DecisionWriter {
public:
    template <typename Write>
    explicit DecisionWriter(Write opening) {
        scratch_.reserve(512);
        CompactJsonBuilder json(scratch_);
        json.beginObject();
        opening(json);
        opening_ = scratch_.size();
        openingHasMembers_ = opening_ > 1;
    }

    template <typename Write>
    QByteArray write(Write members) {
        scratch_.resize(opening_);  // keeps the capacity, where clear() would free it
        CompactJsonBuilder json(scratch_);
        json.resumeObject(openingHasMembers_);
        members(json);
        json.endObject();
        return QByteArray(scratch_.constData(), scratch_.size());
    }

private:
    QByteArray scratch_;
    qsizetype opening_ = 0;
    bool openingHasMembers_ = false;
};

// A date as one number that keeps its order: YYYYMMDD.
inline std::int64_t packedDate(const LocalDate& date) {
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// The refusal of a trace whose derived record id outgrows a stable id; used
// where a builder checks the id instead of making a trace nobody reads.
inline constexpr qsizetype kStableIdMaxLength = 128;
std::unexpected<OperationalMetricFailure> derivedIdTooLong();

inline std::unexpected<Failure> rejected(Code code, const char* operation,
                                         QList<QString> ids = {}) {
    return operationalRejected(code, operation, std::move(ids));
}

inline QString hashId(const char* prefix, const QString& text) {
    return QString::fromLatin1(prefix) + fingerprintDigest(text).left(32);
}

inline QString warningKey(const char* suffix) {
    return QStringLiteral("finance.operational_metrics.warning.") + QString::fromLatin1(suffix);
}

inline FinancialNotice notice(const char* code, const char* warningSuffix) {
    // Codes and keys are the engine's own constants.
    return FinancialNotice::create({}, QString::fromLatin1(code), warningKey(warningSuffix))
        .value();
}

inline FinancialAssumption assumption(const char* code) {
    return FinancialAssumption::create(QString::fromLatin1(code),
                                       QStringLiteral("finance.operational_metrics.assumption.") +
                                           QString::fromLatin1(code))
        .value();
}

// Traces carry ids the engine derives from input ids ("night-" + property id
// and the like); one that grows past a stable id's length ends the calculation.
inline std::expected<FinancialTrace, Failure> makeTrace(const FinancialTraceFields& fields) {
    FinanceContractResult<FinancialTrace> trace = FinancialTrace::create(fields);
    if (!trace) {
        return rejected(Code::invalidResult, "operational_metrics_calculate",
                        {base::enumText(trace.error().code())});
    }
    return std::move(*trace);
}

// Every metric explains every stay, but only the metrics built on an aggregate
// read its traces and count: without traces, booked nights are not counted.
struct StayAggregate {
    base::BigInteger count = 0;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    QList<QByteArray> decisions;
    bool incomplete = false;
};

struct MoneyAggregate {
    std::optional<Money> money;
    QString quality;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    QList<FinancialNotice> notices;
    QList<FinancialAssumption> assumptions;
    DecisionRuns decisions;
};

struct BuildResult {
    std::optional<FinancialValue> value;
    QString quality;
    QList<FinancialNotice> notices;
    QList<FinancialAssumption> assumptions;
    QList<FinancialTrace> included;
    QList<FinancialTrace> excluded;
    DecisionRuns decisions;
};

template <typename T>
using Built = std::expected<T, Failure>;

// What every builder reads.
struct Context {
    const OperationalMetricsRequest& request;
    const FinancialMetricRequest& metric;
    const ResolvedFinancialScope& scope;
    InclusiveDateRange period;
    bool excludeArchived;
    FinancialScopeKind scopeKind;
    const CalculationVersion& version;

    bool propertyInScope(const QString& propertyId) const {
        return std::ranges::binary_search(scope.propertyIds(), propertyId);
    }
    bool groupInScope(const QString& groupId) const {
        return std::ranges::binary_search(scope.groupIds(), groupId);
    }
};

template <typename T>
void appendAll(QList<T>& to, const QList<T>& from) {
    to.append(from);
}

inline bool inPeriod(const Context& ctx, const CoreFinancialContribution& c) {
    return c.isWithinPeriod(ctx.period);
}

// Stays (operational_stay_metrics.cpp), all of the request's portfolio: the
// engine refuses a list holding another's before any aggregate reads it.
Built<StayAggregate> bookedNightAggregate(const Context& ctx,
                                          const QList<OperationalStayRecord>& stays,
                                          bool withTraces);
// The stays must come sorted as the engine sorts them, repeats of one stay
// (byte-identical records) next to each other.
Built<StayAggregate> completedStayAggregate(const Context& ctx,
                                            const QList<OperationalStayRecord>& stays,
                                            bool withTraces);
Built<BuildResult> countResult(const Context& ctx, const StayAggregate& aggregate,
                               const char* warningSuffix);
BuildResult averageStayLength(const StayAggregate& booked, const StayAggregate& completed);

// Money and costs (operational_money_metrics.cpp).
Built<MoneyAggregate> coreMoneyAggregate(const Context& ctx,
                                         const QList<CoreFinancialContribution>& contributions,
                                         const QString& componentId);
Built<MoneyAggregate> categoryCostAggregate(const Context& ctx,
                                            const QList<CoreFinancialContribution>& contributions,
                                            const QString& categoryId);
Built<MoneyAggregate> sharedCostAggregate(const Context& ctx,
                                          const QList<CoreFinancialContribution>& contributions);
Built<MoneyAggregate> rentalUseCostAggregate(const Context& ctx,
                                             const QList<CoreFinancialContribution>& contributions);
BuildResult moneyResult(MoneyAggregate aggregate);
Built<BuildResult> moneyPerCount(const StayAggregate& stays, Built<MoneyAggregate> money,
                                 MetricUnit unit);
Built<BuildResult> margin(const Context& ctx, const QList<CoreFinancialContribution>& contributions,
                          const QString& numeratorId);

// Nightly accommodation revenue (operational_nightly_metrics.cpp).
Built<BuildResult> nightlyAccommodationRate(const Context& ctx, const StayAggregate& booked,
                                            const QList<NightlyAccommodationLine>& lines);

// Incomplete allocations (operational_incomplete_allocations.cpp).
Built<BuildResult> incompleteAllocationResult(const Context& ctx,
                                              const QList<IncompleteAllocationRecord>& issues);

}  // namespace corvel::engine::operational_metrics
