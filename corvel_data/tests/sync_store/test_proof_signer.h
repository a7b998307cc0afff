#pragma once

#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvel::data::testing {

// A device's signer over the test group: real Ed25519 signatures with the member's key, refused
// the way the trust layer refuses them: another purpose ("purpose_not_allowed"), a member that is
// no longer active ("enrollment_required"), or an operation of another origin, membership or
// scope ("wrong_authority").
class TestProofSigner final : public SyncProofSigner {
public:
    explicit TestProofSigner(std::shared_ptr<TestTrustAuthority> trust, int member = 0)
        : trust_(std::move(trust)), member_(member) {}

    // Runs before each signature with the operation to sign, outside the store's chain.
    void setBeforeSigning(std::function<void(const sync::CanonicalMap&)> hook) {
        std::lock_guard lock(mutex_);
        before_ = std::move(hook);
    }

    // Every later signature is refused with the code, as the trust layer refuses one.
    void setRefusal(std::optional<QString> code) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(code);
    }

    // The "seq" of every operation signed so far, in signing order.
    QStringList signedSequences() const {
        std::lock_guard lock(mutex_);
        return sequences_;
    }

    QString signSyncProof(const QString& purpose, const sync::CanonicalMap& value) override {
        std::function<void(const sync::CanonicalMap&)> before;
        {
            std::lock_guard lock(mutex_);
            before = before_;
        }
        if (before) {
            before(value);
        }
        {
            std::lock_guard lock(mutex_);
            if (refusal_) {
                failSync(*refusal_);
            }
        }
        requireSync(purpose == QStringLiteral("operation"), "purpose_not_allowed");
        const TrustMembership current = trust_->membership();
        const DeviceKey key = DeviceKey::fromSeed(static_cast<char>('A' + member_));
        const TrustMember* self = current.byDevice(key.device());
        requireSync(self != nullptr && !self->revoked, "enrollment_required");
        const auto text = [&](const char* name) {
            const sync::CanonicalValue member = value.value(QString::fromLatin1(name));
            const QString* found = member.toString();
            return found != nullptr ? *found : QString();
        };
        requireSync(text("origin") == self->origin && text("membership") == current.digest &&
                        text("environment") == current.environment &&
                        text("channel") == QStringLiteral("production"),
                    "wrong_authority");
        {
            std::lock_guard lock(mutex_);
            sequences_.append(text("seq"));
        }
        return key.sign(u"operation", value);
    }

private:
    std::shared_ptr<TestTrustAuthority> trust_;
    int member_;
    mutable std::mutex mutex_;
    std::function<void(const sync::CanonicalMap&)> before_;
    std::optional<QString> refusal_;
    QStringList sequences_;
};

}  // namespace corvel::data::testing
