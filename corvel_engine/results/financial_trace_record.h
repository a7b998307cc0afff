#pragma once

#include "corvel_engine/contracts/finance_contract_result.h"
#include "corvel_engine/scalars/money.h"
#include "corvel_engine/time/inclusive_date_range.h"
#include "corvel_engine/time/local_date.h"
#include "corvel_engine/version/calculation_version.h"
#include "corvel_engine/vocabulary/contribution_vocabulary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvel::engine {

class FinancialTrace;
class FinancialTraceArena;
class FinancialTraceRecord;

// One trace with a signed amount, kept as a row of its calculation rather than
// as an object: a result with a hundred thousand traces is checked, written and
// fingerprinted from its rows, and makes the objects only for a caller that
// reads them. The row points into its record and amount, which whoever holds
// the rows keeps alive.
struct FinancialTraceRow {
    const FinancialTraceRecord* record;
    const Money* signedAmount;
    // The record's text and where its parts end (see FinancialTrace).
    const char* text;
    std::int32_t headEnd;
    std::int32_t middleEnd;
    std::int32_t size;
    TraceReason reason;

    QByteArrayView head() const { return {text, headEnd}; }
    QByteArrayView middle() const { return {text + headEnd, middleEnd - headEnd}; }
    QByteArrayView orderKey() const { return {text + middleEnd, size - middleEnd}; }
};

// What FinancialTraceRecord::create takes: the fields of FinancialTraceFields
// that describe the record itself; the first four are required.
struct FinancialTraceRecordFields {
    std::optional<LocalDate> effectiveDate;
    ContributionIdentity identity;
    std::optional<QString> propertyId;
    QString recordId;
    QString recordType;
    std::optional<QString> allocationLineId = std::nullopt;
    std::optional<QString> categoryId = std::nullopt;
    std::optional<QString> componentId = std::nullopt;
    std::optional<InclusiveDateRange> coveragePeriod = std::nullopt;
    QList<QString> importIds = {};
    QList<QString> sourceIds = {};
    std::optional<std::int64_t> sourceRevision = std::nullopt;
    std::optional<QString> stageBResultId = std::nullopt;
    QList<QString> stayIds = {};
    std::optional<QString> treatmentId = std::nullopt;
};

// The part of a trace its record alone decides: everything but the reason, the
// signed amount or count and the calculation version. Checked and written as
// text once, so that a record traced by many calculations (every metric and
// period over one list) is never checked or encoded again.
class FinancialTraceRecord {
public:
    // Operation "financial_trace_create", with the refusals FinancialTrace::create
    // gives for these fields.
    static FinanceContractResult<FinancialTraceRecord> create(
        const FinancialTraceRecordFields& fields);

    // A trace of this record with a signed amount; never refused. Made in the
    // arena when one is given.
    FinancialTrace trace(TraceReason reason, const Money& signedAmount,
                         const CalculationVersion& calculationVersion,
                         FinancialTraceArena* arena = nullptr) const;

    // The same trace as a row; `signedAmount` must outlive it.
    FinancialTraceRow row(TraceReason reason, const Money& signedAmount) const {
        return FinancialTraceRow{this,
                                 &signedAmount,
                                 d_->text.constData(),
                                 static_cast<std::int32_t>(d_->headEnd),
                                 static_cast<std::int32_t>(d_->middleEnd),
                                 static_cast<std::int32_t>(d_->text.size()),
                                 reason};
    }

    // A hint for a loop that traces many records out of memory order: the
    // parts of the body (with its shared count) a trace of it will copy.
    void prefetchBody() const;

    friend bool operator==(const FinancialTraceRecord& a, const FinancialTraceRecord& b) {
        return a.d_ == b.d_ || *a.d_ == *b.d_;
    }

private:
    friend class FinancialTrace;

    struct Data {
        std::optional<LocalDate> effectiveDate;
        std::optional<InclusiveDateRange> coveragePeriod;
        std::optional<QString> componentId;
        std::optional<std::int64_t> sourceRevision;
        QString recordType;
        QString recordId;
        std::optional<QString> propertyId;
        std::optional<QString> treatmentId;
        std::optional<QString> categoryId;
        ContributionIdentity identity;
        std::optional<QString> allocationLineId;
        std::optional<QString> stageBResultId;
        QList<QString> sourceIds;
        QList<QString> importIds;
        QList<QString> stayIds;
        // The trace's compact text up to its signed amount, from its treatment
        // id up to its calculation version, then the order key: date key,
        // record type, record id, component id and allocation line id as bytes
        // in the order FinancialTrace::compareTo gives (ids are ASCII).
        QByteArray text;
        qsizetype headEnd = 0;
        qsizetype middleEnd = 0;

        QByteArrayView head() const { return QByteArrayView(text).first(headEnd); }
        QByteArrayView middle() const {
            return QByteArrayView(text).sliced(headEnd, middleEnd - headEnd);
        }
        QByteArrayView orderKey() const { return QByteArrayView(text).sliced(middleEnd); }

        friend bool operator==(const Data&, const Data&) = default;
    };

    explicit FinancialTraceRecord(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

    // Shared by both factories, which name these fields alike.
    template <typename Fields>
    static FinanceContractResult<std::shared_ptr<const Data>> makeData(const Fields& fields);

    std::shared_ptr<const Data> d_;
};

}  // namespace corvel::engine
