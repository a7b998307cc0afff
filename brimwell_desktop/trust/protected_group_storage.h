#pragma once

#include "brimwell_desktop/trust/native_secure_trust_store.h"
#include "corvel_workflows/sync_group/group_storage.h"

#include <memory>

namespace brimwell::desktop::trust {

// The peer group's and the peer directory's storage: one mesh or group vault
// of the keychain, offered unchanged; a failure carries the store's code.
class ProtectedGroupStorage final : public corvel::workflows::GroupStorage {
public:
    explicit ProtectedGroupStorage(std::shared_ptr<NativeSecureTrustStore> store);

    std::expected<std::optional<QByteArray>, corvel::workflows::GroupStorageFailure> read()
        override;
    std::expected<bool, corvel::workflows::GroupStorageFailure> compareExchange(
        const std::optional<QByteArray>& expected, const QByteArray& replacement) override;

private:
    std::shared_ptr<NativeSecureTrustStore> store_;
};

}  // namespace brimwell::desktop::trust
