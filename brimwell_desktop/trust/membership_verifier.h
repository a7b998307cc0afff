#pragma once

#include "brimwell_desktop/trust/trust_failure.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace brimwell::desktop::trust {

class DeviceCrypto;

// Most bytes of all elements of one membership chain together.
inline constexpr qsizetype kMembershipChainMaxBytes = 1'048'576;

// Deep copies of the elements of a chain of at least one element, none empty and
// at most kMembershipChainMaxBytes in all; else "membership_capacity".
TrustResult<QList<QByteArray>> freezeMembershipChain(const QList<QByteArray>& chain);

// A membership chain that passed every check, and its last record. Never changed
// after construction, so it may be shared freely.
class VerifiedMembership {
public:
    // The "record" of the last element.
    const corvel::sync::CanonicalMap& record() const { return record_; }
    // The content digest of purpose "membership" over record().
    const QString& digest() const { return digest_; }
    // The member object of the device id, or nullptr.
    const corvel::sync::CanonicalMap* member(const QString& device) const;
    // The member objects in record order.
    const QList<corvel::sync::CanonicalMap>& members() const { return members_; }
    QString environment() const;
    QString owner() const;
    // Every element, in order (canonical bytes of a signed membership each).
    QList<QByteArray> chain() const { return chain_; }

private:
    friend class MembershipVerifier;
    VerifiedMembership(QList<QByteArray> chain, corvel::sync::CanonicalMap record, QString digest);

    QList<QByteArray> chain_;
    corvel::sync::CanonicalMap record_;
    QString digest_;
    QList<corvel::sync::CanonicalMap> members_;
    QHash<QString, qsizetype> memberIndex_;
};

// Checks an owner-signed membership chain: schema, authority, signatures,
// sequence, member keys and that history only grows.
class MembershipVerifier {
public:
    explicit MembershipVerifier(std::shared_ptr<const DeviceCrypto> crypto);

    // Fails with "membership_capacity", "invalid_membership", "wrong_authority",
    // "invalid_signature", "membership_chain_gap", "invalid_member_key",
    // "gc_proof_required" or "membership_history_rewritten".
    TrustResult<VerifiedMembership> verify(const QList<QByteArray>& chain,
                                           const QString& environment,
                                           const QString& ownerKey) const;

private:
    std::shared_ptr<const DeviceCrypto> crypto_;
};

// Whether `next` may replace the stored membership: it must start with every
// stored element, byte for byte ("membership_rollback" when shorter,
// "membership_fork" when it differs). No stored membership accepts anything.
TrustResult<void> requireMembershipExtension(const VerifiedMembership* stored,
                                             const VerifiedMembership& next);

}  // namespace brimwell::desktop::trust
