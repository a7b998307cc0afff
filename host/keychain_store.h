#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>

namespace brimwell::host {

// The statuses callers tell apart; every other outcome of the store is `other`.
enum class KeychainStatus { success, notFound, duplicate, other };

// One item: a generic secret addressed by service and account.
struct KeychainItem {
    QString service;
    QString account;
};

struct KeychainRead {
    KeychainStatus status;
    QByteArray value;  // only with success
};

// How an item is kept: items of the host are for this device only and never
// synchronised.
struct KeychainItemAttributes {
    bool thisDeviceOnly = true;
    bool synchronizable = false;
    QString account;
};

// The keychain as the trust and support channels use it. Implementations may
// be called from several threads at once; no call may show a prompt of its
// own making, and none falls back to storage weaker than the store's own.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    virtual KeychainRead read(const KeychainItem& item) = 0;
    // Creates the item; `duplicate` when it exists already.
    virtual KeychainStatus add(const KeychainItem& item, QByteArrayView value) = 0;
    // Replaces an existing item's value; `notFound` when there is none.
    virtual KeychainStatus update(const KeychainItem& item, QByteArrayView value) = 0;
    virtual KeychainStatus remove(const KeychainItem& item) = 0;
    virtual std::expected<KeychainItemAttributes, KeychainStatus> attributes(
        const KeychainItem& item) = 0;
};

}  // namespace brimwell::host
