#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace corvel::domain {

// The stored or wire texts of an enumeration's values, in declaration order.
template <typename E, std::size_t N>
using EnumTexts = std::array<std::pair<E, const char*>, N>;

template <typename E, std::size_t N>
QString enumText(const EnumTexts<E, N>& texts, E value) {
    for (const auto& [candidate, text] : texts) {
        if (candidate == value) {
            return QString::fromLatin1(text);
        }
    }
    return QString();
}

// Exact match only: no trimming, no case folding.
template <typename E, std::size_t N>
std::optional<E> enumFromText(const EnumTexts<E, N>& texts, QStringView text) {
    for (const auto& [candidate, candidateText] : texts) {
        if (text == QLatin1String(candidateText)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace corvel::domain
