#include "brimwell_desktop/trust/trust_group_identity.h"

#include "brimwell_desktop/trust/device_crypto.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <stdexcept>
#include <utility>

namespace brimwell::desktop::trust {

namespace {

using corvel::base::JsonObject;
using corvel::base::JsonValue;
using corvel::workflows::GroupFailure;

std::unexpected<GroupFailure> groupFailure(QString code) {
    return std::unexpected(GroupFailure{std::move(code)});
}

QString groupText(const JsonObject& map, const char* key) {
    const JsonValue value = map.value(QString::fromLatin1(key));
    const QString* text = value.toString();
    return text ? *text : QString();
}

}  // namespace

TrustGroupIdentity::TrustGroupIdentity(std::shared_ptr<TrustRepository> repository,
                                       std::shared_ptr<corvel::data::SyncProofSigner> signer)
    : repository_(std::move(repository)), signer_(std::move(signer)) {
    if (!repository_ || !signer_) {
        throw std::invalid_argument("a trust group identity needs the repository and its signer");
    }
}

std::expected<corvel::workflows::GroupRoster, GroupFailure> TrustGroupIdentity::roster() {
    auto snapshot = repository_->snapshot();
    if (!snapshot) {
        return groupFailure(snapshot.error().code);
    }
    if (!snapshot->locallyAdmitted()) {
        return groupFailure(QStringLiteral("group_not_admitted"));
    }
    QList<JsonObject> records;
    for (const QByteArray& element : snapshot->membership->chain()) {
        // The chain was verified when it was read; anything else here is a broken store.
        const auto decoded = corvel::sync::decodeCanonical(element);
        const JsonObject* signedRecord = decoded ? decoded->toObject() : nullptr;
        const JsonValue record =
            signedRecord ? signedRecord->value(QStringLiteral("record")) : JsonValue();
        if (!record.toObject()) {
            return groupFailure(QStringLiteral("store_corrupt"));
        }
        records.append(*record.toObject());
    }
    return corvel::workflows::GroupRoster(snapshot->identity.device,
                                          snapshot->membership->environment(), std::move(records));
}

std::expected<bool, GroupFailure> TrustGroupIdentity::verify(const QString& issuer,
                                                             const QString& purpose,
                                                             const JsonObject& message,
                                                             const QString& signature) {
    auto snapshot = repository_->snapshot();
    if (!snapshot) {
        return groupFailure(snapshot.error().code);
    }
    if (!snapshot->membership) {
        return false;
    }
    const VerifiedMembership& membership = *snapshot->membership;
    const JsonObject* member = membership.member(issuer);
    if (!member || groupText(message, "issuer") != issuer ||
        groupText(message, "environment") != membership.environment() ||
        groupText(message, "channel") != u"production") {
        return false;
    }
    return DeviceCrypto().verify(groupText(*member, "public_key"), purpose, message, signature);
}

std::expected<QString, GroupFailure> TrustGroupIdentity::sign(const QString& purpose,
                                                              const JsonObject& message) {
    // The signer refuses by throwing, as the sync layers expect of it.
    try {
        return signer_->signSyncProof(purpose, message);
    } catch (const corvel::sync::SyncFailure& failure) {
        return groupFailure(failure.code);
    } catch (const corvel::sync::ProtocolFormatError& failure) {
        return groupFailure(failure.code);
    }
}

}  // namespace brimwell::desktop::trust
