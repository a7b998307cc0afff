#pragma once

#include <QString>
#include <QStringView>

#include <concepts>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace corvel::base {

// One enumerator and its fixed text: the text stored in databases, written on
// the wire and read back. `name` is the enumerator's own name, for diagnostics
// and the few JSON forms that show it; empty when it equals the text.
struct EnumTextEntry {
    int value;
    std::string_view text;
    std::string_view name;

    template <typename E>
    requires std::is_enum_v<E>
    constexpr EnumTextEntry(E enumerator, std::string_view text, std::string_view name = {})
        : value(static_cast<int>(enumerator)), text(text), name(name) {}
};

// Every enumerator of one enumeration, in declaration order. An enumeration
// takes part by declaring, in its own namespace,
//   base::EnumTextTable enumTextTable(E);
// which argument-dependent lookup finds; only the table is per enumeration.
struct EnumTextTable {
    std::string_view typeName;
    std::span<const EnumTextEntry> entries;
};

template <typename E>
concept TextEnum = std::is_enum_v<E> && requires(E value) {
    { enumTextTable(value) } -> std::same_as<EnumTextTable>;
};

namespace enum_text_detail {

// A value missing from its table is a programming fault, never bad input:
// these throw std::logic_error for it.
QString textOf(const EnumTextTable& table, int value);
QString nameOf(const EnumTextTable& table, int value);
QString diagnosticOf(const EnumTextTable& table, int value);
std::optional<int> parseText(const EnumTextTable& table, QStringView text);
std::optional<int> parseName(const EnumTextTable& table, QStringView text);

}  // namespace enum_text_detail

template <TextEnum E>
QString enumText(E value) {
    return enum_text_detail::textOf(enumTextTable(value), static_cast<int>(value));
}

// The value whose text equals the text exactly (no trimming, no case folding), or nothing.
template <TextEnum E>
std::optional<E> parseEnumText(QStringView text) {
    const std::optional<int> value = enum_text_detail::parseText(enumTextTable(E{}), text);
    return value ? std::optional<E>(static_cast<E>(*value)) : std::nullopt;
}

template <TextEnum E>
QString enumValueName(E value) {
    return enum_text_detail::nameOf(enumTextTable(value), static_cast<int>(value));
}

// The value whose name equals the text exactly, or nothing.
template <TextEnum E>
std::optional<E> parseEnumValueName(QStringView text) {
    const std::optional<int> value = enum_text_detail::parseName(enumTextTable(E{}), text);
    return value ? std::optional<E>(static_cast<E>(*value)) : std::nullopt;
}

// "RateDimension.calendarMonth": for logs and debugging, never for documents.
template <TextEnum E>
QString enumDiagnosticText(E value) {
    return enum_text_detail::diagnosticOf(enumTextTable(value), static_cast<int>(value));
}

}  // namespace corvel::base
