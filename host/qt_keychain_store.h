#pragma once

#include "host/keychain_store.h"

#include <memory>

namespace brimwell::host {

// The user's keychain: QtKeychain on the Secret Service. There is no weaker
// fallback: when the service is missing or locked, every call fails with
// `other` and nothing is written anywhere else. QtKeychain jobs need an event
// loop, so they run on a thread of this store's own; callers on other threads
// wait for them.
class QtKeychainStore : public KeychainStore {
public:
    QtKeychainStore();
    ~QtKeychainStore() override;

    KeychainRead read(const KeychainItem& item) override;
    // The Secret Service has no create-only write: add and update read first,
    // which the callers' lock files make safe.
    KeychainStatus add(const KeychainItem& item, QByteArrayView value) override;
    KeychainStatus update(const KeychainItem& item, QByteArrayView value) override;
    KeychainStatus remove(const KeychainItem& item) override;
    // Secret Service items are local to this machine and never synchronised;
    // the service keeps no other attributes to report.
    std::expected<KeychainItemAttributes, KeychainStatus> attributes(
        const KeychainItem& item) override;

private:
    KeychainStatus write(const KeychainItem& item, QByteArrayView value);

    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace brimwell::host
