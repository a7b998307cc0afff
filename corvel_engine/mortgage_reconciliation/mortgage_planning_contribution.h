#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_planning_issue.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_planning_vocabulary.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/mortgage/mortgage_enums.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::engine {

// One day, month or coverage slice of one property's mortgage cost. Pieces have no equality:
// two pieces with equal fields are still two pieces, told apart by their position.
class MortgagePlanningPiece {
public:
    struct Fields {
        domain::DomainId propertyId;
        QString currencyCode;
        MortgagePlanningPieceKind kind;
        // Absent: unknown.
        std::optional<std::int64_t> amountMinor;
        // The rental-use share; absent: not available.
        std::optional<std::int64_t> allocatedMinor;
        // Each source the piece stands on, with the revision used.
        QMap<domain::DomainId, std::int64_t> sourceRevisions;
        MortgageReportingPeriod period;
        QList<MortgagePlanningIssue> issues = {};
        QList<domain::DomainId> confirmationIds = {};
        QList<domain::DomainId> loanIds = {};
        bool includedInTotal = true;
        std::optional<domain::MortgageCostCategory> category = std::nullopt;
        std::optional<domain::DomainId> obligationId = std::nullopt;
    };

    explicit MortgagePlanningPiece(Fields fields) : fields_(std::move(fields)) {}

    const domain::DomainId& propertyId() const { return fields_.propertyId; }
    const QString& currencyCode() const { return fields_.currencyCode; }
    MortgagePlanningPieceKind kind() const { return fields_.kind; }
    const std::optional<std::int64_t>& amountMinor() const { return fields_.amountMinor; }
    const std::optional<std::int64_t>& allocatedMinor() const { return fields_.allocatedMinor; }
    const QMap<domain::DomainId, std::int64_t>& sourceRevisions() const {
        return fields_.sourceRevisions;
    }
    const MortgageReportingPeriod& period() const { return fields_.period; }
    const QList<MortgagePlanningIssue>& issues() const { return fields_.issues; }
    const QList<domain::DomainId>& confirmationIds() const { return fields_.confirmationIds; }
    const QList<domain::DomainId>& loanIds() const { return fields_.loanIds; }
    bool includedInTotal() const { return fields_.includedInTotal; }
    const std::optional<domain::MortgageCostCategory>& category() const { return fields_.category; }
    const std::optional<domain::DomainId>& obligationId() const { return fields_.obligationId; }
    const Fields& fields() const { return fields_; }

    // A copy with every other field kept.
    MortgagePlanningPiece withInclusion(bool includedInTotal) const;
    MortgagePlanningPiece withInclusion(bool includedInTotal,
                                        QList<MortgagePlanningIssue> issues) const;

private:
    Fields fields_;
};

}  // namespace corvel::engine
