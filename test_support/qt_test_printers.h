#pragma once

#include <QString>

#include <ostream>

// Readable QString values in assertion messages; include in every test file that compares them.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
