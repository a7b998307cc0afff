#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/imports/import_enums.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::workflows {

// The words a certified CSV profile is written in. Each enumeration's text is its code; its
// debug text is the enumeration's name, a dot and the member's name.

// What a source row means. The code enters row fingerprints and diagnostics.
enum class ImportRowClass {
    reservationEarning,
    cancellationEarning,
    scheduledReservation,
    payout,
    adjustment,
    informational,
    unsupported
};

// How header cells are normalised before they are matched (see normalizeHeaderToken).
enum class CsvHeaderNormalizationRule { asciiTrimLowerV1 };

// The amount keeps the sign it has in the file.
enum class CsvSourceSignRule { preserve };

// A dollar sign followed by major units with exactly two decimals; only for "USD" rows.
enum class CsvSourceMoneyRule { usdSymbolMajorUnits };

// `isoOrUsSlashMonthDayYear` reads YYYY-MM-DD when the text has exactly that shape, else M/D/YYYY.
enum class CsvSourceDateRule { isoDate, usSlashMonthDayYear, isoOrUsSlashMonthDayYear };

base::EnumTextTable enumTextTable(ImportRowClass);
base::EnumTextTable enumTextTable(CsvHeaderNormalizationRule);
base::EnumTextTable enumTextTable(CsvSourceSignRule);
base::EnumTextTable enumTextTable(CsvSourceMoneyRule);
base::EnumTextTable enumTextTable(CsvSourceDateRule);

// "reservation_earning", ...
QString importRowClassCode(ImportRowClass rowClass);
std::optional<ImportRowClass> parseImportRowClassCode(QStringView code);

// The snake-case code of a component kind ("net_rental_payout"): components are ordered and
// fingerprinted by it. The domain enumeration stores its members under their own names.
QString importFinancialComponentCode(domain::ImportFinancialComponent component);

// "ascii_trim_lower_v1"
QString csvHeaderNormalizationRuleCode(CsvHeaderNormalizationRule rule);

}  // namespace corvel::workflows
