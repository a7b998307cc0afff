#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/core/domain_id.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::domain {

enum class IntegritySeverity { critical, error };
enum class IntegrityDiagnosticScopeKind { full };

QString integritySeverityName(IntegritySeverity severity);

// Every run checks the whole database.
struct IntegrityDiagnosticScope {
    IntegrityDiagnosticScopeKind kind = IntegrityDiagnosticScopeKind::full;
};

struct IntegrityRuleDefinition {
    QString ruleId{};
    QString assertion{};
    IntegritySeverity severity = IntegritySeverity::error;
    QString remediationOwner{};
};

class IntegrityViolation {
public:
    IntegrityViolation(QString ruleId, IntegritySeverity severity, QString remediationOwner,
                       std::optional<DomainId> entityId, QString safeEvidence)
        : ruleId_(std::move(ruleId)),
          severity_(severity),
          remediationOwner_(std::move(remediationOwner)),
          entityId_(std::move(entityId)),
          safeEvidence_(std::move(safeEvidence)) {}

    const QString& ruleId() const { return ruleId_; }
    IntegritySeverity severity() const { return severity_; }
    const QString& remediationOwner() const { return remediationOwner_; }
    const std::optional<DomainId>& entityId() const { return entityId_; }
    const QString& safeEvidence() const { return safeEvidence_; }

    // "entity_id" is left out when there is no entity.
    base::JsonObject toJson() const;

private:
    QString ruleId_{};
    IntegritySeverity severity_;
    QString remediationOwner_{};
    std::optional<DomainId> entityId_{};
    QString safeEvidence_{};
};

class IntegrityRuleResult {
public:
    // A rule that nothing can check in this build is reported as not evaluated ("NOT_EVALUATED")
    // rather than as passed.
    IntegrityRuleResult(IntegrityRuleDefinition rule, QList<IntegrityViolation> violations,
                        bool evaluated = true)
        : rule_(std::move(rule)), violations_(std::move(violations)), evaluated_(evaluated) {}

    const IntegrityRuleDefinition& rule() const { return rule_; }
    const QList<IntegrityViolation>& violations() const { return violations_; }
    bool evaluated() const { return evaluated_; }
    base::JsonObject toJson() const;

private:
    IntegrityRuleDefinition rule_;
    QList<IntegrityViolation> violations_{};
    bool evaluated_ = true;
};

struct IntegritySchemaCoverage {
    int tableCount = 0;
    int columnCount = 0;
    int indexCount = 0;
    int triggerCount = 0;
    int coveredTableCount = 0;

    base::JsonObject toJson() const;
};

// The outcome of one read-only integrity check of the workspace database.
class IntegrityDiagnosticReport {
public:
    IntegrityDiagnosticReport(QList<IntegrityRuleResult> rules, IntegritySchemaCoverage coverage)
        : rules_(std::move(rules)), schemaCoverage_(coverage) {}

    const IntegrityDiagnosticScope& scope() const { return scope_; }
    const QList<IntegrityRuleResult>& rules() const { return rules_; }
    const IntegritySchemaCoverage& schemaCoverage() const { return schemaCoverage_; }

    qsizetype violationCount() const;
    bool passed() const { return violationCount() == 0; }

    base::JsonObject toJson() const;

private:
    IntegrityDiagnosticScope scope_;
    QList<IntegrityRuleResult> rules_{};
    IntegritySchemaCoverage schemaCoverage_;
};

}  // namespace corvel::domain
