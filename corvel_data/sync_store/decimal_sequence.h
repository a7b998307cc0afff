#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace corvel::data {

// Journal sequences and counters are decimal text without sign or leading zeros ("0" for none),
// so that SQL can order them as "ORDER BY length(seq),seq": a shorter text is the smaller number.
// The protocol library reads them as unsigned 64-bit integers, which bounds them.

// a < b for two such texts: by length first, then as text.
bool sequenceLess(QStringView a, QStringView b);
// The decimal text of a value.
QString sequenceText(std::uint64_t value);
// The value of a decimal text; throws sync::ProtocolFormatError for text that is not one.
std::uint64_t sequenceValue(QStringView text);
// value + 1; throws the sync failure "sequence_exhausted" at 2^64 - 1 rather than wrapping.
std::uint64_t nextSequence(std::uint64_t value);

}  // namespace corvel::data
