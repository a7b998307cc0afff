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

    const std::optional<LocalDate>& effectiveDate() const { return effectiveDate_; }
    const std::optional<InclusiveDateRange>& coveragePeriod() const { return coveragePeriod_; }
    const std::optional<QString>& componentId() const { return componentId_; }
    const std::optional<std::int64_t>& sourceRevision() const { return sourceRevision_; }
    const QString& recordType() const { return recordType_; }
    const QString& recordId() const { return recordId_; }
    const std::optional<QString>& propertyId() const { return propertyId_; }
    const std::optional<Money>& signedAmount() const { return signedAmount_; }
    const std::optional<std::int64_t>& signedCount() const { return signedCount_; }
    const std::optional<QString>& treatmentId() const { return treatmentId_; }
    const std::optional<QString>& categoryId() const { return categoryId_; }
    ContributionIdentity identity() const { return identity_; }
    const std::optional<QString>& allocationLineId() const { return allocationLineId_; }
    const std::optional<QString>& stageBResultId() const { return stageBResultId_; }
    const QList<QString>& sourceIds() const { return sourceIds_; }
    const QList<QString>& importIds() const { return importIds_; }
    const QList<QString>& stayIds() const { return stayIds_; }
    const CalculationVersion& calculationVersion() const { return calculationVersion_; }
    TraceReason reason() const { return reason_; }

    // The effective date, else the start of the coverage period.
    const LocalDate& dateKey() const {
        return effectiveDate_ ? *effectiveDate_ : coveragePeriod_->start();
    }
    // "2024-01-05", or "Coverage 2024-01-01 through 2024-01-31".
    QString dateLabel() const;

    // Date key, record type, record id, component id, allocation line id (an
    // absent id counts as the empty text); ties on all five compare equal.
    int compareTo(const FinancialTrace& other) const;

    base::JsonObject toJson() const;
    // Appends the compact text of toJson() without building it first.
    void appendCompactJson(QByteArray& out) const;

    friend bool operator==(const FinancialTrace&, const FinancialTrace&) = default;

private:
    FinancialTrace(const FinancialTraceFields& fields, QList<QString> sourceIds,
                   QList<QString> importIds, QList<QString> stayIds,
                   std::optional<std::int64_t> signedCount);

    std::optional<LocalDate> effectiveDate_;
    std::optional<InclusiveDateRange> coveragePeriod_;
    std::optional<QString> componentId_;
    std::optional<std::int64_t> sourceRevision_;
    QString recordType_;
    QString recordId_;
    std::optional<QString> propertyId_;
    std::optional<Money> signedAmount_;
    std::optional<std::int64_t> signedCount_;
    std::optional<QString> treatmentId_;
    std::optional<QString> categoryId_;
    ContributionIdentity identity_;
    std::optional<QString> allocationLineId_;
    std::optional<QString> stageBResultId_;
    QList<QString> sourceIds_;
    QList<QString> importIds_;
    QList<QString> stayIds_;
    CalculationVersion calculationVersion_;
    TraceReason reason_;
};

}  // namespace corvel::engine
