#include "corvel_engine/results/compact_json_builder.h"

#include <charconv>
#include <stdexcept>

namespace corvel::engine {

void CompactJsonBuilder::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty()) {
        if (hasMembers_.back()) {
            out_.append(',');
        }
        hasMembers_.back() = true;
    }
}

void CompactJsonBuilder::beginObject() {
    beforeValue();
    out_.append('{');
    hasMembers_.push_back(false);
}

void CompactJsonBuilder::resumeObject(bool hasMembers) {
    hasMembers_.push_back(hasMembers);
}

void CompactJsonBuilder::endObject() {
    hasMembers_.pop_back();
    out_.append('}');
}

void CompactJsonBuilder::beginArray() {
    beforeValue();
    out_.append('[');
    hasMembers_.push_back(false);
}

void CompactJsonBuilder::endArray() {
    hasMembers_.pop_back();
    out_.append(']');
}

void CompactJsonBuilder::key(const char* asciiKey) {
    beforeValue();
    out_.append('"');
    out_.append(asciiKey);
    out_.append("\":");
    afterKey_ = true;
}

void CompactJsonBuilder::members(QByteArrayView compactMembers) {
    if (compactMembers.isEmpty()) {
        return;
    }
    beforeValue();
    out_.append(compactMembers);
}

QByteArray& CompactJsonBuilder::openMembers() {
    beforeValue();
    return out_;
}

void CompactJsonBuilder::string(const QString& text) {
    beforeValue();
    // Ids, codes and dates are printable ASCII without quotes or backslashes and
    // are copied byte for byte; anything else goes through the general writer.
    const qsizetype start = out_.size();
    out_.resize(start + text.size() + 2);
    char* p = out_.data() + start;
    *p++ = '"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit > 0x7e || unit == u'"' || unit == u'\\') {
            out_.resize(start);
            out_.append(base::writeCompactJson(base::JsonValue(text)));
            return;
        }
        *p++ = static_cast<char>(unit);
    }
    *p = '"';
}

void CompactJsonBuilder::asciiString(std::string_view text) {
    beforeValue();
    const qsizetype start = out_.size();
    out_.resize(start + static_cast<qsizetype>(text.size()) + 2);
    char* p = out_.data() + start;
    *p++ = '"';
    p = std::copy(text.begin(), text.end(), p);
    *p = '"';
}

std::string_view CompactJsonBuilder::enumTextOf(const base::EnumTextTable& table, int value) {
    // Tables list their values in declaration order, so the value is its index.
    const auto index = static_cast<std::size_t>(value);
    if (index < table.entries.size() && table.entries[index].value == value) {
        return table.entries[index].text;
    }
    for (const base::EnumTextEntry& entry : table.entries) {
        if (entry.value == value) {
            return entry.text;
        }
    }
    throw std::logic_error("enumeration value without a text");
}

void CompactJsonBuilder::integerString(std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    asciiString(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void CompactJsonBuilder::date(const LocalDate& date) {
    beforeValue();
    char text[12] = {'"'};
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(1, date.year(), 4);
    text[5] = '-';
    put(6, date.month(), 2);
    text[8] = '-';
    put(9, date.day(), 2);
    text[11] = '"';
    out_.append(text, 12);
}

void CompactJsonBuilder::optionalString(const std::optional<QString>& text) {
    if (text) {
        string(*text);
    } else {
        null();
    }
}

void CompactJsonBuilder::null() {
    beforeValue();
    out_.append("null");
}

void CompactJsonBuilder::boolean(bool value) {
    beforeValue();
    out_.append(value ? "true" : "false");
}

void CompactJsonBuilder::integer(std::int64_t value) {
    beforeValue();
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.append(text, end - text);
}

void CompactJsonBuilder::stringList(const QList<QString>& texts) {
    beginArray();
    for (const QString& text : texts) {
        string(text);
    }
    endArray();
}

void CompactJsonBuilder::money(const Money& amount) {
    beginObject();
    key("minor_units");
    integerString(amount.minorUnits());
    key("currency_code");
    string(amount.currencyCode().text());
    endObject();
}

const QByteArray& CompactJsonBuilder::calculationVersionText(const CalculationVersion& version) {
    // One result carries one version in every trace: keep its text.
    thread_local std::optional<CalculationVersion> lastVersion;
    thread_local QByteArray lastText;
    if (!lastVersion || *lastVersion != version) {
        lastVersion = version;
        lastText = base::writeCompactJson(version.toJson());
    }
    return lastText;
}

void CompactJsonBuilder::calculationVersion(const CalculationVersion& version) {
    beforeValue();
    out_.append(calculationVersionText(version));
}

void CompactJsonBuilder::value(const base::JsonValue& value) {
    beforeValue();
    out_.append(base::writeCompactJson(value));
}

}  // namespace corvel::engine
