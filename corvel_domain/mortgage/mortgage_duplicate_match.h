#pragma once

#include "corvel_domain/mortgage/mortgage_records.h"

#include <QList>
#include <QSet>
#include <QString>

namespace corvel::domain {

// Saved records that already carry the input's document or the same costs, newest statement
// first. Fails only where a record's documents cannot be built.
record_json::Read<QList<MortgageDuplicateMatch>> findMortgageDuplicateMatches(
    const MortgageRecordInput& input, const QList<MortgageRecord>& records,
    const QSet<DomainId>& excludedIds);

// The same text for the same matches in any order, whatever their mustUseExisting flags.
QString mortgageDuplicateFingerprint(const QList<MortgageDuplicateMatch>& matches);

}  // namespace corvel::domain
