#include "brimwell_desktop/sessions/trust_sync_authority.h"
#include "brimwell_desktop/trust/canonical_map_reads.h"

#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_sync_protocol/reconcile/dataset_replacement.h"
#include "corvel_sync_protocol/wire/message_kind.h"
#include "corvel_sync_protocol/wire/wire_message.h"
#include "corvel_sync_protocol/wire/wire_schema.h"
#include "corvel_workflows/sync_group/dataset_commit_verifier.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace brimwell::desktop::sessions {

namespace {

using trust::canonicalList;
using trust::canonicalObject;
using trust::canonicalText;

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using corvel::sync::ProtocolFormatError;
using corvel::sync::SyncFailure;
using corvel::workflows::VerifiedDatasetCommit;

[[noreturn]] void authorityRefuse(const char* code) {
    throw SyncFailure{QString::fromLatin1(code)};
}

template <typename T>
T authorityValue(corvel::sync::ProtocolResult<T> result) {
    if (!result) {
        throw std::move(result).error();
    }
    return std::move(*result);
}

void authorityCheck(corvel::sync::ProtocolCheck check) {
    if (!check) {
        throw std::move(check).error();
    }
}

// The first member of a membership record whose field holds the value.
std::optional<CanonicalMap> authorityMember(const CanonicalMap& record, const char* field,
                                            const QString& value) {
    for (const CanonicalValue& member : canonicalList(record, "members")) {
        const CanonicalMap* object = member.toObject();
        if (object && canonicalText(*object, field) == value) {
            return *object;
        }
    }
    return std::nullopt;
}

bool authorityActive(const std::optional<CanonicalMap>& member) {
    return member && canonicalText(*member, "state") == u"active";
}

std::uint64_t authorityEpoch(const CanonicalMap& record) {
    return authorityValue(
        corvel::sync::unsignedDecimal(record.value(QStringLiteral("epoch")), true));
}

// The record of each chain element, in chain order.
QList<CanonicalMap> authorityRecords(const trust::VerifiedMembership& membership) {
    QList<CanonicalMap> records;
    for (const QByteArray& element : membership.chain()) {
        const CanonicalValue decoded = authorityValue(corvel::sync::decodeCanonical(element));
        const CanonicalMap signedRecord = authorityValue(corvel::sync::object(decoded));
        records.append(
            authorityValue(corvel::sync::object(signedRecord.value(QStringLiteral("record")))));
    }
    return records;
}

// The membership record of the chain that the digest names.
CanonicalMap authorityHistorical(const trust::VerifiedMembership& membership,
                                 const QString& digest) {
    for (const CanonicalMap& record : authorityRecords(membership)) {
        if (authorityValue(corvel::sync::contentDigest(u"membership", record)) == digest) {
            return record;
        }
    }
    authorityRefuse("unknown_membership");
}

bool authorityVerifies(const std::optional<CanonicalMap>& member, QStringView purpose,
                       const CanonicalMap& message, const QString& signature) {
    return member && trust::DeviceCrypto().verify(canonicalText(*member, "public_key"), purpose,
                                                  message, signature);
}

// A signed operation as the checks read it.
struct AuthorityEnvelope {
    corvel::sync::ProtocolOperation operation;
    CanonicalMap body;
    QString signature;
    QString digest;
};

AuthorityEnvelope authorityEnvelope(const CanonicalMap& signedOperation) {
    authorityCheck(corvel::sync::validateWireType(u"signed_operation", signedOperation));
    const CanonicalMap body = canonicalObject(signedOperation, "operation");
    return AuthorityEnvelope{
        authorityValue(corvel::sync::ProtocolOperation::create(body)), body,
        canonicalText(signedOperation, "signature"),
        authorityValue(corvel::sync::contentDigest(u"signed_operation", signedOperation))};
}

corvel::sync::DatasetReplacement authorityReplacement(const CanonicalMap& record) {
    return authorityValue(corvel::sync::DatasetReplacement::create(record));
}

}  // namespace

