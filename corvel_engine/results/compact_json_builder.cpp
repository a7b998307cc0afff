#include "corvel_engine/results/compact_json_builder.h"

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

void CompactJsonBuilder::string(const QString& text) {
    beforeValue();
    // Ids, codes and dates are printable ASCII without quotes or backslashes;
    // anything else goes through the general writer's escaping.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit > 0x7e || unit == u'"' || unit == u'\\') {
            out_.append(base::writeCompactJson(base::JsonValue(text)));
            return;
        }
    }
    out_.append('"');
    out_.append(text.toLatin1());
    out_.append('"');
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
    out_.append(QByteArray::number(static_cast<qlonglong>(value)));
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
    string(QString::number(amount.minorUnits()));
    key("currency_code");
    string(amount.currencyCode().text());
    endObject();
}

void CompactJsonBuilder::calculationVersion(const CalculationVersion& version) {
    // One result carries one version in every trace: keep its text.
    thread_local std::optional<CalculationVersion> lastVersion;
    thread_local QByteArray lastText;
    if (!lastVersion || *lastVersion != version) {
        lastVersion = version;
        lastText = base::writeCompactJson(version.toJson());
    }
    beforeValue();
    out_.append(lastText);
}

void CompactJsonBuilder::value(const base::JsonValue& value) {
    beforeValue();
    out_.append(base::writeCompactJson(value));
}

}  // namespace corvel::engine
