#include "brimwell_desktop/platform/standard_value.h"

#include <algorithm>

namespace brimwell::desktop::platform {

StandardValue::StandardValue(StandardList list)
    : data_(std::make_shared<const StandardList>(std::move(list))) {}

StandardValue::StandardValue(StandardMap map)
    : data_(std::make_shared<const StandardMap>(std::move(map))) {}

std::optional<bool> StandardValue::toBool() const {
    if (const auto* b = std::get_if<bool>(&data_)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<std::int64_t> StandardValue::toInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&data_)) {
        return *i;
    }
    return std::nullopt;
}

std::optional<double> StandardValue::toReal() const {
    if (const auto* d = std::get_if<double>(&data_)) {
        return *d;
    }
    return std::nullopt;
}

const QString* StandardValue::toString() const {
    return std::get_if<QString>(&data_);
}

const QByteArray* StandardValue::toBytes() const {
    if (const auto* b = std::get_if<Bytes>(&data_)) {
        return &b->bytes;
    }
    return nullptr;
}

const StandardList* StandardValue::toList() const {
    if (const auto* l = std::get_if<std::shared_ptr<const StandardList>>(&data_)) {
        return l->get();
    }
    return nullptr;
}

const StandardMap* StandardValue::toMap() const {
    if (const auto* m = std::get_if<std::shared_ptr<const StandardMap>>(&data_)) {
        return m->get();
    }
    return nullptr;
}

bool operator==(const StandardValue& a, const StandardValue& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
        case StandardValue::Type::Null:
            return true;
        case StandardValue::Type::Bool:
            return *a.toBool() == *b.toBool();
        case StandardValue::Type::Integer:
            return *a.toInteger() == *b.toInteger();
        case StandardValue::Type::Real:
            return *a.toReal() == *b.toReal();
        case StandardValue::Type::String:
            return *a.toString() == *b.toString();
        case StandardValue::Type::Bytes:
            return *a.toBytes() == *b.toBytes();
        case StandardValue::Type::List:
            return *a.toList() == *b.toList();
        case StandardValue::Type::Map:
            return *a.toMap() == *b.toMap();
    }
    return false;
}

StandardMap::StandardMap(std::initializer_list<std::pair<QString, StandardValue>> members) {
    for (const auto& [key, value] : members) {
        insert(key, value);
    }
}

void StandardMap::insert(const StandardValue& key, StandardValue value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.append({key, std::move(value)});
}

bool StandardMap::remove(const StandardValue& key) {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) {
            entries_.removeAt(i);
            return true;
        }
    }
    return false;
}

const StandardValue* StandardMap::findKey(const StandardValue& key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

const StandardValue* StandardMap::find(QStringView key) const {
    for (const auto& entry : entries_) {
        const QString* text = entry.first.toString();
        if (text != nullptr && *text == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool StandardMap::hasOnlyStringKeys() const {
    return std::all_of(entries_.begin(), entries_.end(),
                       [](const Entry& entry) { return entry.first.isString(); });
}

bool StandardMap::hasExactlyKeys(std::initializer_list<QStringView> keys) const {
    // Keys are unique, so equal counts and every wanted key present mean equal sets.
    if (!hasOnlyStringKeys() || entries_.size() != static_cast<qsizetype>(keys.size())) {
        return false;
    }
    return std::all_of(keys.begin(), keys.end(), [this](QStringView key) { return contains(key); });
}

bool StandardMap::hasExactlyKeys(const QStringList& keys) const {
    if (!hasOnlyStringKeys() || entries_.size() != keys.size()) {
        return false;
    }
    return std::all_of(keys.begin(), keys.end(),
                       [this](const QString& key) { return contains(key); });
}

bool operator==(const StandardMap& a, const StandardMap& b) {
    if (a.size() != b.size()) {
        return false;
    }
    return std::all_of(a.entries_.begin(), a.entries_.end(), [&b](const StandardMap::Entry& entry) {
        const StandardValue* other = b.findKey(entry.first);
        return other != nullptr && *other == entry.second;
    });
}

qsizetype utf8Length(const QString& text) {
    return text.toUtf8().size();
}

}  // namespace brimwell::desktop::platform
