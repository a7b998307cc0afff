#include "corvel_engine/results/financial_metric_result.h"

#include "corvel_engine/catalog/financial_result_code_catalog.h"
#include "corvel_engine/contracts/stable_finance_id.h"
#include "corvel_engine/results/json_digest_writer.h"
#include "corvel_engine/results/memory_prefetch.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace corvel::engine {

namespace {

constexpr const char* kFinancialMetricResultOperation = "financial_metric_result_create";

QString joinedIds(const QList<QString>& ids) {
    return ids.join(QChar(u'\0'));
}

// Code-unit comparison of (code, message key, joined ids).
bool noticeKeyLess(const QString& codeA, const QString& keyA, const QList<QString>& idsA,
                   const QString& codeB, const QString& keyB, const QList<QString>& idsB) {
    if (int c = QString::compare(codeA, codeB, Qt::CaseSensitive); c != 0) {
        return c < 0;
    }
    if (int c = QString::compare(keyA, keyB, Qt::CaseSensitive); c != 0) {
        return c < 0;
    }
    return QString::compare(joinedIds(idsA), joinedIds(idsB), Qt::CaseSensitive) < 0;
}

base::JsonArray jsonList(const auto& items) {
    base::JsonArray array;
    array.reserve(items.size());
    for (const auto& item : items) {
        array.append(base::JsonValue(item.toJson()));
    }
    return array;
}

}  // namespace

void sortNotices(QList<FinancialNotice>& notices) {
    std::stable_sort(notices.begin(), notices.end(),
                     [](const FinancialNotice& a, const FinancialNotice& b) {
                         return noticeKeyLess(a.code().code(), a.messageKey(), a.affectedIds(),
                                              b.code().code(), b.messageKey(), b.affectedIds());
                     });
}

void sortAssumptions(QList<FinancialAssumption>& assumptions) {
    std::stable_sort(assumptions.begin(), assumptions.end(),
                     [](const FinancialAssumption& a, const FinancialAssumption& b) {
                         return noticeKeyLess(a.code(), a.messageKey(), a.affectedIds(), b.code(),
                                              b.messageKey(), b.affectedIds());
                     });
}

namespace {

// The records a pass over traces compares lie scattered: each is asked for a
// few steps ahead.
void prefetchTraceKeysAhead(const QList<FinancialTrace>& traces, qsizetype i) {
    prefetchAhead(
        traces, i, [](const FinancialTrace& t) { t.prefetchRecord(); },
        [](const FinancialTrace& t) { t.prefetchOrderKey(); });
}

}  // namespace

void sortTraces(QList<FinancialTrace>& traces) {
    const auto less = [](const FinancialTrace& a, const FinancialTrace& b) {
        return a.compareTo(b) < 0;
    };
    // Engines mostly hand over traces already in order.
    bool sorted = true;
    for (qsizetype i = 1; i < traces.size() && sorted; ++i) {
        prefetchTraceKeysAhead(traces, i);
        sorted = !less(traces[i], traces[i - 1]);
    }
    if (!sorted) {
        std::stable_sort(traces.begin(), traces.end(), less);
    }
}

namespace {

// FinancialTrace::compareTo over the order keys themselves.
int compareOrderKeys(QByteArrayView a, QByteArrayView b) {
    const int c =
        std::memcmp(a.data(), b.data(), static_cast<std::size_t>(std::min(a.size(), b.size())));
    if (c != 0) {
        return c < 0 ? -1 : 1;
    }
    return static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size());
}

