#pragma once

// The repository's record of one validated vault document, shared by the
// source files of the repository.
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "brimwell_desktop/trust/trust_snapshot.h"

#include <QString>

#include <memory>

namespace brimwell::desktop::trust {

// What a full validation of one document established, kept for as long as the
// stored bytes stay the same. It holds no key material.
struct TrustRepository::Validated {
    QString digest;
    std::shared_ptr<const VerifiedMembership> membership;
    TrustSnapshot snapshot;
    bool reset = false;
    bool sampleMode = false;
};

}  // namespace brimwell::desktop::trust
