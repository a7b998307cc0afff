#include "brimwell_desktop/trust/repository_sync_proof_signer.h"

#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <stdexcept>
#include <utility>
#include <variant>

namespace brimwell::desktop::trust {

RepositorySyncProofSigner::RepositorySyncProofSigner(std::shared_ptr<TrustRepository> repository)
    : repository_(std::move(repository)) {
    if (!repository_) {
        throw std::invalid_argument("a sync proof signer needs the trust repository");
    }
}

QString RepositorySyncProofSigner::signSyncProof(const QString& purpose,
                                                 const corvel::sync::CanonicalMap& value) {
    auto signature = repository_->signSyncProof(purpose, value);
    if (!signature) {
        if (const auto* format =
                std::get_if<corvel::sync::ProtocolFormatError>(&signature.error())) {
            throw *format;
        }
        throw corvel::sync::SyncFailure{failureCode(signature.error())};
    }
    return std::move(*signature);
}

}  // namespace brimwell::desktop::trust
