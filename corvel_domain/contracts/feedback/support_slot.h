#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <expected>
#include <mutex>
#include <optional>

namespace corvel::domain {

// One private text slot of the host's support storage. Failures of the slot itself (the host
// channel, the size limit) come back as its own errors.
class SupportSlot {
public:
    virtual ~SupportSlot() = default;
    // nullopt when the slot is empty.
    virtual std::expected<std::optional<QString>, DomainError> read() = 0;
    // Stores next only when the slot still holds expected; true when it did.
    virtual std::expected<bool, DomainError> compareAndSet(const std::optional<QString>& expected,
                                                           const QString& next) = 0;
};

// A slot held in memory, for headless runs and tests.
class InMemorySupportSlot final : public SupportSlot {
public:
    std::expected<std::optional<QString>, DomainError> read() override {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    std::expected<bool, DomainError> compareAndSet(const std::optional<QString>& expected,
                                                   const QString& next) override {
        const std::lock_guard lock(mutex_);
        if (value_ != expected) {
            return false;
        }
        value_ = next;
        return true;
    }

private:
    std::mutex mutex_;
    std::optional<QString> value_;
};

}  // namespace corvel::domain
