#pragma once

#include <QString>
#include <QStringView>

namespace corvel::data {

// The comparison form of a stored definition: each run of white space (as a JavaScript-style \s
// knows it, beyond ASCII) one space, trimmed, lower case. Two definitions SQLite keeps are the
// same when their forms are.
QString normalizedSchemaText(QStringView statement);

}  // namespace corvel::data
