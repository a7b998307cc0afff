#pragma once

#include "corvel_base/json/json.h"
#include "corvel_engine/treatments/financial_treatment_kind.h"

#include <QString>

#include <optional>

namespace corvel::engine {

class FinancialTreatmentCatalog;

// The accounting meaning of a money record: which metrics it feeds and how.
// Only the catalog makes these.
class FinancialTreatment {
public:
    const QString& treatmentId() const { return treatmentId_; }
    FinancialTreatmentKind kind() const { return kind_; }
    bool operatingExpense() const { return operatingExpense_; }
    bool financing() const { return financing_; }
    bool capital() const { return capital_; }
    bool cashMovement() const { return cashMovement_; }
    bool grossRevenue() const { return grossRevenue_; }
    bool contributesToMetrics() const { return contributesToMetrics_; }
    const std::optional<QString>& qualityEffect() const { return qualityEffect_; }

    QString labelKey() const;
    QString helpKey() const;

    // {"treatment_id", "kind", "operating_expense", "financing", "capital",
    //  "cash_movement", "gross_revenue", "contributes_to_metrics",
    //  "quality_effect", "tax_deductibility_decided", "label_key", "help_key"}
    base::JsonObject toJson() const;

    friend bool operator==(const FinancialTreatment&, const FinancialTreatment&) = default;

private:
    friend class FinancialTreatmentCatalog;

    FinancialTreatment(QString treatmentId, FinancialTreatmentKind kind, bool operatingExpense,
                       bool financing, bool capital, bool cashMovement, bool grossRevenue,
                       bool contributesToMetrics, std::optional<QString> qualityEffect)
        : treatmentId_(std::move(treatmentId)),
          kind_(kind),
          operatingExpense_(operatingExpense),
          financing_(financing),
          capital_(capital),
          cashMovement_(cashMovement),
          grossRevenue_(grossRevenue),
          contributesToMetrics_(contributesToMetrics),
          qualityEffect_(std::move(qualityEffect)) {}

    QString treatmentId_;
    FinancialTreatmentKind kind_;
    bool operatingExpense_;
    bool financing_;
    bool capital_;
    bool cashMovement_;
    bool grossRevenue_;
    bool contributesToMetrics_;
    std::optional<QString> qualityEffect_;
};

}  // namespace corvel::engine