// Sorts the list into the natural trace order and gathers its order keys, in one pass over
// traces engines mostly hand over sorted. False when a trace does not belong in the list: an
// inclusion among exclusions or the other way round, or another calculation version.
bool orderedTraceKeys(QList<FinancialTrace>& traces, bool included,
                      const CalculationVersion& version, std::vector<QByteArrayView>& keys) {
    keys.clear();
    keys.reserve(static_cast<std::size_t>(traces.size()));
    bool sorted = true;
    const QList<FinancialTrace>& read = traces;
    for (qsizetype i = 0; i < read.size(); ++i) {
        prefetchTraceKeysAhead(read, i);
        const FinancialTrace& trace = read[i];
        if (isIncluded(trace.reason()) != included || trace.calculationVersion() != version) {
            return false;
        }
        const QByteArrayView key = trace.orderKey();
        if (sorted && !keys.empty() && compareOrderKeys(key, keys.back()) < 0) {
            sorted = false;
        }
        keys.push_back(key);
    }
    if (!sorted) {
        std::stable_sort(
            traces.begin(), traces.end(),
            [](const FinancialTrace& a, const FinancialTrace& b) { return a.compareTo(b) < 0; });
        for (qsizetype i = 0; i < read.size(); ++i) {
            keys[static_cast<std::size_t>(i)] = read[i].orderKey();
        }
    }
    return true;
}

// The same for traces kept as rows, whose keys the rows point to directly.
bool orderedTraceRowKeys(std::vector<FinancialTraceRow>& rows, bool included,
                         std::vector<QByteArrayView>& keys) {
    constexpr std::size_t kRowKeyDistance = 8;
    keys.clear();
    keys.reserve(rows.size());
    bool sorted = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + kRowKeyDistance < rows.size()) {
            __builtin_prefetch(rows[i + kRowKeyDistance].orderKey().data());
        }
        const FinancialTraceRow& row = rows[i];
        if (isIncluded(row.reason) != included) {
            return false;
        }
        const QByteArrayView key = row.orderKey();
        if (sorted && !keys.empty() && compareOrderKeys(key, keys.back()) < 0) {
            sorted = false;
        }
        keys.push_back(key);
    }
    if (!sorted) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const FinancialTraceRow& a, const FinancialTraceRow& b) {
                             return compareOrderKeys(a.orderKey(), b.orderKey()) < 0;
                         });
        for (std::size_t i = 0; i < rows.size(); ++i) {
            keys[i] = rows[i].orderKey();
        }
    }
    return true;
}

}  // namespace

// Traces kept as rows, and the objects made of them once a caller asks.
struct FinancialMetricResult::TraceRows {
    TraceRows(std::shared_ptr<const void> owner, std::vector<FinancialTraceRow> included,
              std::vector<FinancialTraceRow> excluded, CalculationVersion version)
        : owner(std::move(owner)),
          included(std::move(included)),
          excluded(std::move(excluded)),
          version(std::move(version)) {}

    std::shared_ptr<const void> owner;
    std::vector<FinancialTraceRow> included;
    std::vector<FinancialTraceRow> excluded;
    CalculationVersion version;
    std::once_flag once;
    QList<FinancialTrace> includedTraces;
    QList<FinancialTrace> excludedTraces;

    void makeTraces() {
        std::call_once(once, [this] {
            FinancialTraceArena arena(included.size() + excluded.size());
            for (const auto& [rows, traces] : {std::pair{&included, &includedTraces},
                                               std::pair{&excluded, &excludedTraces}}) {
                traces->reserve(static_cast<qsizetype>(rows->size()));
                for (std::size_t i = 0; i < rows->size(); ++i) {
                    // Each trace copies its record, whose shared count lies scattered.
                    prefetchAhead(
                        *rows, static_cast<qsizetype>(i),
                        [](const FinancialTraceRow& row) { __builtin_prefetch(row.record); },
                        [](const FinancialTraceRow& row) { row.record->prefetchBody(); });
                    const FinancialTraceRow& row = (*rows)[i];
                    traces->append(
                        row.record->trace(row.reason, *row.signedAmount, version, &arena));
                }
            }
        });
    }
};

const QList<FinancialTrace>& FinancialMetricResult::contributions() const {
    if (rows_) {
        rows_->makeTraces();
        return rows_->includedTraces;
    }
    return contributions_;
}

const QList<FinancialTrace>& FinancialMetricResult::exclusions() const {
    if (rows_) {
        rows_->makeTraces();
        return rows_->excludedTraces;
    }
    return exclusions_;
}

