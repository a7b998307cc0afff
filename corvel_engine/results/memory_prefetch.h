#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>

namespace corvel::engine {

// Asks the CPU to start loading memory that a loop reads a few steps later.
// Records reached in the engine's sorted order lie scattered over the heap, so
// without a hint every text the writers copy stalls on main memory.
inline void prefetchLines(const void* at, qsizetype bytes) {
    constexpr qsizetype kLine = 64;
    // Past a few lines the hardware follows the stream on its own.
    constexpr qsizetype kMostLines = 12;
    const auto start = reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t{kLine - 1};
    const auto end = reinterpret_cast<std::uintptr_t>(at) + static_cast<std::uintptr_t>(bytes);
    const qsizetype lines =
        std::min<qsizetype>(static_cast<qsizetype>((end - start + kLine - 1) / kLine), kMostLines);
    for (qsizetype line = 0; line < lines; ++line) {
        __builtin_prefetch(reinterpret_cast<const char*>(start) + line * kLine);
    }
}

// The same for an object and the bookkeeping just before it: the shared count
// of a std::make_shared body, the header of a Qt text.
inline void prefetchWithHeader(const void* at, qsizetype bytes) {
    constexpr std::uintptr_t kHeader = 16;
    prefetchLines(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) - kHeader),
                  static_cast<qsizetype>(kHeader) + bytes);
}

inline void prefetchText(const QByteArray& text) {
    prefetchLines(text.constData(), text.size());
}

// A list visited in order, its element at `index + 2 * distance` asked for
// first (`outer`: what leads to the texts), the one at `index + distance` then
// (`inner`: the texts themselves).
template <typename List, typename Outer, typename Inner>
void prefetchAhead(const List& list, qsizetype index, Outer outer, Inner inner) {
    constexpr qsizetype kDistance = 6;
    const auto size = static_cast<qsizetype>(list.size());
    if (index + 2 * kDistance < size) {
        outer(list[static_cast<decltype(list.size())>(index + 2 * kDistance)]);
    }
    if (index + kDistance < size) {
        inner(list[static_cast<decltype(list.size())>(index + kDistance)]);
    }
}

}  // namespace corvel::engine
