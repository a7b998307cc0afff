#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/imports/import_enums.h"

#include <QString>

namespace corvel::workflows {

// How much a planning issue holds a row back. A planning issue's own scale: the result code it may
// carry keeps its own severity.
enum class ImportNormalizationIssueSeverity { warning, blocking };

// Whether a plan still matches the listings and mappings it was built against.
enum class ImportNormalizationFreshness { current, stale, unavailable };

base::EnumTextTable enumTextTable(ImportNormalizationIssueSeverity);
base::EnumTextTable enumTextTable(ImportNormalizationFreshness);

// The snake-case code texts that plan fingerprints carry ("mapped_active", "derived_eligible").
QString importListingMappingStateCode(domain::ImportListingMappingState state);
QString importNightlyProvenanceCode(domain::ImportNightlyProvenance provenance);

}  // namespace corvel::workflows