CanonicalMap ProposedDatasetBaseline::manifest() const {
    CanonicalList operationDigests;
    for (const CanonicalMap& operation : operations) {
        operationDigests.append(
            authorityValue(corvel::sync::contentDigest(u"signed_operation", operation)));
    }
    QStringList clockDigests;
    for (const CanonicalMap& clock : clocks) {
        clockDigests.append(
            authorityValue(corvel::sync::contentDigest(u"clock_calibration", clock)));
    }
    std::sort(clockDigests.begin(), clockDigests.end());
    CanonicalList sortedClocks;
    for (const QString& digest : clockDigests) {
        sortedClocks.append(digest);
    }
    return CanonicalMap{{"operations", operationDigests}, {"clocks", sortedClocks}};
}

TrustSyncAuthority::TrustSyncAuthority(
    std::shared_ptr<trust::TrustRepository> repository,
    std::shared_ptr<corvel::data::SyncProofSigner> signer,
    std::shared_ptr<corvel::workflows::DatasetCommitVerifier> verifier, DatasetGuard guard)
    : repository_(std::move(repository)),
      signer_(std::move(signer)),
      verifier_(std::move(verifier)),
      guard_(std::move(guard)) {
    if (!repository_ || !signer_ || !verifier_) {
        throw std::invalid_argument(
            "a trust sync authority needs the repository, the signer and the verifier");
    }
}

TrustSyncAuthority::~TrustSyncAuthority() = default;

trust::TrustSnapshot TrustSyncAuthority::current() {
    auto snapshot = repository_->snapshot();
    if (!snapshot) {
        throw SyncFailure{snapshot.error().code};
    }
    if (!snapshot->locallyAdmitted()) {
        authorityRefuse("enrollment_required");
    }
    return std::move(*snapshot);
}

QString TrustSyncAuthority::currentMembership() {
    return current().membership->digest();
}

QSet<QString> TrustSyncAuthority::activePeers() {
    const trust::TrustSnapshot snapshot = current();
    QSet<QString> peers;
    for (const CanonicalMap& member : snapshot.membership->members()) {
        const QString device = canonicalText(member, "device");
        if (canonicalText(member, "state") == u"active" && device != snapshot.identity.device) {
            peers.insert(device);
        }
    }
    return peers;
}

void TrustSyncAuthority::requireCurrentDataset(const QString& dataset) {
    if (guard_) {
        guard_(dataset);
    }
}

void TrustSyncAuthority::verifyClock(const CanonicalMap& clock) {
    authorityCheck(corvel::sync::validateWireType(u"clock", clock));
}

void TrustSyncAuthority::verifyClockProof(const CanonicalMap& calibration) {
    authorityCheck(corvel::sync::validateWireType(u"clock_calibration", calibration));
    const trust::TrustSnapshot snapshot = current();
    const CanonicalMap anchor = canonicalObject(calibration, "anchor");
    const CanonicalMap historical =
        authorityHistorical(*snapshot.membership, canonicalText(anchor, "membership"));
    const auto issuer = authorityMember(historical, "device", canonicalText(anchor, "issuer"));
    const auto origin = authorityMember(historical, "origin", canonicalText(anchor, "origin"));
    const bool anchored = canonicalText(anchor, "quality") == u"anchored";
    const bool issuerEntitled =
        anchored ? canonicalText(anchor, "issuer") == canonicalText(historical, "owner")
                 : origin && canonicalText(anchor, "issuer") == canonicalText(*origin, "device") &&
                       !anchor.value(QStringLiteral("previous")).isNull();
    if (canonicalText(anchor, "environment") != snapshot.membership->environment() ||
        canonicalText(anchor, "channel") != u"production" || !authorityActive(issuer) ||
        !authorityActive(origin) || !issuerEntitled ||
        !authorityVerifies(issuer, u"clock_anchor", anchor,
                           canonicalText(calibration, "signature"))) {
        authorityRefuse("clock_not_authorized");
    }
}

void TrustSyncAuthority::verifyOperation(const CanonicalMap& signedOperation) {
    verifySignedOperation(signedOperation, nullptr);
}

