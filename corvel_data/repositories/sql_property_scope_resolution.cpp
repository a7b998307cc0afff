// Scope resolution, the remembered active scope and the shared-building read of
// SqlPropertyScopeRepository.

#include "corvel_data/repositories/sql_property_scope_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/repositories/property_scope_support.h"
#include "corvel_domain/buildings/record_json.h"
#include "corvel_domain/buildings/shared_building_configuration.h"
#include "corvel_domain/core/domain_error.h"

#include <QSet>
#include <QStringList>

namespace corvel::data {

using domain::DomainId;
using domain::ManagementScopeDescriptor;
using domain::ManagementScopeKind;
using domain::ResolvedManagementScope;
using domain::ScopeFailureKind;
using property_scope::need;
using property_scope::reject;
using property_scope::Step;

namespace {

QList<DomainId> resolutionActivePropertyIds(sqlite::Connection& connection,
                                            const DomainId& portfolioId) {
    auto statement = need(connection.query(
        "SELECT id FROM properties WHERE portfolio_id = ? AND archived_at IS NULL ORDER BY id",
        portfolioId.text()));
    QList<DomainId> ids;
    need(statement.forEach([&ids](const sqlite::Statement& row) {
        ids.append(property_scope::storedId(row.columnText(0)));
    }));
    return ids;
}

// "?, ?, ?" for count parameters.
QString resolutionPlaceholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) {
        marks << QStringLiteral("?");
    }
    return marks.join(QStringLiteral(","));
}

// The whole selection stands only when every selected listing is in the portfolio and active.
bool resolutionSelectionActive(sqlite::Connection& connection, const DomainId& portfolioId,
                               const QList<DomainId>& selected) {
    auto statement = need(connection.prepare(
        QStringLiteral("SELECT id, archived_at FROM properties WHERE portfolio_id = ? AND id IN "
                       "(%1)")
            .arg(resolutionPlaceholders(selected.size()))
            .toUtf8()));
    statement.bind(1, QStringView(portfolioId.text()));
    for (qsizetype i = 0; i < selected.size(); ++i) {
        statement.bind(static_cast<int>(i) + 2, QStringView(selected[i].text()));
    }
    qsizetype found = 0;
    bool anyArchived = false;
    need(statement.forEach([&](const sqlite::Statement& row) {
        ++found;
        anyArchived = anyArchived || !row.isNull(1);
    }));
    return found == selected.size() && !anyArchived;
}

// The stored kind, target and selection as a descriptor, or nullopt when they cannot form one.
std::optional<ManagementScopeDescriptor> resolutionDescriptorFromRow(
    const QString& kindName, const QString& targetId, const QByteArray& selectionJson) {
    const auto kind = domain::managementScopeKindFromName(kindName);
    if (!kind) {
        return std::nullopt;
    }
    switch (*kind) {
        case ManagementScopeKind::portfolio:
            return ManagementScopeDescriptor::portfolio();
        case ManagementScopeKind::propertyGroup:
        case ManagementScopeKind::property: {
            if (targetId.isNull()) {
                return std::nullopt;
            }
            const auto target = DomainId::tryParse(targetId);
            if (!target) {
                return std::nullopt;
            }
            return *kind == ManagementScopeKind::property
                       ? ManagementScopeDescriptor::property(*target)
                       : ManagementScopeDescriptor::propertyGroup(*target);
        }
        case ManagementScopeKind::selectedProperties: {
            const auto read = base::readJson(selectionJson);
            const base::JsonArray* list = read ? read->toArray() : nullptr;
            if (list == nullptr || list->isEmpty()) {
                return std::nullopt;
            }
            QList<DomainId> ids;
            for (const base::JsonValue& element : *list) {
                const QString* text = element.toString();
                const auto id = text != nullptr ? DomainId::tryParse(*text) : std::nullopt;
                if (!id) {
                    return std::nullopt;
                }
                ids.append(*id);
            }
            return ManagementScopeDescriptor::selectedProperties(ids);
        }
    }
    return std::nullopt;
}

domain::ScopeFailure resolutionBuildingReadFailed() {
    return domain::ScopeFailure(ScopeFailureKind::persistence,
                                QStringLiteral("building_read_failed"), true);
}

}  // namespace

SqlPropertyScopeRepository::Result<ResolvedManagementScope>
SqlPropertyScopeRepository::resolveScope(const DomainId& portfolioId,
                                         const ManagementScopeDescriptor& descriptor) const {
    return property_scope::runRead<ResolvedManagementScope>([&]() -> Step<ResolvedManagementScope> {
        const auto fallback = [&] {
            return ResolvedManagementScope(resolutionActivePropertyIds(*connection_, portfolioId));
        };
        const std::optional<DomainId>& target = descriptor.targetId();
        switch (descriptor.kind()) {
            case ManagementScopeKind::portfolio:
                return fallback();
            case ManagementScopeKind::propertyGroup: {
                const auto group =
                    target ? property_scope::groupRow(*connection_, portfolioId, *target)
                           : std::nullopt;
                if (!group || group->archivedAt) {
                    return fallback();
                }
                const auto members = propertyIdsForGroups(portfolioId, {*target});
                if (members.isRejected()) {
                    throw domain::StateError(QStringLiteral("scope_query_failed"));
                }
                return ResolvedManagementScope(members.value());
            }
            case ManagementScopeKind::property: {
                const auto property =
                    target ? property_scope::propertyRow(*connection_, portfolioId, *target)
                           : std::nullopt;
                if (!property || property->archivedAt) {
                    return fallback();
                }
                return ResolvedManagementScope({*target});
            }
            case ManagementScopeKind::selectedProperties: {
                const QList<DomainId>& selected = descriptor.selectedPropertyIds();
                if (selected.isEmpty() ||
                    !resolutionSelectionActive(*connection_, portfolioId, selected)) {
                    return fallback();
                }
                return ResolvedManagementScope(selected);
            }
        }
        return fallback();
    });
}

