#include "corvel_domain/buildings/shared_building_configuration.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace corvel::domain {

using namespace record_json;

LocalDate initialPropertyAreaDate() {
    return *LocalDate::parse(u"0001-01-01");
}

SharedBuildingConfiguration::SharedBuildingConfiguration(DomainId buildingId, DomainId groupId,
                                                         DomainId portfolioId, QString currency,
                                                         int version, DomainId operationId,
                                                         Instant recordedAt,
                                                         QList<BuildingLayout> layouts)
    : buildingId_(std::move(buildingId)),
      groupId_(std::move(groupId)),
      portfolioId_(std::move(portfolioId)),
      currency_(std::move(currency)),
      version_(version),
      operationId_(std::move(operationId)),
      recordedAt_(recordedAt),
      layouts_(std::move(layouts)) {}

Read<SharedBuildingConfiguration> SharedBuildingConfiguration::create(
    DomainId buildingId, DomainId groupId, DomainId portfolioId, QString currency, int version,
    DomainId operationId, Instant recordedAt, QList<BuildingLayout> layouts) {
    SharedBuildingConfiguration configuration(
        std::move(buildingId), std::move(groupId), std::move(portfolioId), std::move(currency),
        version, std::move(operationId), recordedAt, std::move(layouts));
    if (!configuration.isValid()) {
        return std::unexpected(DomainError::format(QStringLiteral("building_history_invalid")));
    }
    return configuration;
}

bool SharedBuildingConfiguration::isValid() const {
    static const QRegularExpression currencyPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    if (version_ < 1 || version_ != layouts_.size()) {
        return false;
    }
    if (!currencyPattern.match(currency_).hasMatch()) {
        return false;
    }
    if (layouts_.first().effectiveFrom() != initialPropertyAreaDate()) {
        return false;
    }
    QSet<DomainId> ids;
    for (const BuildingLayout& layout : layouts_) {
        ids.insert(layout.id());
    }
    if (ids.size() != layouts_.size()) {
        return false;
    }
    for (qsizetype i = 0; i < layouts_.size(); ++i) {
        if (layouts_[i].revision() != i + 1) {
            return false;
        }
        if (i > 0 && !layouts_[i].effectiveFrom().isAfter(layouts_[i - 1].effectiveFrom())) {
            return false;
        }
    }
    return true;
}

std::optional<BuildingLayout> SharedBuildingConfiguration::at(const LocalDate& date) const {
    for (auto it = layouts_.crbegin(); it != layouts_.crend(); ++it) {
        if (!it->effectiveFrom().isAfter(date)) {
            return *it;
        }
    }
    return std::nullopt;
}

Read<std::optional<LocalDate>> SharedBuildingConfiguration::endExclusiveFor(
    const BuildingLayout& layout) const {
    for (qsizetype i = 0; i < layouts_.size(); ++i) {
        if (layouts_[i].id() == layout.id() && layouts_[i].revision() == layout.revision()) {
            if (i + 1 < layouts_.size()) {
                return std::optional<LocalDate>(layouts_[i + 1].effectiveFrom());
            }
            return std::optional<LocalDate>();
        }
    }
    return std::unexpected(DomainError::format(QStringLiteral("building_layout_not_in_history")));
}

base::JsonObject SharedBuildingConfiguration::toJson() const {
    base::JsonArray layouts;
    for (const BuildingLayout& layout : layouts_) {
        layouts.append(layout.toJson());
    }
    return base::JsonObject{
        {QStringLiteral("schema_version"), schemaVersion},
        {QStringLiteral("building_id"), buildingId_.text()},
        {QStringLiteral("group_id"), groupId_.text()},
        {QStringLiteral("portfolio_id"), portfolioId_.text()},
        {QStringLiteral("currency"), currency_},
        {QStringLiteral("version"), version_},
        {QStringLiteral("operation_id"), operationId_.text()},
        {QStringLiteral("recorded_at"), recordedAt_.toCanonicalText()},
        {QStringLiteral("layouts"), layouts},
    };
}

QByteArray SharedBuildingConfiguration::toJsonText() const {
    return base::writeCompactJson(toJson());
}

Read<SharedBuildingConfiguration> SharedBuildingConfiguration::fromJson(
    const base::JsonObject& json) {
    if (json.value(QStringLiteral("schema_version")) != base::JsonValue(schemaVersion)) {
        return std::unexpected(DomainError::format(QStringLiteral("building_version_unsupported")));
    }
    CORVEL_READ(buildingId, requireId(json, QStringLiteral("building_id")));
    CORVEL_READ(groupId, requireId(json, QStringLiteral("group_id")));
    CORVEL_READ(portfolioId, requireId(json, QStringLiteral("portfolio_id")));
    CORVEL_READ(currency, requireText(json, QStringLiteral("currency")));
    CORVEL_READ(version, requireInteger(json, QStringLiteral("version")));
    CORVEL_READ(operationId, requireId(json, QStringLiteral("operation_id")));
    CORVEL_READ(recordedAt, requireInstant(json, QStringLiteral("recorded_at")));
    CORVEL_READ(layoutArray, requireArray(json, QStringLiteral("layouts")));
    QList<BuildingLayout> layouts;
    for (const base::JsonValue& entry : *layoutArray) {
        if (entry.toObject() == nullptr) {
            return std::unexpected(typeError());
        }
        CORVEL_READ(layout, BuildingLayout::fromJson(*entry.toObject()));
        layouts.append(std::move(layout));
    }
    if (version < 1 || version > std::numeric_limits<int>::max()) {
        return std::unexpected(DomainError::format(QStringLiteral("building_history_invalid")));
    }
    return create(std::move(buildingId), std::move(groupId), std::move(portfolioId),
                  std::move(currency), static_cast<int>(version), std::move(operationId),
                  recordedAt, std::move(layouts));
}

}  // namespace corvel::domain
