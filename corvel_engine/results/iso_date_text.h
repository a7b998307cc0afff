#pragma once

#include "corvel_engine/time/local_date.h"

#include <QString>

namespace corvel::engine {

// "YYYY-MM-DD", as LocalDate::toIso8601String writes it, without the general
// formatting machinery: engines build one such text per traced night or record.
inline QString isoDateText(const LocalDate& date) {
    char16_t text[10];
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + i] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, date.year(), 4);
    text[4] = u'-';
    put(5, date.month(), 2);
    text[7] = u'-';
    put(8, date.day(), 2);
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

}  // namespace corvel::engine
