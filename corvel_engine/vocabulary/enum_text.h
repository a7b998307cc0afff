#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace corvel::engine {

// One value of an engine enumeration with its two texts: the value's name
// (diagnostics only) and the wire text that JSON, ids, keys and fingerprints
// carry. Enumerations without a wire text leave `wire` empty.
template <typename E>
struct EnumValueText {
    E value;
    std::string_view name;
    std::string_view wire;
};

// Specialised once per engine enumeration:
//   static constexpr std::string_view typeName;
//   static constexpr bool hasWireText;
//   static constexpr std::array<EnumValueText<E>, N> values;  // declaration order
template <typename E>
struct EnumTexts;

template <typename E>
concept EngineEnum = std::is_enum_v<E> && requires {
    { EnumTexts<E>::typeName } -> std::convertible_to<std::string_view>;
    { EnumTexts<E>::hasWireText } -> std::convertible_to<bool>;
    EnumTexts<E>::values;
};

template <typename E>
concept WireEnum = EngineEnum<E> && EnumTexts<E>::hasWireText;

namespace enum_text_detail {

inline QLatin1StringView latin1(std::string_view text) {
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

template <EngineEnum E>
const EnumValueText<E>& entryOf(E value) {
    for (const auto& entry : EnumTexts<E>::values) {
        if (entry.value == value) {
            return entry;
        }
    }
    // Only a value cast from outside the enumeration, or a table that misses an
    // enumerator, gets here: a programming fault, never bad input.
    throw std::logic_error("engine_enumeration_value_unknown");
}

}  // namespace enum_text_detail

// Every value of the enumeration, in declaration order.
template <EngineEnum E>
constexpr std::span<const EnumValueText<E>> enumValueTexts() {
    return std::span<const EnumValueText<E>>(EnumTexts<E>::values);
}

template <EngineEnum E>
QString valueName(E value) {
    return enum_text_detail::latin1(enum_text_detail::entryOf(value).name);
}

// "RateDimension.calendarMonth": for logs and debugging, never for documents.
template <EngineEnum E>
QString diagnosticText(E value) {
    return enum_text_detail::latin1(EnumTexts<E>::typeName) + QLatin1Char('.') + valueName(value);
}

template <WireEnum E>
QString wireText(E value) {
    return enum_text_detail::latin1(enum_text_detail::entryOf(value).wire);
}

// The value whose wire text equals the text exactly, or nothing.
template <WireEnum E>
std::optional<E> parseWireText(QStringView text) {
    for (const auto& entry : EnumTexts<E>::values) {
        if (text == enum_text_detail::latin1(entry.wire)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// The value whose name equals the text exactly, or nothing; for enumerations
// whose JSON form shows the value name.
template <EngineEnum E>
std::optional<E> parseValueName(QStringView text) {
    for (const auto& entry : EnumTexts<E>::values) {
        if (text == enum_text_detail::latin1(entry.name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

}  // namespace corvel::engine