void TrustSyncAuthority::verifyDatasetOperation(const CanonicalMap& certificate,
                                                const CanonicalMap& signedOperation) {
    auto commit = verifier_->verify(certificate);
    if (!commit) {
        throw SyncFailure{commit.error().code};
    }
    verifySignedOperation(signedOperation, &*commit);
}

QString TrustSyncAuthority::verifyReplacement(const CanonicalMap& certificate) {
    auto commit = verifier_->verify(certificate);
    if (!commit) {
        throw SyncFailure{commit.error().code};
    }
    return commit->origin;
}

void TrustSyncAuthority::verifySignedOperation(const CanonicalMap& signedOperation,
                                               const VerifiedDatasetCommit* commit) {
    const AuthorityEnvelope envelope = authorityEnvelope(signedOperation);
    const corvel::sync::ProtocolOperation& operation = envelope.operation;
    const trust::TrustSnapshot snapshot = current();
    const trust::VerifiedMembership& membership = *snapshot.membership;
    const CanonicalMap historical = authorityHistorical(membership, operation.membership());
    const auto author = authorityMember(historical, "origin", operation.origin());
    const auto currentMember = authorityMember(membership.record(), "origin", operation.origin());

    bool baseline = false;
    if (!commit) {
        if (envelope.body.contains(QStringLiteral("generation"))) {
            authorityRefuse("dataset_certificate_required");
        }
    } else {
        const corvel::sync::DatasetReplacement replacement =
            authorityReplacement(commit->replacement);
        if (operation.generation() != replacement.id()) {
            authorityRefuse("dataset_scope_mismatch");
        }
        const CanonicalList baselineDigests = canonicalList(
            canonicalObject(canonicalObject(commit->certificate, "commit"), "baseline"),
            "operations");
        const std::uint64_t sequence = operation.sequence();
        baseline = operation.origin() == commit->origin &&
                   operation.membership() == replacement.membership() &&
                   sequence <= static_cast<std::uint64_t>(baselineDigests.size()) &&
                   baselineDigests[static_cast<qsizetype>(sequence - 1)] ==
                       CanonicalValue(envelope.digest);
        if (!baseline) {
            if (authorityEpoch(historical) < commit->epoch) {
                authorityRefuse("dataset_operation_before_commit");
            }
            for (const CanonicalMap& record : authorityRecords(membership)) {
                const auto member = authorityMember(record, "origin", operation.origin());
                if (member && canonicalText(*member, "state") == u"revoked") {
                    if (authorityEpoch(record) > commit->epoch) {
                        break;
                    }
                    authorityRefuse("dataset_origin_revoked");
                }
            }
        }
    }

    if (!authorityActive(author) || !currentMember) {
        authorityRefuse("operation_not_authorized");
    }
    if (!baseline && canonicalText(*currentMember, "state") == u"revoked") {
        const auto cutoff =
            corvel::sync::unsignedDecimal(currentMember->value(QStringLiteral("cutoff")));
        if (!cutoff || operation.sequence() > *cutoff) {
            authorityRefuse("operation_not_authorized");
        }
    }
    if (operation.environment() != membership.environment() ||
        operation.channel() != u"production" ||
        !authorityVerifies(author, u"operation", envelope.body, envelope.signature)) {
        authorityRefuse("operation_not_authorized");
    }
    if (current().membership->digest() != membership.digest()) {
        authorityRefuse("trust_changed");
    }
}