SqlPropertyScopeRepository::Result<QList<DomainId>>
SqlPropertyScopeRepository::propertyIdsForGroups(const DomainId& portfolioId,
                                                 const QList<DomainId>& groupIds) const {
    return property_scope::runRead<QList<DomainId>>([&]() -> Step<QList<DomainId>> {
        QList<DomainId> distinct;
        QSet<DomainId> seen;
        for (const DomainId& id : groupIds) {
            if (!seen.contains(id)) {
                seen.insert(id);
                distinct.append(id);
            }
        }
        if (distinct.isEmpty()) {
            return QList<DomainId>();
        }
        auto statement = need(connection_->prepare(
            QStringLiteral(
                "SELECT DISTINCT m.property_id FROM property_group_memberships m JOIN properties "
                "p ON p.id = m.property_id JOIN property_groups g ON g.id = m.property_group_id "
                "WHERE m.portfolio_id = ? AND m.property_group_id IN (%1) AND m.effective_to IS "
                "NULL AND p.archived_at IS NULL AND g.archived_at IS NULL ORDER BY m.property_id")
                .arg(resolutionPlaceholders(distinct.size()))
                .toUtf8()));
        statement.bind(1, QStringView(portfolioId.text()));
        for (qsizetype i = 0; i < distinct.size(); ++i) {
            statement.bind(static_cast<int>(i) + 2, QStringView(distinct[i].text()));
        }
        QList<DomainId> ids;
        need(statement.forEach([&ids](const sqlite::Statement& row) {
            ids.append(property_scope::storedId(row.columnText(0)));
        }));
        return ids;
    });
}

SqlPropertyScopeRepository::Result<std::optional<domain::ActiveScopePreference>>
SqlPropertyScopeRepository::activeScopePreference(const DomainId& portfolioId) const {
    using Value = std::optional<domain::ActiveScopePreference>;
    return property_scope::runRead<Value>([&]() -> Step<Value> {
        auto statement = need(connection_->query(
            "SELECT scope_kind, target_id, selected_property_ids_json, default_dashboard_id, "
            "updated_at FROM active_scope_preferences WHERE portfolio_id = ?",
            portfolioId.text()));
        if (need(statement.step()) == sqlite::StepResult::Done) {
            return Value();
        }
        const auto descriptor = resolutionDescriptorFromRow(
            statement.columnText(0), statement.columnText(1), statement.columnUtf8(2));
        const std::optional<DomainId> dashboardId =
            statement.isNull(3) ? std::nullopt : DomainId::tryParse(statement.columnText(3));
        const QString updatedAt = statement.columnText(4);
        statement.reset();
        if (!descriptor) {
            return reject(ScopeFailureKind::invalidInput, "active_scope_descriptor_invalid");
        }
        QStringList recent;
        int version = 1;
        auto extension = need(connection_->query(
            "SELECT recent_scope_refs_json, version, updated_at FROM scope_preference_extensions "
            "WHERE portfolio_id = ?",
            portfolioId.text()));
        if (need(extension.step()) == sqlite::StepResult::Row) {
            const auto read = base::readJson(extension.columnUtf8(0));
            if (const base::JsonArray* list = read ? read->toArray() : nullptr) {
                for (const base::JsonValue& element : *list) {
                    if (const QString* text = element.toString()) {
                        recent << *text;
                    }
                }
            }
            version = static_cast<int>(extension.columnInt64(1));
            extension.reset();
        }
        return domain::ActiveScopePreference(*descriptor, dashboardId,
                                             property_scope::storedInstant(updatedAt),
                                             std::move(recent), version);
    });
}

SqlPropertyScopeRepository::Result<std::optional<domain::SharedBuildingConfiguration>>
SqlPropertyScopeRepository::buildingForGroup(const DomainId& portfolioId,
                                             const DomainId& groupId) const {
    using Value = std::optional<domain::SharedBuildingConfiguration>;
    try {
        auto statement = connection_->query(
            "SELECT payload_json FROM shared_building_versions WHERE portfolio_id=? AND "
            "group_id=? ORDER BY version DESC LIMIT 1",
            portfolioId.text(), groupId.text());
        if (!statement) {
            return domain::ScopeRejected<Value>(resolutionBuildingReadFailed());
        }
        auto stepped = statement->step();
        if (!stepped) {
            return domain::ScopeRejected<Value>(resolutionBuildingReadFailed());
        }
        if (*stepped == sqlite::StepResult::Done) {
            return domain::ScopeSuccess<Value>(Value());
        }
        const QByteArray payload = statement->columnUtf8(0);
        statement->reset();
        auto object = domain::record_json::parseObject(payload);
        if (!object) {
            return domain::ScopeRejected<Value>(resolutionBuildingReadFailed());
        }
        auto configuration = domain::SharedBuildingConfiguration::fromJson(*object);
        if (!configuration) {
            return domain::ScopeRejected<Value>(resolutionBuildingReadFailed());
        }
        return domain::ScopeSuccess<Value>(Value(std::move(*configuration)));
    } catch (...) {
        return domain::ScopeRejected<Value>(resolutionBuildingReadFailed());
    }
}

}  // namespace corvel::data
