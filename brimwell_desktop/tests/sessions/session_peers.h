#pragma once

// Two devices of one trust group, each with a real trust repository: this
// desktop (the group's "desktop") and a scripted peer with its own Ed25519 key
// (the group's "peer"), both admitted by the owner's membership chain.
#include "brimwell_desktop/tests/sessions/sync_trust_group.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"

#include <memory>

namespace brimwell::desktop::sessions::testing {

struct SessionPeers {
    SyncTrustGroup group;
    std::shared_ptr<trust::testing::MemoryTrustStore> peerStore =
        std::make_shared<trust::testing::MemoryTrustStore>();
    std::shared_ptr<trust::TrustRepository> peerRepository =
        std::make_shared<trust::TrustRepository>(peerStore);

    explicit SessionPeers(int desktopEpochs = 1, int peerEpochs = 1) {
        group.enroll(desktopEpochs);
        enrollPeer(peerEpochs);
    }
    void enrollPeer(int epochs) {
        peerStore->bytes = trust::testing::canonical(trust::testing::vaultDocument(
            group.peer, group.peerOrigin, group.environment, &group.owner, group.chain(epochs)));
    }
    std::shared_ptr<trust::TrustRepository> desktopRepository() const { return group.repository; }
    trust::TrustSnapshot desktopSnapshot() const { return group.repository->snapshot().value(); }
    trust::TrustSnapshot peerSnapshot() const { return peerRepository->snapshot().value(); }
};

}  // namespace brimwell::desktop::sessions::testing
