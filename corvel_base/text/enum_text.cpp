#include "corvel_base/text/enum_text.h"

#include <QLatin1StringView>

#include <stdexcept>

namespace corvel::base::enum_text_detail {
namespace {

QLatin1StringView latin1(std::string_view text) {
    return QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view nameText(const EnumTextEntry& entry) {
    return entry.name.empty() ? entry.text : entry.name;
}

const EnumTextEntry& entryOf(const EnumTextTable& table, int value) {
    for (const EnumTextEntry& entry : table.entries) {
        if (entry.value == value) {
            return entry;
        }
    }
    // Only a value cast from outside the enumeration, or a table that misses
    // an enumerator, gets here.
    throw std::logic_error("enumeration_value_unknown");
}

}  // namespace

QString textOf(const EnumTextTable& table, int value) {
    return latin1(entryOf(table, value).text);
}

QString nameOf(const EnumTextTable& table, int value) {
    return latin1(nameText(entryOf(table, value)));
}

QString diagnosticOf(const EnumTextTable& table, int value) {
    return latin1(table.typeName) + QLatin1Char('.') + latin1(nameText(entryOf(table, value)));
}

std::optional<int> parseText(const EnumTextTable& table, QStringView text) {
    for (const EnumTextEntry& entry : table.entries) {
        if (text == latin1(entry.text)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

std::optional<int> parseName(const EnumTextTable& table, QStringView text) {
    for (const EnumTextEntry& entry : table.entries) {
        if (text == latin1(nameText(entry))) {
            return entry.value;
        }
    }
    return std::nullopt;
}

}  // namespace corvel::base::enum_text_detail
