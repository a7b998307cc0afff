#include "corvel_workflows/imports/csv/csv_cell_reading.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace corvel::workflows::csv_cell_reading {
namespace {

bool cellDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads count digits at position; false when any is not an ASCII digit.
bool cellDigits(const char* text, qsizetype count, int& value) {
    value = 0;
    for (qsizetype index = 0; index < count; ++index) {
        if (!cellDigit(text[index])) {
            return false;
        }
        value = value * 10 + (text[index] - '0');
    }
    return true;
}

std::optional<engine::LocalDate> cellCalendarDate(int year, int month, int day) {
    auto date =
        engine::LocalDate::create(year, month, day, QStringLiteral("import_us_slash_date_parse"));
    if (!date) {
        return std::nullopt;
    }
    return *date;
}

// Digits of a whole number, without sign, within 64 bits.
std::optional<std::int64_t> cellUnsigned(const char* text, qsizetype size) {
    if (size == 0) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (qsizetype index = 0; index < size; ++index) {
        if (!cellDigit(text[index]) || __builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, text[index] - '0', &value)) {
            return std::nullopt;
        }
    }
    return value;
}

void appendCellDigits(char*& out, int value, int width) {
    for (int position = width - 1; position >= 0; --position) {
        out[position] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += width;
}

}  // namespace

std::optional<engine::LocalDate> readUsSlashDate(QUtf8StringView text) {
    const char* data = text.data();
    const qsizetype size = text.size();
    qsizetype position = 0;
    int parts[2] = {0, 0};
    for (int& part : parts) {
        const qsizetype start = position;
        while (position < size && position - start < 3 && cellDigit(data[position])) {
            ++position;
        }
        const qsizetype digits = position - start;
        if (digits < 1 || digits > 2 || position >= size || data[position] != '/') {
            return std::nullopt;
        }
        cellDigits(data + start, digits, part);
        ++position;
    }
    int year = 0;
    if (size - position != 4 || !cellDigits(data + position, 4, year)) {
        return std::nullopt;
    }
    return cellCalendarDate(year, parts[0], parts[1]);
}

std::optional<engine::LocalDate> readIsoDate(QUtf8StringView text) {
    const char* data = text.data();
    int year = 0;
    int month = 0;
    int day = 0;
    if (text.size() != 10 || data[4] != '-' || data[7] != '-' || !cellDigits(data, 4, year) ||
        !cellDigits(data + 5, 2, month) || !cellDigits(data + 8, 2, day)) {
        return std::nullopt;
    }
    return cellCalendarDate(year, month, day);
}

std::optional<engine::LocalDate> readDate(QUtf8StringView text, CsvSourceDateRule rule) {
    switch (rule) {
        case CsvSourceDateRule::isoDate:
            return readIsoDate(text);
        case CsvSourceDateRule::usSlashMonthDayYear:
            return readUsSlashDate(text);
        case CsvSourceDateRule::isoOrUsSlashMonthDayYear: {
            const char* data = text.data();
            const bool isoShape = text.size() == 10 && data[4] == '-' && data[7] == '-' &&
                                  cellDigit(data[0]) && cellDigit(data[1]) && cellDigit(data[2]) &&
                                  cellDigit(data[3]) && cellDigit(data[5]) && cellDigit(data[6]) &&
                                  cellDigit(data[8]) && cellDigit(data[9]);
            return isoShape ? readIsoDate(text) : readUsSlashDate(text);
        }
    }
    return std::nullopt;
}

void appendIsoDate(QByteArray& out, const engine::LocalDate& date) {
    const qsizetype start = out.size();
    out.resize(start + 10);
    writeIsoDate(out.data() + start, date);
}

char* writeIsoDate(char* out, const engine::LocalDate& date) {
    // Every row writes a few dates: two digits at a time from a table.
    static constexpr std::array<char, 200> pairs = [] {
        std::array<char, 200> digits{};
        for (std::size_t value = 0; value < 100; ++value) {
            digits[2 * value] = static_cast<char>('0' + value / 10);
            digits[2 * value + 1] = static_cast<char>('0' + value % 10);
        }
        return digits;
    }();
    const auto pair = [](int value) { return pairs.data() + 2 * static_cast<std::size_t>(value); };
    const int year = date.year();
    std::memcpy(out, pair(year / 100), 2);
    std::memcpy(out + 2, pair(year % 100), 2);
    out[4] = '-';
    std::memcpy(out + 5, pair(date.month()), 2);
    out[7] = '-';
    std::memcpy(out + 8, pair(date.day()), 2);
    return out + 10;
}

QString isoDateText(const engine::LocalDate& date) {
    char digits[10];
    char* target = digits;
    appendCellDigits(target, date.year(), 4);
    *target++ = '-';
    appendCellDigits(target, date.month(), 2);
    *target++ = '-';
    appendCellDigits(target, date.day(), 2);
    return QString::fromLatin1(digits, 10);
}

std::optional<std::int64_t> readUsdSymbolMinorUnits(QUtf8StringView text) {
    const char* data = text.data();
    const qsizetype size = text.size();
    // "$", at least one digit, ".", two digits.
    if (size < 5 || data[0] != '$' || data[size - 3] != '.') {
        return std::nullopt;
    }
    const qsizetype integerDigits = size - 4;
    if (integerDigits > 1 && data[1] == '0') {
        return std::nullopt;
    }
    const std::optional<std::int64_t> major = cellUnsigned(data + 1, integerDigits);
    int cents = 0;
    if (!major || !cellDigits(data + size - 2, 2, cents)) {
        return std::nullopt;
    }
    std::int64_t minor = 0;
    if (__builtin_mul_overflow(*major, 100, &minor) ||
        __builtin_add_overflow(minor, cents, &minor)) {
        return std::nullopt;
    }
    return minor;
}

std::optional<std::int64_t> readPositiveCount(QUtf8StringView text) {
    if (text.isEmpty() || text.data()[0] == '0') {
        return std::nullopt;
    }
    return cellUnsigned(text.data(), text.size());
}

std::optional<std::int64_t> readWholeNumber(QUtf8StringView text) {
    return cellUnsigned(text.data(), text.size());
}

}  // namespace corvel::workflows::csv_cell_reading