FinancialTraceSummary FinancialMetricResult::traceSummary() const {
    if (rows_) {
        return FinancialTraceSummary{static_cast<qsizetype>(rows_->included.size()),
                                     static_cast<qsizetype>(rows_->excluded.size())};
    }
    return FinancialTraceSummary{contributions_.size(), exclusions_.size()};
}

bool operator==(const FinancialMetricResult& a, const FinancialMetricResult& b) {
    return a.resultId_ == b.resultId_ && a.request_ == b.request_ &&
           a.producerAuthorityOwner_ == b.producerAuthorityOwner_ && a.value_ == b.value_ &&
           a.quality_ == b.quality_ && a.warnings_ == b.warnings_ &&
           a.assumptions_ == b.assumptions_ && a.contributions() == b.contributions() &&
           a.exclusions() == b.exclusions();
}

base::JsonObject FinancialTraceSummary::toJson() const {
    return base::JsonObject{{"included_count", static_cast<std::int64_t>(includedCount)},
                            {"excluded_count", static_cast<std::int64_t>(excludedCount)}};
}

FinancialMetricResult::FinancialMetricResult(FinancialMetricResultFields fields,
                                             FinancialQualityCode quality)
    : resultId_(std::move(fields.resultId)),
      request_(std::move(fields.request)),
      producerAuthorityOwner_(QStringLiteral("SECTION-05")),
      value_(std::move(fields.value)),
      quality_(std::move(quality)),
      warnings_(std::move(fields.warnings)),
      assumptions_(std::move(fields.assumptions)),
      contributions_(std::move(fields.contributions)),
      exclusions_(std::move(fields.exclusions)) {
    if (fields.rowOwner) {
        rows_ = std::make_shared<TraceRows>(
            std::move(fields.rowOwner), std::move(fields.contributionRows),
            std::move(fields.exclusionRows), request_.calculationVersion());
    }
}

FinanceContractResult<FinancialMetricResult> FinancialMetricResult::create(
    FinancialMetricResultFields fields) {
    FinanceContractResult<FinancialQualityCode> quality =
        FinancialResultCodeCatalog::lookup(fields.qualityCode);
    if (!quality) {
        return std::unexpected(quality.error());
    }
    if (!isStableFinanceId(fields.resultId) ||
        fields.request.definition().authorityOwner() != QLatin1StringView("SECTION-05")) {
        return financeContractRejected(FinanceContractFailureCode::section05CalculationProhibited,
                                       kFinancialMetricResultOperation);
    }
    const auto invalidPair = [] {
        return financeContractRejected(FinanceContractFailureCode::invalidQualityValuePair,
                                       kFinancialMetricResultOperation);
    };
    if (!quality->numericValueAllowed() && fields.value) {
        return invalidPair();
    }
    if (fields.value && fields.value->unit() != fields.request.definition().unit()) {
        return invalidPair();
    }
    if (fields.qualityCode == QLatin1StringView("complete") && !fields.value) {
        return invalidPair();
    }
    if (fields.qualityCode == QLatin1StringView("true_zero") &&
        (!fields.value || !fields.value->isZero())) {
        return invalidPair();
    }

    const auto invalidTrace = [] {
        return financeContractRejected(FinanceContractFailureCode::invalidTrace,
                                       kFinancialMetricResultOperation);
    };
    // Each list is read once for its order keys, which settle its order, and
    // the keys alone then find equal neighbours across the two lists.
    const CalculationVersion& version = fields.request.calculationVersion();
    std::vector<QByteArrayView> includedKeys;
    std::vector<QByteArrayView> excludedKeys;
    if (fields.rowOwner) {
        if (!fields.contributions.isEmpty() || !fields.exclusions.isEmpty() ||
            !orderedTraceRowKeys(fields.contributionRows, true, includedKeys) ||
            !orderedTraceRowKeys(fields.exclusionRows, false, excludedKeys)) {
            return invalidTrace();
        }
    } else if (!fields.contributionRows.empty() || !fields.exclusionRows.empty() ||
               !orderedTraceKeys(fields.contributions, true, version, includedKeys) ||
               !orderedTraceKeys(fields.exclusions, false, version, excludedKeys)) {
        return invalidTrace();
    }
    // The two lists are each sorted: merging them finds equal neighbours in
    // linear time.
    const QByteArrayView* previous = nullptr;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < includedKeys.size() || j < excludedKeys.size()) {
        const QByteArrayView* next = nullptr;
        if (j >= excludedKeys.size() ||
            (i < includedKeys.size() && compareOrderKeys(includedKeys[i], excludedKeys[j]) <= 0)) {
            next = &includedKeys[i++];
        } else {
            next = &excludedKeys[j++];
        }
        if (previous && compareOrderKeys(*previous, *next) == 0) {
            return invalidTrace();
        }
        previous = next;
    }
    sortNotices(fields.warnings);
    sortAssumptions(fields.assumptions);
    return FinancialMetricResult(std::move(fields), std::move(*quality));
}

