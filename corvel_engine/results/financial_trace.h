#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/contracts/finance_contract_result.h"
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

    const std::optional<LocalDate>& effectiveDate() const { return d_->effectiveDate; }
    const std::optional<InclusiveDateRange>& coveragePeriod() const { return d_->coveragePeriod; }
    const std::optional<QString>& componentId() const { return d_->componentId; }
    const std::optional<std::int64_t>& sourceRevision() const { return d_->sourceRevision; }
    const QString& recordType() const { return d_->recordType; }
    const QString& recordId() const { return d_->recordId; }
    const std::optional<QString>& propertyId() const { return d_->propertyId; }
    const std::optional<Money>& signedAmount() const { return d_->signedAmount; }
    const std::optional<std::int64_t>& signedCount() const { return d_->signedCount; }
    const std::optional<QString>& treatmentId() const { return d_->treatmentId; }
    const std::optional<QString>& categoryId() const { return d_->categoryId; }
    ContributionIdentity identity() const { return d_->identity; }
    const std::optional<QString>& allocationLineId() const { return d_->allocationLineId; }
    const std::optional<QString>& stageBResultId() const { return d_->stageBResultId; }
    const QList<QString>& sourceIds() const { return d_->sourceIds; }
    const QList<QString>& importIds() const { return d_->importIds; }
    const QList<QString>& stayIds() const { return d_->stayIds; }
    const CalculationVersion& calculationVersion() const { return d_->calculationVersion; }
    TraceReason reason() const { return d_->reason; }

    // The effective date, else the start of the coverage period.
    const LocalDate& dateKey() const {
        return d_->effectiveDate ? *d_->effectiveDate : d_->coveragePeriod->start();
    }
    // "2024-01-05", or "Coverage 2024-01-01 through 2024-01-31".
    QString dateLabel() const;

    // Date key, record type, record id, component id, allocation line id (an
    // absent id counts as the empty text); ties on all five compare equal.
    int compareTo(const FinancialTrace& other) const;

    base::JsonObject toJson() const;
    // The compact text of toJson(), written once when the trace is made: a
    // trace is often written into several digests, and copies share it.
    const QByteArray& compactJson() const { return d_->compactJson; }
    void appendCompactJson(QByteArray& out) const { out.append(d_->compactJson); }

    friend bool operator==(const FinancialTrace& a, const FinancialTrace& b) {
        return a.d_ == b.d_ || *a.d_ == *b.d_;
    }

private:
    struct Data;
    explicit FinancialTrace(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
    static QByteArray writeCompactJson(const Data& d);
    static QByteArray writeOrderKey(const Data& d);

    // Copies share one immutable body: engines hand the same trace to many
    // results (a record outside each month of a series is one trace).
    struct Data {
        std::optional<LocalDate> effectiveDate;
        std::optional<InclusiveDateRange> coveragePeriod;
        std::optional<QString> componentId;
        std::optional<std::int64_t> sourceRevision;
        QString recordType;
        QString recordId;
        std::optional<QString> propertyId;
        std::optional<Money> signedAmount;
        std::optional<std::int64_t> signedCount;
        std::optional<QString> treatmentId;
        std::optional<QString> categoryId;
        ContributionIdentity identity;
        std::optional<QString> allocationLineId;
        std::optional<QString> stageBResultId;
        QList<QString> sourceIds;
        QList<QString> importIds;
        QList<QString> stayIds;
        CalculationVersion calculationVersion;
        TraceReason reason;
        QByteArray compactJson;
        // Date key, record type, record id, component id and allocation line id
        // as bytes in the order compareTo gives (ids are ASCII).
        QByteArray orderKey;

        friend bool operator==(const Data&, const Data&) = default;
    };

    std::shared_ptr<const Data> d_;
};

}  // namespace corvel::engine
