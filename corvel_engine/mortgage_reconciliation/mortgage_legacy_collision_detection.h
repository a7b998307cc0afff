#pragma once

#include "corvel_engine/mortgage_reconciliation/mortgage_legacy_collision.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_legacy_expense_candidate.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_group.h"
#include "corvel_engine/mortgage_reconciliation/mortgage_reporting_period.h"

#include "corvel_domain/mortgage/mortgage_records.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::engine {

// The candidates that collide with the current, confirmed yearly amounts of one reporting
// unit's active annual documents within its period: confirmations in input order, within one
// confirmation candidates in input order, without deduplication. Never throws: a coverage end
// before its start is "mortgage_reporting_invalid_period", a counted annual document without
// a listing "mortgage_property_projection_required", a refused currency
// "mortgage_reporting_invalid_currency"; no partial list comes back.
std::expected<QList<MortgageLegacyCollision>, QString> detectMortgageLegacyCollisions(
    const QList<MortgageLegacyExpenseCandidate>& candidates,
    const QList<domain::MortgageConfirmationRecord>& confirmations,
    const MortgageReportingPeriod& period, const QList<domain::MortgageRecord>& records);

// Whether the legacy expenses of a reporting group may still be shown: the group has no
// pieces, no active, available record of its listing covers its key, and some candidate
// matches the key. Never throws: an active, available record without a listing is
// "mortgage_property_projection_required".
std::expected<bool, QString> canRetainLegacySubtotal(
    const QList<MortgageLegacyExpenseCandidate>& candidates, const MortgageReportingGroup& group,
    const QList<domain::MortgageRecord>& records);

}  // namespace corvel::engine
