#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_key.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// The owner's confirmation of one cost amount of a yearly cost document.
class MortgageReportingAnnualConfirmation {
public:
    // Throws std::invalid_argument: "mortgage_reporting_invalid_source_version" for either
    // revision below 1 (the confirmed one first), then "mortgage_reporting_invalid_money" for
    // an amount that is not money of the key's currency (amount first, then the allocated part).
    // `supersedes` keeps its order and any repeated id.
    MortgageReportingAnnualConfirmation(domain::DomainId sourceId, std::int64_t sourceRevision,
                                        std::int64_t currentSourceRevision,
                                        MortgageReportingKey key, MortgageReportingPeriod period,
                                        std::optional<std::int64_t> amountMinor,
                                        std::optional<std::int64_t> allocatedMinor, bool active,
                                        domain::DomainId confirmationId,
                                        QList<domain::DomainId> supersedes,
                                        std::optional<QString> allocationVersion = std::nullopt);

    const domain::DomainId& sourceId() const { return sourceId_; }
    std::int64_t sourceRevision() const { return sourceRevision_; }
    std::int64_t currentSourceRevision() const { return currentSourceRevision_; }
    const MortgageReportingKey& key() const { return key_; }
    const MortgageReportingPeriod& period() const { return period_; }
    const std::optional<std::int64_t>& amountMinor() const { return amountMinor_; }
    const std::optional<std::int64_t>& allocatedMinor() const { return allocatedMinor_; }
    const std::optional<QString>& allocationVersion() const { return allocationVersion_; }
    bool active() const { return active_; }
    const domain::DomainId& confirmationId() const { return confirmationId_; }
    const QList<domain::DomainId>& supersedes() const { return supersedes_; }

    // Usable and confirmed against the document's current revision.
    bool isCurrent() const { return active_ && sourceRevision_ == currentSourceRevision_; }

private:
    domain::DomainId sourceId_;
    std::int64_t sourceRevision_;
    std::int64_t currentSourceRevision_;
    MortgageReportingKey key_;
    MortgageReportingPeriod period_;
    std::optional<std::int64_t> amountMinor_;
    std::optional<std::int64_t> allocatedMinor_;
    std::optional<QString> allocationVersion_;
    bool active_;
    domain::DomainId confirmationId_;
    QList<domain::DomainId> supersedes_;
};

}  // namespace corvel::engine