void TrustSyncAuthority::verifyProposedBaseline(const CanonicalMap& proposal,
                                                const ProposedDatasetBaseline& baseline) {
    auto proposed = verifier_->verifyProposal(proposal);
    if (!proposed) {
        throw SyncFailure{proposed.error().code};
    }
    if (authorityValue(
            corvel::sync::contentDigest(u"dataset_baseline_proof", baseline.manifest())) !=
        canonicalText(proposal, "baseline_sha256")) {
        authorityRefuse("dataset_baseline_commit_mismatch");
    }
    const trust::TrustSnapshot snapshot = current();
    const corvel::sync::DatasetReplacement replacement =
        authorityReplacement(canonicalObject(proposal, "replacement"));
    const CanonicalMap historical =
        authorityHistorical(*snapshot.membership, replacement.membership());
    const auto issuer = authorityMember(historical, "device", replacement.issuer());
    if (!issuer) {
        authorityRefuse("dataset_baseline_chain_invalid");
    }
    const QString issuerOrigin = canonicalText(*issuer, "origin");

    QSet<QString> anchors;
    for (const CanonicalMap& calibration : baseline.clocks) {
        verifyClockProof(calibration);
        anchors.insert(authorityValue(
            corvel::sync::contentDigest(u"clock_anchor", canonicalObject(calibration, "anchor"))));
    }

    QString previousId;
    for (qsizetype index = 0; index < baseline.operations.size(); ++index) {
        // Every miss of a baseline operation, its own format included, is a break of the chain.
        std::optional<AuthorityEnvelope> prepared;
        try {
            prepared = authorityEnvelope(baseline.operations[index]);
        } catch (const ProtocolFormatError&) {
            authorityRefuse("dataset_baseline_chain_invalid");
        }
        const AuthorityEnvelope& envelope = *prepared;
        const corvel::sync::ProtocolOperation& operation = envelope.operation;
        const CanonicalList context =
            index == 0 ? CanonicalList{}
                       : CanonicalList{CanonicalMap{{"origin", issuerOrigin},
                                                    {"seq", QString::number(index)}}};
        const CanonicalMap clock = canonicalObject(envelope.body, "clock");
        const CanonicalValue prev = envelope.body.value(QStringLiteral("prev"));
        const bool linked = index == 0 ? prev.isNull() : prev == CanonicalValue(previousId);
        const bool valid =
            operation.generation() == replacement.id() && operation.origin() == issuerOrigin &&
            operation.membership() == replacement.membership() &&
            operation.environment() == replacement.environment() &&
            operation.channel() == replacement.channel() &&
            operation.sequence() == static_cast<std::uint64_t>(index + 1) && linked &&
            corvel::sync::contentDigest(u"dataset_context",
                                        envelope.body.value(QStringLiteral("context"))) ==
                corvel::sync::contentDigest(u"dataset_context", context) &&
            anchors.contains(canonicalText(clock, "anchor")) &&
            authorityVerifies(issuer, u"operation", envelope.body, envelope.signature) &&
            corvel::sync::validateWireType(u"clock", clock).has_value();
        if (!valid) {
            authorityRefuse("dataset_baseline_chain_invalid");
        }
        previousId = operation.id();
    }
    if (current().membership->digest() != snapshot.membership->digest()) {
        authorityRefuse("trust_changed");
    }
}

void TrustSyncAuthority::verifyCheckpoint(const QString& sender, const QByteArray& message) {
    const corvel::sync::WireMessage decoded = authorityValue(corvel::sync::decodeMessage(message));
    const trust::TrustSnapshot snapshot = current();
    const CanonicalMap& body = decoded.body();
    const CanonicalMap historical =
        authorityHistorical(*snapshot.membership, canonicalText(body, "membership_hash"));
    const auto member = authorityMember(historical, "device", sender);

    CanonicalMap unsignedBody = body;
    unsignedBody.remove(QStringLiteral("signature"));
    CanonicalMap unsignedMessage = decoded.envelope();
    unsignedMessage.insert(QStringLiteral("body"), unsignedBody);
    if (decoded.kind() != corvel::sync::MessageKind::checkpoint || decoded.sender() != sender ||
        decoded.environment() != snapshot.membership->environment() ||
        decoded.channel() != u"production" || !authorityActive(member) ||
        !authorityVerifies(member, u"checkpoint", unsignedMessage,
                           canonicalText(body, "signature"))) {
        authorityRefuse("checkpoint_not_authorized");
    }
}

QString TrustSyncAuthority::sign(const CanonicalMap& checkpoint) {
    return signer_->signSyncProof(QStringLiteral("checkpoint"), checkpoint);
}

}  // namespace brimwell::desktop::sessions
