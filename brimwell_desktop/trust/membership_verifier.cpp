#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"

#include "brimwell_desktop/trust/device_crypto.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <optional>
#include <utility>

namespace brimwell::desktop::trust {

namespace {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;

QList<CanonicalMap> membershipMembers(const CanonicalMap& record) {
    QList<CanonicalMap> members;
    for (const CanonicalValue& member : canonicalList(record, "members")) {
        if (const CanonicalMap* object = member.toObject()) {
            members.append(*object);
        }
    }
    return members;
}

const CanonicalMap* membershipMemberOf(const QList<CanonicalMap>& members, const QString& device) {
    for (const CanonicalMap& member : members) {
        if (canonicalText(member, "device") == device) {
            return &member;
        }
    }
    return nullptr;
}

// One element's record after the checks of the element itself; the record
// before it, when there is one, decides the sequence and history checks.
TrustResult<CanonicalMap> verifyMembershipElement(const DeviceCrypto& crypto,
                                                  const QByteArray& element,
                                                  const std::optional<CanonicalMap>& previous,
                                                  const QString& environment,
                                                  const QString& ownerKey,
                                                  const QString& ownerDevice) {
    // Any malformed input that is not a trust decision is an invalid membership.
    const auto decoded = corvel::sync::decodeCanonical(element);
    if (!decoded || !decoded->isObject() ||
        !corvel::sync::validateWireType(u"signed_membership", *decoded)) {
        return trustFailure("invalid_membership");
    }
    const CanonicalMap& signedMembership = *decoded->toObject();
    const CanonicalMap record = canonicalObject(signedMembership, "record");

    if (canonicalText(record, "environment") != environment ||
        canonicalText(record, "channel") != u"production" ||
        canonicalText(record, "owner") != ownerDevice) {
        return trustFailure("wrong_authority");
    }
    if (!crypto.verify(ownerKey, u"membership", record,
                       canonicalText(signedMembership, "signature"))) {
        return trustFailure("invalid_signature");
    }

    const auto epoch = corvel::sync::unsignedDecimal(record.value(QStringLiteral("epoch")), true);
    if (!epoch) {
        return trustFailure("invalid_membership");
    }
    const CanonicalValue previousDigest = record.value(QStringLiteral("previous"));
    if (!previous) {
        if (*epoch != 1 || !previousDigest.isNull()) {
            return trustFailure("membership_chain_gap");
        }
    } else {
        const auto previousEpoch =
            corvel::sync::unsignedDecimal(previous->value(QStringLiteral("epoch")), true);
        const auto expected = corvel::sync::contentDigest(u"membership", *previous);
        if (!previousEpoch || !expected) {
            return trustFailure("invalid_membership");
        }
        const QString* named = previousDigest.toString();
        if (*previousEpoch == UINT64_MAX || *epoch != *previousEpoch + 1 || !named ||
            *named != *expected) {
            return trustFailure("membership_chain_gap");
        }
    }

    const QList<CanonicalMap> members = membershipMembers(record);
    for (const CanonicalMap& member : members) {
        const auto key = decodeKey(canonicalText(member, "public_key"));
        if (!key || !DeviceCrypto::validPoint(*key)) {
            return trustFailure("invalid_member_key");
        }
    }

    int owners = 0;
    for (const CanonicalMap& member : members) {
        owners += canonicalText(member, "device") == ownerDevice ? 1 : 0;
    }
    if (owners != 1) {
        return trustFailure("invalid_membership");
    }
    for (const CanonicalMap& member : members) {
        if (canonicalText(member, "device") == ownerDevice) {
            if (canonicalText(member, "public_key") != ownerKey ||
                canonicalText(member, "role") != u"owner" ||
                canonicalText(member, "state") != u"active") {
                return trustFailure("wrong_authority");
            }
        } else if (canonicalText(member, "role") != u"replica") {
            return trustFailure("wrong_authority");
        }
    }

    // A garbage-collected chain would need a proof of what was dropped.
    if (!canonicalList(record, "gc_floor").isEmpty() ||
        !canonicalList(record, "coverage").isEmpty()) {
        return trustFailure("gc_proof_required");
    }

    if (previous) {
        for (const CanonicalMap& before : membershipMembers(*previous)) {
            const CanonicalMap* after =
                membershipMemberOf(members, canonicalText(before, "device"));
            if (!after) {
                return trustFailure("membership_history_rewritten");
            }
            for (const char* key : {"public_key", "origin", "role"}) {
                if (canonicalText(*after, key) != canonicalText(before, key)) {
                    return trustFailure("membership_history_rewritten");
                }
            }
            if (canonicalText(before, "state") == u"revoked" &&
                (canonicalText(*after, "state") != u"revoked" ||
                 canonicalText(*after, "cutoff") != canonicalText(before, "cutoff"))) {
                return trustFailure("membership_history_rewritten");
            }
        }
    }
    return record;
}

}  // namespace

TrustResult<QList<QByteArray>> freezeMembershipChain(const QList<QByteArray>& chain) {
    if (chain.isEmpty()) {
        return trustFailure("membership_capacity");
    }
    qsizetype total = 0;
    for (const QByteArray& element : chain) {
        if (element.isEmpty() || element.size() > kMembershipChainMaxBytes - total) {
            return trustFailure("membership_capacity");
        }
        total += element.size();
    }
    QList<QByteArray> frozen;
    frozen.reserve(chain.size());
    for (const QByteArray& element : chain) {
        // A detached copy: the caller's buffers may change or be wiped afterwards.
        frozen.append(QByteArray(element.constData(), element.size()));
    }
    return frozen;
}

VerifiedMembership::VerifiedMembership(QList<QByteArray> chain, CanonicalMap record, QString digest)
    : chain_(std::move(chain)),
      record_(std::move(record)),
      digest_(std::move(digest)),
      members_(membershipMembers(record_)) {
    for (qsizetype index = 0; index < members_.size(); ++index) {
        memberIndex_.insert(canonicalText(members_[index], "device"), index);
    }
}

const CanonicalMap* VerifiedMembership::member(const QString& device) const {
    const auto found = memberIndex_.constFind(device);
    return found == memberIndex_.constEnd() ? nullptr : &members_[*found];
}

QString VerifiedMembership::environment() const {
    return canonicalText(record_, "environment");
}

QString VerifiedMembership::owner() const {
    return canonicalText(record_, "owner");
}

MembershipVerifier::MembershipVerifier(std::shared_ptr<const DeviceCrypto> crypto)
    : crypto_(std::move(crypto)) {}

TrustResult<VerifiedMembership> MembershipVerifier::verify(const QList<QByteArray>& chain,
                                                           const QString& environment,
                                                           const QString& ownerKey) const {
    auto frozen = freezeMembershipChain(chain);
    if (!frozen) {
        return std::unexpected(std::move(frozen).error());
    }
    const auto ownerDevice = DeviceCrypto::deviceId(ownerKey);
    if (!ownerDevice) {
        return trustFailure("wrong_authority");
    }
    std::optional<CanonicalMap> previous;
    for (const QByteArray& element : *frozen) {
        auto record = verifyMembershipElement(*crypto_, element, previous, environment, ownerKey,
                                              *ownerDevice);
        if (!record) {
            return std::unexpected(std::move(record).error());
        }
        previous = std::move(*record);
    }
    auto digest = corvel::sync::contentDigest(u"membership", *previous);
    if (!digest) {
        return trustFailure("invalid_membership");
    }
    return VerifiedMembership(std::move(*frozen), std::move(*previous), std::move(*digest));
}

TrustResult<void> requireMembershipExtension(const VerifiedMembership* stored,
                                             const VerifiedMembership& next) {
    if (!stored) {
        return {};
    }
    const QList<QByteArray> before = stored->chain();
    const QList<QByteArray> after = next.chain();
    if (after.size() < before.size()) {
        return trustFailure("membership_rollback");
    }
    for (qsizetype index = 0; index < before.size(); ++index) {
        if (before[index] != after[index]) {
            return trustFailure("membership_fork");
        }
    }
    return {};
}

}  // namespace brimwell::desktop::trust
