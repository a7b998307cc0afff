#pragma once

#include "corvel_engine/time/local_date.h"
#include "corvel_workflows/imports/csv/csv_profile_vocabulary.h"

#include <QByteArray>
#include <QString>
#include <QUtf8StringView>

#include <cstdint>
#include <optional>

// Strict readers of single CSV cells (UTF-8, as read), shared by the row normalisers. None of
// them trims: a cell either has exactly the expected shape or is not read.
namespace corvel::workflows::csv_cell_reading {

// M/D/YYYY (one or two digits for month and day) naming a real date of years 1..9999.
std::optional<engine::LocalDate> readUsSlashDate(QUtf8StringView text);
// YYYY-MM-DD naming a real date of years 1..9999.
std::optional<engine::LocalDate> readIsoDate(QUtf8StringView text);
std::optional<engine::LocalDate> readDate(QUtf8StringView text, CsvSourceDateRule rule);

// "YYYY-MM-DD" with leading zeros.
QString isoDateText(const engine::LocalDate& date);
void appendIsoDate(QByteArray& out, const engine::LocalDate& date);
// Writes the 10 characters at `out`; returns their end.
char* writeIsoDate(char* out, const engine::LocalDate& date);

// ^\$(0|[1-9]\d*)\.\d{2}$ read as cents; none when it does not match or does not fit 64 bits.
std::optional<std::int64_t> readUsdSymbolMinorUnits(QUtf8StringView text);

// ^[1-9]\d*$ within 64 bits.
std::optional<std::int64_t> readPositiveCount(QUtf8StringView text);

// ^[0-9]+$ within 64 bits.
std::optional<std::int64_t> readWholeNumber(QUtf8StringView text);

inline QString textOf(QUtf8StringView text) {
    return QString::fromUtf8(text.data(), text.size());
}

}  // namespace corvel::workflows::csv_cell_reading
