#pragma once

#include <QByteArrayView>

namespace corvel::engine {

// Orders two UTF-8 texts as their UTF-16 forms would compare code unit by code
// unit, without converting them: byte order already is code point order, which
// differs from code unit order only where a character above U+FFFF (a surrogate
// pair in UTF-16) meets one from U+E000 to U+FFFF.
bool lessInCodeUnitOrder(QByteArrayView a, QByteArrayView b);

}  // namespace corvel::engine
