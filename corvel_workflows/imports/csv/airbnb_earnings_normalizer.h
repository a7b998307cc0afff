#pragma once

#include "corvel_workflows/imports/csv/csv_parsed_document.h"
#include "corvel_workflows/imports/csv/import_normalized_row.h"

#include <QHash>
#include <QString>

#include <optional>

namespace corvel::workflows {

class ImportRowHasher;

// Turns one line of the Airbnb earnings export (reservation, payout or adjustment) into a
// normalised row with a strict split of its money. Listing keys and booking references are made
// in the reservations export's key space, so a booking seen in both exports matches. Problems
// become codes on the row, never field issues. Built once per document; `normalize` only reads it.
class AirbnbEarningsNormalizer {
public:
    explicit AirbnbEarningsNormalizer(const CsvParsedDocument& document);

    // `payoutReference`: the row's verified payout reference, if it has one.
    ImportNormalizedRow normalize(const CsvParsedRow& row,
                                  const std::optional<QString>& payoutReference) const;
    ImportNormalizedRow normalize(const CsvParsedRow& row,
                                  const std::optional<QString>& payoutReference,
                                  ImportRowHasher& hasher) const;
    // The same, written into a default-constructed row in its place: a row is large, and moving
    // it into place costs a good part of normalising it.
    void normalizeInto(const CsvParsedRow& row, const std::optional<QString>& payoutReference,
                       ImportRowHasher& hasher, ImportNormalizedRow& normalized) const;

private:
    struct Columns {
        std::optional<qsizetype> type, currency, date, startDate, endDate, bookingDate, nights,
            listing, confirmation, amount, gross, serviceFee, fastPayFee, cleaningFee, paidOut,
            remittedTax;
    };
    Columns m_columns;
};

// Record numbers of the reservation and adjustment lines whose payout line adds up exactly,
// mapped to that payout's reference. A payout line heads the lines after it up to the next payout
// line; a group that does not verify gives none of its lines a reference.
QHash<qint64, QString> verifiedAirbnbPayoutReferences(const CsvParsedDocument& document);

}  // namespace corvel::workflows
