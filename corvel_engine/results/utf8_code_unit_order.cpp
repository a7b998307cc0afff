#include "corvel_engine/results/utf8_code_unit_order.h"

#include <algorithm>

namespace corvel::engine {

bool lessInCodeUnitOrder(QByteArrayView a, QByteArrayView b) {
    const auto [itA, itB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (itB == b.end()) {
        return false;
    }
    if (itA == a.end()) {
        return true;
    }
    // Equal prefixes end on a character boundary, so both bytes lead a character.
    const auto byteA = static_cast<unsigned char>(*itA);
    const auto byteB = static_cast<unsigned char>(*itB);
    const bool supplementaryA = byteA >= 0xF0;
    const bool supplementaryB = byteB >= 0xF0;
    const bool highBmpA = byteA == 0xEE || byteA == 0xEF;
    const bool highBmpB = byteB == 0xEE || byteB == 0xEF;
    if (supplementaryA && highBmpB) {
        return true;
    }
    if (highBmpA && supplementaryB) {
        return false;
    }
    return byteA < byteB;
}

}  // namespace corvel::engine
