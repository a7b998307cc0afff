#include "corvel_base/text/utf16.h"

#include <QChar>

namespace corvel::base {

std::strong_ordering compareUtf16(QStringView a, QStringView b) noexcept {
    // Case-sensitive QStringView::compare compares the raw char16_t values.
    const int result = a.compare(b, Qt::CaseSensitive);
    if (result < 0) {
        return std::strong_ordering::less;
    }
    return result > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

qsizetype codePointCount(QStringView text) noexcept {
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (QChar::isHighSurrogate(units[i]) && QChar::isLowSurrogate(units[i + 1])) {
            ++pairs;
            ++i;
        }
    }
    return size - pairs;
}

qsizetype unpairedSurrogateIndex(QStringView text) noexcept {
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (QChar::isHighSurrogate(units[i])) {
            if (i + 1 >= size || !QChar::isLowSurrogate(units[i + 1])) {
                return i;
            }
            ++i;
        } else if (QChar::isLowSurrogate(units[i])) {
            return i;
        }
    }
    return size;
}

bool isWellFormedUtf16(QStringView text) noexcept {
    return unpairedSurrogateIndex(text) == text.size();
}

}  // namespace corvel::base
