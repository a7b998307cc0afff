#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/results/financial_trace_record.h"
#include "corvel_engine/results/shared_arena.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/inclusive_date_range.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/version/calculation_version.h"
#include "corvel_engine/vocabulary/contribution_vocabulary.h"

#include "corvel_base/numbers/big_integer.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvel::engine {

// What FinancialTrace::create takes; the first seven fields are required.
struct FinancialTraceFields {
    CalculationVersion calculationVersion;
    std::optional<LocalDate> effectiveDate;
    ContributionIdentity identity;
    std::optional<QString> propertyId;
    TraceReason reason;
    QString recordId;
    QString recordType;
    std::optional<QString> allocationLineId = std::nullopt;
    std::optional<QString> categoryId = std::nullopt;
    std::optional<QString> componentId = std::nullopt;
    std::optional<InclusiveDateRange> coveragePeriod = std::nullopt;
    QList<QString> importIds = {};
    std::optional<Money> signedAmount = std::nullopt;
    std::optional<base::BigInteger> signedCount = std::nullopt;
    QList<QString> sourceIds = {};
    std::optional<std::int64_t> sourceRevision = std::nullopt;
    std::optional<QString> stageBResultId = std::nullopt;
    QList<QString> stayIds = {};
    std::optional<QString> treatmentId = std::nullopt;
};

// The evidence of one record that a metric counted or left out: what it is,
// when it counts, its signed amount or count, how it reached the scope and why
// it was counted or not.
class FinancialTrace {
public:
    // Operation "financial_trace_create": invalidTrace for a malformed trace,
    // unknownTreatment for a treatment id the catalog does not know.
    static FinanceContractResult<FinancialTrace> create(const FinancialTraceFields& fields);

    const std::optional<LocalDate>& effectiveDate() const { return record().effectiveDate; }
    const std::optional<InclusiveDateRange>& coveragePeriod() const {
        return record().coveragePeriod;
    }
    const std::optional<QString>& componentId() const { return record().componentId; }
    const std::optional<std::int64_t>& sourceRevision() const { return record().sourceRevision; }
    const QString& recordType() const { return record().recordType; }
    const QString& recordId() const { return record().recordId; }
    const std::optional<QString>& propertyId() const { return record().propertyId; }
    const std::optional<Money>& signedAmount() const { return d_->signedAmount; }
    const std::optional<std::int64_t>& signedCount() const { return d_->signedCount; }
    const std::optional<QString>& treatmentId() const { return record().treatmentId; }
    const std::optional<QString>& categoryId() const { return record().categoryId; }
    ContributionIdentity identity() const { return record().identity; }
    const std::optional<QString>& allocationLineId() const { return record().allocationLineId; }
    const std::optional<QString>& stageBResultId() const { return record().stageBResultId; }
    const QList<QString>& sourceIds() const { return record().sourceIds; }
    const QList<QString>& importIds() const { return record().importIds; }
    const QList<QString>& stayIds() const { return record().stayIds; }
    const CalculationVersion& calculationVersion() const { return d_->calculationVersion; }
    TraceReason reason() const { return d_->reason; }

    // The effective date, else the start of the coverage period.
    const LocalDate& dateKey() const {
        return record().effectiveDate ? *record().effectiveDate : record().coveragePeriod->start();
    }
    // "2024-01-05", or "Coverage 2024-01-01 through 2024-01-31".
    QString dateLabel() const;

    // Date key, record type, record id, component id, allocation line id (an
    // absent id counts as the empty text); ties on all five compare equal.
    int compareTo(const FinancialTrace& other) const;
    // The bytes compareTo orders by: the date key as four bytes, then the
    // record type, record id, component id and allocation line id (ASCII), each
    // ended by a zero byte.
    QByteArrayView orderKey() const { return d_->orderKey(); }

    base::JsonObject toJson() const;
    // The compact text of toJson(), put together from the record's text written
    // when the record was made.
    QByteArray compactJson() const;
    void appendCompactJson(QByteArray& out) const;
    // The compact text of the trace a row stands for.
    static void appendRowJson(QByteArray& out, const FinancialTraceRow& row,
                              const CalculationVersion& calculationVersion);
    // A copy that keeps its compact text, for a trace written into many
    // documents (a record outside each month of a series).
    FinancialTrace withKeptCompactJson() const;

    // Hints for a writer of many traces: first the record, a few steps later
    // its text.
    void prefetchRecord() const;
    void prefetchText() const;
    // The order key compareTo reads.
    void prefetchOrderKey() const;

    friend bool operator==(const FinancialTrace& a, const FinancialTrace& b) {
        return a.d_ == b.d_ || *a.d_ == *b.d_;
    }

private:
    friend class FinancialTraceArena;
    friend class FinancialTraceRecord;
    using Record = FinancialTraceRecord::Data;

    // Copies share one immutable body: engines hand the same trace to many
    // results (a record outside each month of a series is one trace).
    struct Data {
        std::shared_ptr<const Record> record;
        std::optional<Money> signedAmount;
        std::optional<std::int64_t> signedCount;
        CalculationVersion calculationVersion;
        TraceReason reason;
        // Empty unless kept by withKeptCompactJson.
        QByteArray keptJson;
        // The record's text and where its parts end, kept here as well (the
        // record keeps the text alive): writers and comparisons of many traces
        // then go from the trace straight to the text, never through the record.
        QByteArrayView recordText = {};
        qsizetype headEnd = 0;
        qsizetype middleEnd = 0;

        // Fills the fields above from the record.
        void keepRecordText() {
            recordText = record->text;
            headEnd = record->headEnd;
            middleEnd = record->middleEnd;
        }
        QByteArrayView head() const { return recordText.first(headEnd); }
        QByteArrayView middle() const { return recordText.sliced(headEnd, middleEnd - headEnd); }
        QByteArrayView orderKey() const { return recordText.sliced(middleEnd); }

        friend bool operator==(const Data& a, const Data& b) {
            return (a.record == b.record || *a.record == *b.record) &&
                   a.signedAmount == b.signedAmount && a.signedCount == b.signedCount &&
                   a.calculationVersion == b.calculationVersion && a.reason == b.reason;
        }
    };

    explicit FinancialTrace(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
    const Record& record() const { return *d_->record; }
    void writeCompactJson(QByteArray& out) const;

    std::shared_ptr<const Data> d_;
};

// Where the traces of one calculation are made together (see SharedArena).
class FinancialTraceArena {
public:
    explicit FinancialTraceArena(std::size_t expected) : arena_(expected) {}

private:
    friend class FinancialTraceRecord;

    SharedArena<FinancialTrace::Data> arena_;
};

}  // namespace corvel::engine
