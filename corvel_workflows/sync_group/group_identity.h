#pragma once

#include "corvel_base/json/json.h"
#include "corvel_workflows/sync_group/group_roster.h"

#include <QString>

#include <expected>

namespace corvel::workflows {

// Why the trust group could not answer: the snake_case code of the trust or sync
// layer ("group_not_admitted", "reset_pending", "purpose_not_allowed", ...).
struct GroupFailure {
    QString code;

    friend bool operator==(const GroupFailure&, const GroupFailure&) = default;
};

// What the consensus code of the peer group needs of the trust state, without
// ever seeing a key: the roster, checks of members' signatures and this device's
// own signature. Every call reads the trust state afresh.
class GroupIdentity {
public:
    virtual ~GroupIdentity() = default;

    // Fails when this device is not an active member ("group_not_admitted").
    virtual std::expected<GroupRoster, GroupFailure> roster() = 0;
    // True when the issuer is a member (any state), the message names it as
    // "issuer" with the group's environment and channel, and the signature under
    // the purpose verifies with its key. Only an unreadable trust state fails.
    virtual std::expected<bool, GroupFailure> verify(const QString& issuer, const QString& purpose,
                                                     const base::JsonObject& message,
                                                     const QString& signature) = 0;
    // This device's signature under a consensus purpose.
    virtual std::expected<QString, GroupFailure> sign(const QString& purpose,
                                                      const base::JsonObject& message) = 0;
};

}  // namespace corvel::workflows
