#pragma once

#include <QString>

namespace corvel::base {

// Keys repeat across the objects of every document a process reads, and a QString shared
// between members costs an atomic count on each copy and each release. The pool keeps one copy
// of each short text it is given for the life of the process and hands out QStrings that point
// at it without a count (as a string literal does). It is bounded: once full, or for a text that
// is too long, intern() returns the text it was given, so that input full of distinct keys costs
// a fixed amount of memory. Readers intern only texts they have met at least twice. Thread-safe.
class JsonTextPool {
public:
    static constexpr qsizetype kLongest = 64;            // UTF-16 code units of one text
    static constexpr qsizetype kMostUnits = 256 * 1024;  // of all texts together

    // A text equal to the given one: the pool's own, or the given one when the pool cannot keep it.
    static QString intern(const QString& text);
};

}  // namespace corvel::base
