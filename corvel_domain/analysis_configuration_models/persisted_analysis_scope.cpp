#include "corvel_domain/analysis_configuration_models/persisted_analysis_scope.h"

namespace corvel::domain {

bool isAnalysisScopeKind(ManagementScopeKind kind) {
    return kind == ManagementScopeKind::portfolio || kind == ManagementScopeKind::propertyGroup ||
           kind == ManagementScopeKind::property;
}

std::expected<ManagementScopeDescriptor, DomainError> analysisScopeFromPersisted(
    QStringView kindName, const std::optional<QString>& targetId) {
    const auto unsupported = [] {
        return std::unexpected(DomainError::format(QStringLiteral("unsupported_persisted_scope")));
    };
    const auto kind = managementScopeKindFromName(kindName);
    if (!kind || !isAnalysisScopeKind(*kind)) {
        return unsupported();
    }
    if (*kind == ManagementScopeKind::portfolio) {
        if (targetId) {
            return unsupported();
        }
        return ManagementScopeDescriptor::portfolio();
    }
    if (!targetId) {
        return unsupported();
    }
    const auto id = DomainId::parse(*targetId);
    if (!id) {
        return std::unexpected(id.error());
    }
    return *kind == ManagementScopeKind::property ? ManagementScopeDescriptor::property(*id)
                                                  : ManagementScopeDescriptor::propertyGroup(*id);
}

}  // namespace corvel::domain
