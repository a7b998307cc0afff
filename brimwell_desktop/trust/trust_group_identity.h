#pragma once

#include "corvel_workflows/sync_group/group_identity.h"

#include <memory>

namespace corvel::data {
class SyncProofSigner;
}

namespace brimwell::desktop::trust {

class TrustRepository;

// The trust group as the peer group, the peer directory and the sync authority
// see it, over the trust repository: they never touch a key or the vault. Every
// call takes a fresh snapshot.
class TrustGroupIdentity final : public corvel::workflows::GroupIdentity {
public:
    // The signer signs as the repository's identity.
    TrustGroupIdentity(std::shared_ptr<TrustRepository> repository,
                       std::shared_ptr<corvel::data::SyncProofSigner> signer);

    // This desktop, the membership's environment and every record of the stored
    // chain, oldest first. "group_not_admitted" unless this desktop is an active
    // member; failures of the snapshot pass through.
    std::expected<corvel::workflows::GroupRoster, corvel::workflows::GroupFailure> roster()
        override;
    // Whether a member of the membership (any state) signed the message under
    // the purpose, the message naming it as "issuer" in this group's environment
    // and channel. Whether that member may speak is the caller's rule.
    std::expected<bool, corvel::workflows::GroupFailure> verify(
        const QString& issuer, const QString& purpose, const corvel::base::JsonObject& message,
        const QString& signature) override;
    // This desktop's sync proof under the purpose, with every rule of its signer.
    std::expected<QString, corvel::workflows::GroupFailure> sign(
        const QString& purpose, const corvel::base::JsonObject& message) override;

private:
    std::shared_ptr<TrustRepository> repository_;
    std::shared_ptr<corvel::data::SyncProofSigner> signer_;
};

}  // namespace brimwell::desktop::trust
