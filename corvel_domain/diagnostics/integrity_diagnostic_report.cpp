#include "corvel_domain/diagnostics/integrity_diagnostic_report.h"

namespace corvel::domain {

QString integritySeverityName(IntegritySeverity severity) {
    return severity == IntegritySeverity::critical ? QStringLiteral("critical")
                                                   : QStringLiteral("error");
}

base::JsonObject IntegrityViolation::toJson() const {
    base::JsonObject json{{"rule_id", ruleId_},
                          {"severity", integritySeverityName(severity_)},
                          {"remediation_owner", remediationOwner_}};
    if (entityId_) {
        json.insert(QStringLiteral("entity_id"), entityId_->text());
    }
    json.insert(QStringLiteral("safe_evidence"), safeEvidence_);
    return json;
}

base::JsonObject IntegrityRuleResult::toJson() const {
    base::JsonArray violations;
    for (const IntegrityViolation& violation : violations_) {
        violations.append(violation.toJson());
    }
    return base::JsonObject{
        {"rule_id", rule_.ruleId},
        {"assertion", rule_.assertion},
        {"severity", integritySeverityName(rule_.severity)},
        {"remediation_owner", rule_.remediationOwner},
        {"status", !evaluated_             ? QStringLiteral("NOT_EVALUATED")
                   : violations_.isEmpty() ? QStringLiteral("PASS")
                                           : QStringLiteral("FAIL")},
        {"violation_count", static_cast<qint64>(violations_.size())},
        {"violations", violations},
    };
}

base::JsonObject IntegritySchemaCoverage::toJson() const {
    return base::JsonObject{{"table_count", tableCount},
                            {"column_count", columnCount},
                            {"index_count", indexCount},
                            {"trigger_count", triggerCount},
                            {"covered_table_count", coveredTableCount}};
}

qsizetype IntegrityDiagnosticReport::violationCount() const {
    qsizetype count = 0;
    for (const IntegrityRuleResult& rule : rules_) {
        count += rule.violations().size();
    }
    return count;
}

base::JsonObject IntegrityDiagnosticReport::toJson() const {
    base::JsonArray rules;
    for (const IntegrityRuleResult& rule : rules_) {
        rules.append(rule.toJson());
    }
    return base::JsonObject{
        {"schema_version", "1.0.0"},
        {"result", passed() ? QStringLiteral("Passed") : QStringLiteral("Failed")},
        {"scope", base::JsonObject{{"kind", "full"}}},
        {"rule_count", static_cast<qint64>(rules_.size())},
        {"violation_count", static_cast<qint64>(violationCount())},
        {"rules", rules},
        {"schema_coverage", schemaCoverage_.toJson()},
        {"read_only", true},
    };
}

}  // namespace corvel::domain
