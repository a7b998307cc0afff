#include "brimwell_desktop/trust/protected_group_storage.h"

namespace brimwell::desktop::trust {

using corvel::workflows::GroupStorageFailure;

ProtectedGroupStorage::ProtectedGroupStorage(std::shared_ptr<NativeSecureTrustStore> store)
    : store_(std::move(store)) {}

std::expected<std::optional<QByteArray>, GroupStorageFailure> ProtectedGroupStorage::read() {
    auto stored = store_->read();
    if (!stored) {
        return std::unexpected(GroupStorageFailure{stored.error().code});
    }
    if (!*stored) {
        return std::optional<QByteArray>();
    }
    return std::optional<QByteArray>((*stored)->copyBytes());
}

std::expected<bool, GroupStorageFailure> ProtectedGroupStorage::compareExchange(
    const std::optional<QByteArray>& expected, const QByteArray& replacement) {
    auto swapped = store_->compareExchange(
        expected ? std::optional<QByteArrayView>(*expected) : std::nullopt, replacement);
    if (!swapped) {
        return std::unexpected(GroupStorageFailure{swapped.error().code});
    }
    return *swapped;
}

}  // namespace brimwell::desktop::trust
