#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::workflows {

// The `asciiTrimLowerV1` rule for one header cell: no-break spaces become spaces, white space
// (and U+FEFF) is trimmed at both ends, the text is lower-cased and must then be 1..128
// characters of a-z, 0-9, '#', space and _.,;/|()- starting with a letter, digit or '#'.
// None when it is not. Inner runs of spaces are kept: "start  date" is not "start date".
std::optional<QString> normalizeHeaderToken(QStringView text);

// A stable identifier or semantic key: ^[a-z][a-z0-9_]{0,127}$.
bool isStableImportKey(QStringView text);

}  // namespace corvel::workflows
