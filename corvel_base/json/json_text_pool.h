#pragma once

#include <QString>

#include <memory>

namespace corvel::base {

// Keys repeat across the objects of every document a process reads, and a QString shared
// between members costs an atomic count on each copy and each release. A pool keeps one copy of
// each short text it is given and hands out QStrings that point at that copy without a count (as
// a string literal does), so they must not outlive the pool: the readers use shared(), which
// lives as long as the process. A pool is bounded: once full, or for a text that is too long,
// intern() returns the text it was given, so that input full of distinct keys costs a fixed
// amount of memory. The readers intern only texts they have met at least twice. Thread-safe.
class JsonTextPool {
public:
    static constexpr qsizetype kLongest = 64;  // UTF-16 code units of one text

    // Holds at most mostUnits UTF-16 code units of text in all.
    explicit JsonTextPool(qsizetype mostUnits);
    ~JsonTextPool();
    JsonTextPool(const JsonTextPool&) = delete;
    JsonTextPool& operator=(const JsonTextPool&) = delete;

    // The process's pool, of 256 Ki code units; never destroyed.
    static JsonTextPool& shared();

    // A text equal to the given one: the pool's own, or the given one when the pool cannot keep
    // it.
    QString intern(const QString& text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvel::base
