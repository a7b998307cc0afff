#include "corvel_engine/ranking/ranking_engine.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json_string.h"
#include "corvel_engine/rates/plain_json_units.h"
#include "corvel_engine/version/calculation_version_registry.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace corvel::engine {

namespace {

QByteArray compactBytes(const base::JsonObject& object) {
    return base::writeCompactJson(base::JsonValue(object));
}

void sortDistinct(QList<QString>& texts) {
    // Record ids mostly arrive sorted and distinct already; checking that is
    // cheaper than sorting.
    if (std::adjacent_find(texts.cbegin(), texts.cend(), std::greater_equal<>()) == texts.cend()) {
        return;
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

std::optional<CurrencyCode> currencyOf(const FinancialValue& value) {
    if (const MoneyFinancialValue* money = value.asMoney()) {
        return money->money().currencyCode();
    }
    if (const MoneyPerCountFinancialValue* perCount = value.asMoneyPerCount()) {
        return perCount->moneyNumerator().currencyCode();
    }
    return std::nullopt;
}

// Per value of a text enum, something made once from its value; the values
// are small non-negative integers.
template <typename E, typename Make>
std::vector<std::invoke_result_t<Make, E>> rankingPerEnumValue(Make make) {
    const base::EnumTextTable table = enumTextTable(E{});
    int most = 0;
    for (const base::EnumTextEntry& entry : table.entries) {
        most = std::max(most, entry.value);
    }
    std::vector<std::invoke_result_t<Make, E>> made(static_cast<std::size_t>(most) + 1);
    for (const base::EnumTextEntry& entry : table.entries) {
        made[static_cast<std::size_t>(entry.value)] = make(static_cast<E>(entry.value));
    }
    return made;
}

// The place of each notice code in code-text order.
int noticeTextRank(RankingNoticeCode code) {
    static const std::vector<int> ranks = [] {
        const base::EnumTextTable table = enumTextTable(RankingNoticeCode{});
        std::vector<base::EnumTextEntry> entries(table.entries.begin(), table.entries.end());
        // The texts are ASCII: byte order is code-unit order.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.text < b.text; });
        std::vector<int> byValue;
        for (std::size_t r = 0; r < entries.size(); ++r) {
            const auto value = static_cast<std::size_t>(entries[r].value);
            byValue.resize(std::max(byValue.size(), value + 1));
            byValue[value] = static_cast<int>(r);
        }
        return byValue;
    }();
    return ranks[static_cast<std::size_t>(code)];
}

// Orders two values of one kind; source validation makes other pairs impossible.
int compareValues(const FinancialValue& a, const FinancialValue& b) {
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.asMoney() && b.asMoney()) {
        return order(a.asMoney()->money().minorUnits(), b.asMoney()->money().minorUnits());
    }
    if (a.asRatio() && b.asRatio()) {
        return a.asRatio()->ratio().compareTo(b.asRatio()->ratio());
    }
    if (a.asCount() && b.asCount()) {
        return order(a.asCount()->count(), b.asCount()->count());
    }
    if (a.asMoneyPerCount() && b.asMoneyPerCount()) {
        // a/n < b/m exactly when a*m < b*n, the counts being positive.
        const MoneyPerCountFinancialValue& x = *a.asMoneyPerCount();
        const MoneyPerCountFinancialValue& y = *b.asMoneyPerCount();
        const base::BigInteger left = x.moneyNumerator().bigMinorUnits() * y.denominatorCount();
        const base::BigInteger right = y.moneyNumerator().bigMinorUnits() * x.denominatorCount();
        return order(left, right);
    }
    throw std::logic_error("ranking_unit_mismatch");
}

bool scopeIsEntitysOwn(const RankingRequest& request, const RankingEntityInput& entity,
                       const ResolvedFinancialScope& source) {
    const ResolvedFinancialScope& ranked = request.resolvedScope();
    if (source.portfolioId() != ranked.portfolioId() ||
        source.archiveRule() != ranked.archiveRule()) {
        return false;
    }
    const auto own = [&](const QList<QString>& ids) {
        return ids.size() == 1 && ids.front() == entity.entityId();
    };
    const RequestedFinancialScope& requested = source.requested();
    if (request.entityKind() == RankingEntityKind::property) {
        return requested.kind() == FinancialScopeKind::property && own(requested.targetIds()) &&
               own(source.propertyIds()) && source.groupIds().isEmpty();
    }
    return requested.kind() == FinancialScopeKind::propertyGroup && own(requested.targetIds()) &&
           own(source.groupIds()) && source.propertyIds() == entity.memberPropertyIds();
}

// The request's period texts, written once and only when a source's period
// differs from the request's own.
class PeriodTexts {
public:
    explicit PeriodTexts(const RankingRequest& request) : request_(request) {}

    const QByteArray& requested() const {
        if (!requested_) {
            requested_ = compactBytes(request_.requestedPeriod().toJson());
        }
        return *requested_;
    }
    const QByteArray& resolved() const {
        if (!resolved_) {
            resolved_ = compactBytes(request_.resolvedPeriod().toJson());
        }
        return *resolved_;
    }

private:
    const RankingRequest& request_;
    mutable std::optional<QByteArray> requested_;
    mutable std::optional<QByteArray> resolved_;
};

std::optional<RankingFailure> validateSource(const RankingRequest& request,
                                             const PeriodTexts& periods,
                                             const VersionResult<CalculationVersion>& metrics,
                                             const RankingEntityInput& entity,
                                             const FinancialMetricResult& result) {
    const auto failure = [&](RankingFailureCode code) {
        return RankingFailure(code, QStringLiteral("ranking_source_validate"),
                              {entity.entityId(), result.resultId()});
    };
    const FinancialMetricRequest& source = result.request();
    const MetricUnit unit = request.metric().unit();
    if (source.definition().metricId() != request.metric().metricId()) {
        return failure(RankingFailureCode::metricMismatch);
    }
    if (source.definition().unit() != unit || (result.value() && result.value()->unit() != unit)) {
        return failure(RankingFailureCode::unitMismatch);
    }
    if (source.basis() != request.basis()) {
        return failure(RankingFailureCode::basisMismatch);
    }
    if (source.categoryId() != request.categoryId()) {
        return failure(RankingFailureCode::categoryMismatch);
    }
    // Equal periods write equal texts; only unequal ones need their texts compared.
    const bool requestedAgrees =
        source.requestedPeriod() == request.requestedPeriod() ||
        compactBytes(source.requestedPeriod().toJson()) == periods.requested();
    const bool resolvedAgrees =
        source.resolvedPeriod() == request.resolvedPeriod() ||
        compactBytes(source.resolvedPeriod().toJson()) == periods.resolved();
    if (!requestedAgrees || !resolvedAgrees) {
        return failure(RankingFailureCode::periodMismatch);
    }
    if (!scopeIsEntitysOwn(request, entity, source.scope())) {
        return failure(RankingFailureCode::scopeMismatch);
    }
    if (!metrics.isSuccess() || *metrics != source.calculationVersion()) {
        return failure(RankingFailureCode::calculationVersionMismatch);
    }
    if (result.value() && currencyOf(*result.value()) != request.currencyCode()) {
        return failure(RankingFailureCode::currencyMismatch);
    }
    for (const FinancialTrace& trace : result.contributions()) {
        const bool retainedShared = trace.identity() == ContributionIdentity::retainedShared;
        if (request.entityKind() == RankingEntityKind::property) {
            // A listing's own figure holds neither shared costs nor other listings' records.
            if (retainedShared || trace.propertyId() != entity.entityId()) {
                return failure(RankingFailureCode::sharedCostViolation);
            }
        } else if (retainedShared ? trace.propertyId().has_value()
                                  : (!trace.propertyId() ||
                                     !entity.memberPropertyIds().contains(*trace.propertyId()))) {
            return failure(RankingFailureCode::scopeMismatch);
        }
    }
    return std::nullopt;
}

RankingRowAvailability availabilityOf(const RankingRequest& request,
                                      const RankingEntityInput& entity) {
    if (entity.archived() &&
        request.resolvedScope().archiveRule() == ArchiveRule::excludeArchived) {
        return RankingRowAvailability::archivedExcluded;
    }
    const std::optional<FinancialMetricResult>& result = entity.metricResult();
    if (!result) {
        return RankingRowAvailability::missingResult;
    }
    if (!result->quality().numericValueAllowed() || !result->value()) {
        return RankingRowAvailability::sourceUnavailable;
    }
    return request.qualitySelection().includes(result->quality())
               ? RankingRowAvailability::available
               : RankingRowAvailability::qualityFiltered;
}

struct Candidate {
    const RankingEntityInput* entity;
    RankingRowAvailability availability;
    std::optional<FinancialValue> value;
    std::optional<FinancialQualityCode> sourceQuality;
    QList<RankingNotice> notices;
    RankingSharedCostDisclosure sharedCosts;
    std::optional<RankingGroupOverlapDisclosure> overlap;
    RankingTrace trace;
    // The entity's place in the request.
    qsizetype entityIndex = 0;

    // Moves the candidate's lists into its row: each candidate makes one row.
    // The value and quality are copied, the ranks and quality still read them.
    RankingRow takeRow(std::optional<std::int64_t> rank, bool tied) {
        QList<RankingNotice> rowNotices = std::move(notices);
        if (tied) {
            rowNotices.reserve(notices.size() + 1);
            rowNotices.append(
                RankingNotice(RankingNoticeCode::competitionTie, {entity->entityId()}));
        }
        const auto byText = [](const auto& a, const auto& b) {
            return noticeTextRank(a.code()) < noticeTextRank(b.code());
        };
        if (!std::is_sorted(rowNotices.cbegin(), rowNotices.cend(), byText)) {
            std::stable_sort(rowNotices.begin(), rowNotices.end(), byText);
        }
        return RankingRow{entity->entityId(),
                          entity->displayName(),
                          entity->normalizedSortName(),
                          rank,
                          availability,
                          value,
                          sourceQuality,
                          std::move(rowNotices),
                          std::move(sharedCosts),
                          std::move(overlap),
                          std::move(trace)};
    }
};

Candidate candidateOf(const RankingRequest& request, const RankingEntityInput& entity,
                      const RankingTrace& sourceTrace, RankingRowAvailability availability,
                      const QList<QString>& overlapIds) {
    const bool listings = request.entityKind() == RankingEntityKind::property;
    QList<QString> excludedShared;
    QList<QString> includedGroupShared;
    const std::optional<FinancialMetricResult>& result = entity.metricResult();
    if (result) {
        for (const FinancialTrace& trace : result->exclusions()) {
            if (trace.reason() == TraceReason::excludedSharedCost) {
                excludedShared.append(trace.recordId());
            }
        }
        for (const FinancialTrace& trace : result->contributions()) {
            if (trace.identity() == ContributionIdentity::retainedShared) {
                includedGroupShared.append(trace.recordId());
            }
        }
    }
    sortDistinct(excludedShared);
    sortDistinct(includedGroupShared);

    Candidate candidate{&entity, availability, std::nullopt, std::nullopt,
                        {},      {},           std::nullopt, RankingTrace{}};
    candidate.notices.reserve(4);
    if (listings) {
        candidate.notices.append(
            RankingNotice(RankingNoticeCode::propertySharedCostsExcluded, excludedShared));
    } else {
        candidate.notices.append(
            RankingNotice(RankingNoticeCode::groupDirectSharedCostsIncluded, includedGroupShared));
        if (!excludedShared.isEmpty()) {
            candidate.notices.append(
                RankingNotice(RankingNoticeCode::higherLevelSharedCostsExcluded, excludedShared));
        }
    }
    if (!overlapIds.isEmpty()) {
        candidate.notices.append(
            RankingNotice(RankingNoticeCode::groupOverlapNonadditive, overlapIds));
    }
    switch (availability) {
        case RankingRowAvailability::missingResult:
            candidate.notices.append(
                RankingNotice(RankingNoticeCode::resultMissing, {entity.entityId()}));
            break;
        case RankingRowAvailability::sourceUnavailable:
            candidate.notices.append(
                RankingNotice(RankingNoticeCode::resultUnavailable, {entity.entityId()}));
            break;
        case RankingRowAvailability::qualityFiltered:
            candidate.notices.append(
                RankingNotice(RankingNoticeCode::qualityFiltered, {entity.entityId()}));
            break;
        case RankingRowAvailability::archivedExcluded:
            candidate.notices.append(
                RankingNotice(RankingNoticeCode::archivedEntityExcluded, {entity.entityId()}));
            break;
        case RankingRowAvailability::available:
            break;
    }
    if (availability == RankingRowAvailability::available) {
        candidate.value = result->value();
    }
    if (result) {
        candidate.sourceQuality = result->quality();
        candidate.trace = sourceTrace;
    }
    candidate.sharedCosts = RankingSharedCostDisclosure{
        listings, !listings, std::move(includedGroupShared), std::move(excludedShared)};
    if (!listings) {
        candidate.overlap = RankingGroupOverlapDisclosure{entity.memberPropertyIds(), overlapIds,
                                                          !overlapIds.isEmpty()};
    }
    return candidate;
}

// A growing byte buffer written through a raw pointer: appending checks the
// room once and copies, with no per-call bookkeeping of a shared array.
class RankingJsonBuffer {
public:
    explicit RankingJsonBuffer(std::size_t expected)
        : bytes_(std::make_unique_for_overwrite<char[]>(expected)), capacity_(expected) {}

    // Room for at least n more bytes; commit() what was written there.
    char* room(std::size_t n) {
        if (used_ + n > capacity_) [[unlikely]] {
            grow(n);
        }
        return bytes_.get() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }

    void append(QByteArrayView bytes) {
        const auto n = static_cast<std::size_t>(bytes.size());
        std::memcpy(room(n), bytes.data(), n);
        used_ += n;
    }
    template <std::size_t N>
    void append(const char (&literal)[N]) {
        append(QByteArrayView(literal, static_cast<qsizetype>(N - 1)));
    }
    void append(char byte) {
        *room(1) = byte;
        ++used_;
    }

    QByteArrayView view() const {
        return QByteArrayView(bytes_.get(), static_cast<qsizetype>(used_));
    }

private:
    void grow(std::size_t n) {
        // Left unfilled: only written bytes are ever read.
        const std::size_t capacity = std::max(used_ + n, 2 * capacity_);
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(bytes.get(), bytes_.get(), used_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// Compact JSON written straight into one buffer: the same bytes as
// base::writeCompactJson of RankingRow::toJson(), without building the tree.
class RankingRowWriter {
public:
    explicit RankingRowWriter(RankingJsonBuffer& out) : out_(out) {}

    void row(const RankingRow& row, QByteArrayView traceJson) {
        out_.append(R"({"entity_id":)");
        text(row.entityId);
        out_.append(R"(,"display_name":)");
        text(row.displayName);
        out_.append(R"(,"normalized_sort_name":)");
        text(row.normalizedSortName);
        out_.append(R"(,"rank":)");
        if (row.rank) {
            char* begin = out_.room(24);
            out_.commit(std::to_chars(begin, begin + 24, *row.rank).ptr);
        } else {
            out_.append("null");
        }
        out_.append(R"(,"availability":)");
        static const std::vector<QByteArray> availabilityJson =
            rankingPerEnumValue<RankingRowAvailability>([](RankingRowAvailability value) {
                return base::writeCompactJson(base::JsonValue(base::enumText(value)));
            });
        out_.append(availabilityJson[static_cast<std::size_t>(row.availability)]);
        out_.append(R"(,"exact_value":)");
        if (row.exactValue) {
            exactValue(*row.exactValue);
        } else {
            out_.append("null");
        }
        out_.append(R"(,"source_quality":)");
        if (row.sourceQuality) {
            out_.append(qualityJson(*row.sourceQuality));
        } else {
            out_.append("null");
        }
        out_.append(R"(,"notices":[)");
        for (qsizetype i = 0; i < row.notices.size(); ++i) {
            const RankingNotice& notice = row.notices[i];
            // Everything up to the ids depends on the code alone.
            static const std::vector<QByteArray> noticeOpenings =
                rankingPerEnumValue<RankingNoticeCode>([](RankingNoticeCode code) {
                    return R"({"code":)" +
                           base::writeCompactJson(base::JsonValue(base::enumText(code))) +
                           R"(,"label_key":)" +
                           base::writeCompactJson(base::JsonValue(labelKey(code))) +
                           R"(,"help_key":)" +
                           base::writeCompactJson(base::JsonValue(helpKey(code))) +
                           R"(,"affected_ids":)";
                });
            if (i > 0) {
                out_.append(',');
            }
            out_.append(noticeOpenings[static_cast<std::size_t>(notice.code())]);
            texts(notice.affectedIds());
            out_.append('}');
        }
        const RankingSharedCostDisclosure& costs = row.sharedCostDisclosure;
        out_.append(R"(],"shared_cost_disclosure":{"property_unallocated_shared_costs_excluded":)");
        boolean(costs.propertyUnallocatedSharedCostsExcluded);
        out_.append(R"(,"direct_group_shared_costs_included":)");
        boolean(costs.directGroupSharedCostsIncluded);
        out_.append(R"(,"included_direct_group_shared_record_ids":)");
        texts(costs.includedDirectGroupSharedRecordIds);
        out_.append(R"(,"excluded_shared_record_ids":)");
        texts(costs.excludedSharedRecordIds);
        out_.append(R"(},"group_overlap_disclosure":)");
        if (const auto& overlap = row.groupOverlapDisclosure) {
            out_.append(R"({"member_property_ids":)");
            texts(overlap->memberPropertyIds);
            out_.append(R"(,"overlap_property_ids":)");
            texts(overlap->overlapPropertyIds);
            out_.append(R"(,"non_additive":)");
            boolean(overlap->nonAdditive);
            out_.append('}');
        } else {
            out_.append("null");
        }
        // The trace is the entity's own, written when the request was made.
        out_.append(R"(,"trace":)");
        out_.append(traceJson);
        out_.append('}');
    }

private:
    // Most rows share a handful of qualities: each is written once per ranking.
    const QByteArray& qualityJson(const FinancialQualityCode& quality) {
        for (const auto& [known, json] : qualities_) {
            if (known == quality) {
                return json;
            }
        }
        qualities_.emplace_back(quality, base::writeCompactJson(base::JsonValue(quality.toJson())));
        return qualities_.back().second;
    }

    // Money, by far the usual figure, is written here; other kinds go through
    // their tree.
    void exactValue(const FinancialValue& value) {
        const MoneyFinancialValue* money = value.asMoney();
        if (money == nullptr) {
            out_.append(base::writeCompactJson(base::JsonValue(value.toJson())));
            return;
        }
        // The bytes of MoneyFinancialValue::toJson() around the two varying texts.
        static const QByteArray opening =
            R"({"unit":)" +
            base::writeCompactJson(base::JsonValue(base::enumText(MetricUnit::money))) +
            R"(,"money":{"minor_units":")";
        out_.append(opening);
        char* begin = out_.room(24);
        out_.commit(std::to_chars(begin, begin + 24, money->money().minorUnits()).ptr);
        out_.append(R"(","currency_code":)");
        text(money->money().currencyCode().text());
        out_.append("}}");
    }

    void text(const QString& value) {
        const auto most = static_cast<std::size_t>(2 + value.size() * base::kMaxJsonBytesPerUnit);
        char* begin = out_.room(most);
        *begin = '"';
        const auto* units = reinterpret_cast<const char16_t*>(value.constData());
        const qsizetype plain = copyPlainJsonUnits(units, value.size(), begin + 1);
        char* end =
            base::writeJsonStringBody(units + plain, value.size() - plain, begin + 1 + plain);
        *end++ = '"';
        out_.commit(end);
    }
    void texts(const QList<QString>& values) {
        out_.append('[');
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0) {
                out_.append(',');
            }
            text(values[i]);
        }
        out_.append(']');
    }
    void boolean(bool value) { out_.append(value ? "true" : "false"); }

    RankingJsonBuffer& out_;
    std::vector<std::pair<FinancialQualityCode, QByteArray>> qualities_;
};

bool presentationLess(const Candidate& a, const Candidate& b) {
    if (a.entity->normalizedSortName() != b.entity->normalizedSortName()) {
        return a.entity->normalizedSortName() < b.entity->normalizedSortName();
    }
    return a.entity->entityId() < b.entity->entityId();
}

}  // namespace

RankingOutcome<RankingResult> RankingEngine::calculate(const RankingRequest& request) {
    const QList<RankingEntityInput>& entities = request.entities();

    // 1. Members that more than one ranked group holds.
    QHash<QString, int> memberCounts;
    if (request.entityKind() == RankingEntityKind::propertyGroup) {
        for (const RankingEntityInput& entity : entities) {
            for (const QString& member : entity.memberPropertyIds()) {
                ++memberCounts[member];
            }
        }
    }

    // 2. Validate every source result, then build the candidates.
    const PeriodTexts periods(request);
    const VersionResult<CalculationVersion> metrics =
        CalculationVersionRegistry::lookupById(u"financial-metrics");
    // The candidates stay in place; the orders below move pointers.
    std::vector<Candidate> candidates;
    candidates.reserve(static_cast<std::size_t>(entities.size()));
    std::vector<Candidate*> available;
    std::vector<Candidate*> unavailable;
    for (qsizetype index = 0; index < entities.size(); ++index) {
        const RankingEntityInput& entity = entities[index];
        if (entity.metricResult()) {
            if (std::optional<RankingFailure> failure =
                    validateSource(request, periods, metrics, entity, *entity.metricResult())) {
                return std::unexpected(std::move(*failure));
            }
        }
        QList<QString> overlapIds;
        for (const QString& member : entity.memberPropertyIds()) {
            if (memberCounts.value(member) > 1) {
                overlapIds.append(member);
            }
        }
        const RankingRowAvailability availability = availabilityOf(request, entity);
        candidates.push_back(
            candidateOf(request, entity, request.sourceTraces()[index], availability, overlapIds));
        candidates.back().entityIndex = index;
        (availability == RankingRowAvailability::available ? available : unavailable)
            .push_back(&candidates.back());
    }

    // 3 and 4. Rank order, then presentation order.
    const bool descending = request.direction() == RankingDirection::descending;
    std::sort(available.begin(), available.end(), [&](const Candidate* a, const Candidate* b) {
        int order = compareValues(*a->value, *b->value);
        if (descending) {
            order = -order;
        }
        return order != 0 ? order < 0 : presentationLess(*a, *b);
    });
    std::sort(unavailable.begin(), unavailable.end(),
              [](const Candidate* a, const Candidate* b) { return presentationLess(*a, *b); });

    // 5 and 6. Competition ranks: equal values share the rank of the first.
    QList<RankingRow> rows;
    std::vector<qsizetype> rowEntities;
    rowEntities.reserve(candidates.size());
    rows.reserve(static_cast<qsizetype>(available.size() + unavailable.size()));
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < available.size(); ++i) {
        const bool equalsPrevious =
            i > 0 && compareValues(*available[i]->value, *available[i - 1]->value) == 0;
        const bool equalsNext = i + 1 < available.size() &&
                                compareValues(*available[i]->value, *available[i + 1]->value) == 0;
        if (!equalsPrevious) {
            rank = static_cast<std::int64_t>(i) + 1;
        }
        rows.append(available[i]->takeRow(rank, equalsPrevious || equalsNext));
        rowEntities.push_back(available[i]->entityIndex);
    }
    for (Candidate* candidate : unavailable) {
        rows.append(candidate->takeRow(std::nullopt, false));
        rowEntities.push_back(candidate->entityIndex);
    }

