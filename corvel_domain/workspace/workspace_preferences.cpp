#include "corvel_domain/workspace/workspace_preferences.h"

#include "corvel_base/json/json.h"
#include "corvel_domain/workspace/workspace_catalog.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace corvel::domain {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

QList<QString> withoutRepeats(const QList<QString>& ids) {
    QList<QString> out;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

bool isPreferenceId(const JsonValue& value) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z][a-zA-Z0-9_.-]{0,95}")));
    const QString* text = value.toString();
    return text != nullptr && pattern.match(*text).hasMatch();
}

}  // namespace

WorkspacePreferences::WorkspacePreferences(const QList<QString>& order, const QSet<QString>& hidden,
                                           int version)
    : version_(version), order_(withoutRepeats(order)), hidden_(hidden) {}

WorkspacePreferences WorkspacePreferences::defaults() {
    return WorkspacePreferences(WorkspaceCatalog::ids(), {}, 1);
}

std::expected<WorkspacePreferences, DomainError> WorkspacePreferences::decode(
    const std::optional<QByteArray>& text) {
    if (!text.has_value()) {
        return defaults();
    }
    const auto parsed = base::readJson(*text);
    if (!parsed) {
        return std::unexpected(DomainError::format(parsed.error().message));
    }
    const auto shape = [] {
        return std::unexpected(DomainError::format(QStringLiteral("workspace_preferences_shape")));
    };
    const JsonObject* object = parsed->toObject();
    if (object == nullptr) {
        return shape();
    }
    const std::optional<std::int64_t> version =
        object->value(QStringLiteral("version")).toInteger();
    const JsonValue orderValue = object->value(QStringLiteral("order"));
    const JsonValue hiddenValue = object->value(QStringLiteral("hidden"));
    const JsonArray* order = orderValue.toArray();
    const JsonArray* hidden = hiddenValue.toArray();
    // The version is kept as an int, so a larger stored number cannot be represented.
    if (!version.has_value() || *version < 1 || *version > std::numeric_limits<int>::max() ||
        order == nullptr || hidden == nullptr || order->size() > kMaxIds ||
        hidden->size() > kMaxIds) {
        return shape();
    }
    if (!std::all_of(order->begin(), order->end(), isPreferenceId) ||
        !std::all_of(hidden->begin(), hidden->end(), isPreferenceId)) {
        return std::unexpected(DomainError::format(QStringLiteral("workspace_preferences_ids")));
    }
    QList<QString> stored;
    for (const JsonValue& id : *order) {
        stored.append(*id.toString());
    }
    QList<QString> fullOrder = withoutRepeats(stored);
    const QSet<QString> storedSet(stored.begin(), stored.end());
    for (const QString& id : WorkspaceCatalog::ids()) {
        if (!storedSet.contains(id)) {
            fullOrder.append(id);
        }
    }
    if (fullOrder.size() > kMaxIds) {
        return std::unexpected(
            DomainError::format(QStringLiteral("workspace_preferences_capacity")));
    }
    QSet<QString> hiddenIds;
    for (const JsonValue& id : *hidden) {
        if (storedSet.contains(*id.toString())) {
            hiddenIds.insert(*id.toString());
        }
    }
    return WorkspacePreferences(fullOrder, hiddenIds, static_cast<int>(*version));
}

QByteArray WorkspacePreferences::encode() const {
    QList<QString> hiddenSorted(hidden_.begin(), hidden_.end());
    std::sort(hiddenSorted.begin(), hiddenSorted.end());
    JsonArray orderArray;
    for (const QString& id : order_) {
        orderArray.append(JsonValue(id));
    }
    JsonArray hiddenArray;
    for (const QString& id : hiddenSorted) {
        hiddenArray.append(JsonValue(id));
    }
    JsonObject object;
    object.insert(QStringLiteral("version"), JsonValue(version_));
    object.insert(QStringLiteral("order"), JsonValue(orderArray));
    object.insert(QStringLiteral("hidden"), JsonValue(hiddenArray));
    return base::writeCompactJson(JsonValue(object));
}

}  // namespace corvel::domain
