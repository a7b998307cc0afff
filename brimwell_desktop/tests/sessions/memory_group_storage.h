#pragma once

// A group storage held in memory with the keychain's compare-and-exchange
// rule; `loseExchanges` makes that many exchanges find other bytes stored, as
// when another writer got there first.
#include "corvel_workflows/sync_group/group_storage.h"

#include <optional>

namespace brimwell::desktop::sessions::testing {

class MemoryGroupStorage final : public corvel::workflows::GroupStorage {
public:
    std::expected<std::optional<QByteArray>, corvel::workflows::GroupStorageFailure> read()
        override {
        ++reads;
        return bytes;
    }
    std::expected<bool, corvel::workflows::GroupStorageFailure> compareExchange(
        const std::optional<QByteArray>& expected, const QByteArray& replacement) override {
        if (loseExchanges > 0) {
            --loseExchanges;
            return false;
        }
        if (expected != bytes) {
            return false;
        }
        bytes = replacement;
        ++writes;
        return true;
    }

    std::optional<QByteArray> bytes;
    int reads = 0;
    int writes = 0;
    int loseExchanges = 0;
};

}  // namespace brimwell::desktop::sessions::testing