    // 7 and 8. Warnings and quality.
    // Each code present once, in code-text order.
    std::vector<RankingNoticeCode> present;
    for (const RankingRow& row : rows) {
        for (const RankingNotice& notice : row.notices) {
            if (std::find(present.cbegin(), present.cend(), notice.code()) == present.cend()) {
                present.push_back(notice.code());
            }
        }
    }
    std::sort(present.begin(), present.end(),
              [](auto a, auto b) { return noticeTextRank(a) < noticeTextRank(b); });
    QList<QString> warningCodes;
    warningCodes.reserve(static_cast<qsizetype>(present.size()));
    for (const RankingNoticeCode code : present) {
        warningCodes.append(base::enumText(code));
    }
    RankingResultQuality quality = RankingResultQuality::complete;
    if (available.empty()) {
        quality = RankingResultQuality::unavailable;
    } else if (!unavailable.empty() ||
               std::any_of(available.cbegin(), available.cend(), [](const Candidate* c) {
                   return c->sourceQuality->code() != u"complete" &&
                          c->sourceQuality->code() != u"true_zero";
               })) {
        quality = RankingResultQuality::partial;
    }

    // 9 and 10. The result id and the fingerprint's opening come with the
    // request; the rows and the rest are written once and hashed on from there.
    const QString& resultId = request.resultId();
    RankingJsonBuffer tail(static_cast<std::size_t>(rows.size()) * 1024 + 256);
    tail.append(R"(,"quality":)");
    tail.append(base::writeCompactJson(base::JsonValue(base::enumText(quality))));
    tail.append(R"(,"rows":[)");
    RankingRowWriter rowWriter(tail);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0) {
            tail.append(',');
        }
        rowWriter.row(rows[r], request.sourceTraceJson()[rowEntities[static_cast<std::size_t>(r)]]);
    }
    tail.append(R"(],"warning_codes":[)");
    for (qsizetype w = 0; w < warningCodes.size(); ++w) {
        if (w > 0) {
            tail.append(',');
        }
        tail.append(base::writeCompactJson(base::JsonValue(warningCodes[w])));
    }
    tail.append("]}");
    base::Sha256 digest = request.resultFingerprintOpening();
    digest.update(tail.view());

    return RankingResult(resultId, request, quality, std::move(rows), std::move(warningCodes),
                         base::toLowerHex(digest.finish()));
}

}  // namespace corvel::engine
