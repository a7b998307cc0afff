#include "corvel_base/text/utf8.h"

namespace corvel::base {

bool isStrictUtf8(QByteArrayView bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t point = 0;
        const int length = decodeUtf8(p, end, point);
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}

}  // namespace corvel::base