base::JsonObject FinancialMetricResult::toJson() const {
    return base::JsonObject{
        {"result_id", resultId_},
        {"request", request_.toJson()},
        {"producer_authority_owner", producerAuthorityOwner_},
        {"value", value_ ? base::JsonValue(value_->toJson()) : base::JsonValue()},
        {"unit", base::enumText(request_.definition().unit())},
        {"basis", base::enumText(request_.basis())},
        {"quality", quality_.toJson()},
        {"warnings", jsonList(warnings_)},
        {"assumptions", jsonList(assumptions_)},
        {"trace_summary", traceSummary().toJson()},
        {"contributions", jsonList(contributions())},
        {"exclusions", jsonList(exclusions())},
        {"calculation_version", request_.calculationVersion().toJson()}};
}

void FinancialMetricResult::writeJson(JsonDigestWriter& writer) const {
    writer.beginObject();
    writer.member("result_id", resultId_);
    writer.member("request", request_.toJson());
    writer.member("producer_authority_owner", producerAuthorityOwner_);
    writer.member("value", value_ ? base::JsonValue(value_->toJson()) : base::JsonValue());
    writer.member("unit", base::enumText(request_.definition().unit()));
    writer.member("basis", base::enumText(request_.basis()));
    writer.member("quality", quality_.toJson());
    writer.member("warnings", jsonList(warnings_));
    writer.member("assumptions", jsonList(assumptions_));
    writer.member("trace_summary", traceSummary().toJson());
    if (rows_) {
        const CalculationVersion& version = request_.calculationVersion();
        for (const auto& [key, rows] :
             {std::pair{"contributions", &rows_->included}, std::pair{"exclusions", &rows_->excluded}}) {
            writer.key(key);
            writer.beginArray();
            constexpr std::size_t kRowTextDistance = 8;
            for (std::size_t i = 0; i < rows->size(); ++i) {
                if (i + kRowTextDistance < rows->size()) {
                    const FinancialTraceRow& ahead = (*rows)[i + kRowTextDistance];
                    prefetchLines(ahead.text, ahead.middleEnd);
                }
                const FinancialTraceRow& row = (*rows)[i];
                writer.compactValueWith([&row, &version](QByteArray& out) {
                    FinancialTrace::appendRowJson(out, row, version);
                });
            }
            writer.endArray();
        }
    } else {
        for (const auto& [key, list] :
             {std::pair{"contributions", &contributions_}, std::pair{"exclusions", &exclusions_}}) {
            writer.key(key);
            writer.beginArray();
            for (qsizetype i = 0; i < list->size(); ++i) {
                prefetchAhead(
                    *list, i, [](const FinancialTrace& t) { t.prefetchRecord(); },
                    [](const FinancialTrace& t) { t.prefetchText(); });
                const FinancialTrace& trace = (*list)[i];
                writer.compactValueWith(
                    [&trace](QByteArray& out) { trace.appendCompactJson(out); });
            }
            writer.endArray();
        }
    }
    writer.member("calculation_version", request_.calculationVersion().toJson());
    writer.endObject();
}

}  // namespace corvel::engine
