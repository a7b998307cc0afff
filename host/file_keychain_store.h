#pragma once

#include "host/keychain_store.h"

#include <QString>

namespace brimwell::host {

// A keychain kept as files in one private directory, for tests and tools that
// must not touch the user's keychain: one file per item, written atomically,
// created without replacing, readable by the owner only. Several processes
// may share one directory.
class FileKeychainStore : public KeychainStore {
public:
    explicit FileKeychainStore(QString directory);

    KeychainRead read(const KeychainItem& item) override;
    KeychainStatus add(const KeychainItem& item, QByteArrayView value) override;
    KeychainStatus update(const KeychainItem& item, QByteArrayView value) override;
    KeychainStatus remove(const KeychainItem& item) override;
    std::expected<KeychainItemAttributes, KeychainStatus> attributes(
        const KeychainItem& item) override;

    // Writes an item as another program might have left it, replacing any
    // item there: any value, any attributes.
    bool seed(const KeychainItem& item, QByteArrayView value,
              const KeychainItemAttributes& attributes);

private:
    QString serviceDirectory(const KeychainItem& item) const;
    QString itemPath(const KeychainItem& item) const;
    bool ensureServiceDirectory(const KeychainItem& item) const;

    QString directory_;
};

}  // namespace brimwell::host
