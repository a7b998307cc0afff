#pragma once

#include <QString>

namespace corvel::workflows {

// The operations handed to a resolution are inconsistent: `operationId` names the operation at
// fault (empty when no single one is to blame) and `code` says what is wrong.
struct ConflictIntegrity {
    QString operationId;
    QString code;

    friend bool operator==(const ConflictIntegrity&, const ConflictIntegrity&) = default;
};

}  // namespace corvel::workflows
