#pragma once

#include "corvel_data/sync_store/trust_sync_authority.h"

#include <memory>

namespace brimwell::desktop::trust {

class TrustRepository;

// The trust repository's sync proofs as the sync layers ask for them: a refusal
// of the repository is thrown as sync::SyncFailure with its code, a message that
// fails its wire checks as sync::ProtocolFormatError.
class RepositorySyncProofSigner final : public corvel::data::SyncProofSigner {
public:
    explicit RepositorySyncProofSigner(std::shared_ptr<TrustRepository> repository);

    QString signSyncProof(const QString& purpose, const corvel::sync::CanonicalMap& value) override;

private:
    std::shared_ptr<TrustRepository> repository_;
};

}  // namespace brimwell::desktop::trust
