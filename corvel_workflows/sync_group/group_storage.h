#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::workflows {

// Why the group storage could not answer: the snake_case code of the storage
// below it ("store_busy", "trust_generation_retired", ...).
struct GroupStorageFailure {
    QString code;

    friend bool operator==(const GroupStorageFailure&, const GroupStorageFailure&) = default;
};

// Where the peer group keeps its shared record: one byte value changed only by
// compare-and-exchange.
class GroupStorage {
public:
    virtual ~GroupStorage() = default;

    // The stored bytes, or nullopt when nothing is stored.
    virtual std::expected<std::optional<QByteArray>, GroupStorageFailure> read() = 0;
    // True when the stored value equalled `expected` (nullopt: nothing stored)
    // and was replaced; false, changing nothing, when it differed.
    virtual std::expected<bool, GroupStorageFailure> compareExchange(
        const std::optional<QByteArray>& expected, const QByteArray& replacement) = 0;
};

}  // namespace corvel::workflows
