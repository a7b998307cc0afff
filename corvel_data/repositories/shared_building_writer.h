#pragma once

#include "corvel_domain/buildings/shared_building_configuration.h"
#include "corvel_domain/contracts/persistence/scope_result.h"

namespace corvel::data {

// Stores the next version of a group's shared building. The stored configuration and the group
// must still be at the versions the command names, otherwise the save is refused; a write
// joins the transaction open on the connection as a savepoint. Never throws: every refusal
// comes back as a ScopeRejected.
class SharedBuildingWriter {
public:
    virtual ~SharedBuildingWriter() = default;

    virtual domain::ScopeResult<domain::SharedBuildingConfiguration> saveBuilding(
        const domain::SaveSharedBuildingCommand& command) = 0;
};

}  // namespace corvel::data
