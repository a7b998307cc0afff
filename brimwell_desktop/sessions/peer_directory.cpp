#include "brimwell_desktop/sessions/peer_directory.h"

#include "brimwell_desktop/trust/canonical_map_reads.h"
#include "brimwell_desktop/trust/membership_verifier.h"
#include "brimwell_desktop/trust/native_secure_trust_store.h"
#include "brimwell_desktop/trust/protected_group_storage.h"
#include "brimwell_desktop/trust/repository_sync_proof_signer.h"
#include "brimwell_desktop/trust/trust_group_identity.h"
#include "brimwell_desktop/trust/trust_repository.h"
#include "brimwell_desktop/trust/trust_snapshot.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/wire_schema.h"
#include "corvel_workflows/sync_group/group_storage.h"

#include <QSet>

#include <algorithm>

namespace brimwell::desktop::sessions {

using corvel::sync::CanonicalList;
using corvel::sync::CanonicalMap;
using corvel::sync::CanonicalValue;
using pairing::PairingEndpoint;
using trust::CheckedTrustResult;
using trust::TrustFailure;
using trust::TrustSnapshot;

namespace {

const QString kDirectoryDeliveredText = QStringLiteral("Device list exchanged");
const QString kDirectoryWaitingText = QStringLiteral("Waiting for device \u00b7 will retry");

std::unexpected<trust::CheckedTrustFailure> directoryFailure(const char* code) {
    return std::unexpected(trust::CheckedTrustFailure(TrustFailure{QString::fromLatin1(code)}));
}

bool directoryActiveMember(const TrustSnapshot& snapshot, const QString& device) {
    if (!snapshot.membership) {
        return false;
    }
    const CanonicalMap* member = snapshot.membership->member(device);
    return member != nullptr && trust::canonicalText(*member, "state") == u"active";
}

// Decimal text plus one, however long.
QString directoryIncrement(const QString& decimal) {
    QString digits = decimal;
    qsizetype i = digits.size() - 1;
    while (i >= 0 && digits[i] == u'9') {
        digits[i] = u'0';
        --i;
    }
    if (i < 0) {
        digits.prepend(u'1');
    } else {
        digits[i] = QChar(digits[i].unicode() + 1);
    }
    return digits;
}

bool directoryDecimal(const QString& text) {
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    }) && (text.size() == 1 || text[0] != u'0');
}

// Compares two decimal texts without leading zeros as unbounded integers.
int directoryCompareDecimal(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

CanonicalMap freshDirectoryRecord(const QString& device, const QString& environment) {
    return CanonicalMap{
        {"acknowledged", CanonicalMap{}}, {"counter", "0"},          {"device", device},
        {"environment", environment},     {"hints", CanonicalMap{}}, {"manual", CanonicalMap{}},
        {"stopped", CanonicalList{}}};
}

// The decoded element of each signed membership of the verified chain.
CheckedTrustResult<CanonicalList> directoryChain(const TrustSnapshot& snapshot) {
    CanonicalList chain;
    for (const QByteArray& element : snapshot.membership->chain()) {
        auto decoded = corvel::sync::decodeCanonical(element);
        BRIMWELL_TRUST_TRY(decoded);
        chain.append(*decoded);
    }
    return chain;
}

}  // namespace

PeerDirectory::StorageFactory PeerDirectory::keychainStorage(
    platform::MessengerEndpoint messenger) {
    return [messenger](const QString& vault, const QString& device)
               -> trust::TrustResult<std::shared_ptr<corvel::workflows::GroupStorage>> {
        auto store = trust::NativeSecureTrustStore::create(messenger, vault, device);
        if (!store) {
            return std::unexpected(store.error());
        }
        return std::make_shared<trust::ProtectedGroupStorage>(std::move(*store));
    };
}

PeerDirectory::PeerDirectory(std::shared_ptr<trust::TrustRepository> repository,
                             StorageFactory storage)
    : repository_(std::move(repository)), storageFactory_(std::move(storage)) {}

PeerDirectory::~PeerDirectory() = default;

CheckedTrustResult<QString> PeerDirectory::vaultName(const QString& device,
                                                     const QString& environment) {
    const auto digest = corvel::sync::contentDigest(
        u"peer_directory", CanonicalMap{{"device", device}, {"environment", environment}});
    BRIMWELL_TRUST_TRY(digest);
    return QStringLiteral("mesh-") + *digest;
}

CheckedTrustResult<std::shared_ptr<corvel::workflows::GroupStorage>> PeerDirectory::store() {
    if (storage_) {
        return storage_;
    }
    auto snapshot = repository_->snapshot();
    BRIMWELL_TRUST_TRY(snapshot);
    if (!snapshot->locallyAdmitted()) {
        return directoryFailure("enrollment_required");
    }
    const auto vault = vaultName(snapshot->identity.device, snapshot->membership->environment());
    BRIMWELL_TRUST_TRY(vault);
    auto storage = storageFactory_(*vault, snapshot->identity.device);
    BRIMWELL_TRUST_TRY(storage);
    storage_ = std::move(*storage);
    return storage_;
}

CheckedTrustResult<CanonicalValue> PeerDirectory::edit(const Operation& operation) {
    auto storage = store();
    BRIMWELL_TRUST_TRY(storage);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        auto first = repository_->snapshot();
        BRIMWELL_TRUST_TRY(first);
        auto bytes = (*storage)->read();
        if (!bytes) {
            return std::unexpected(trust::CheckedTrustFailure(TrustFailure{bytes.error().code}));
        }
        if (!first->locallyAdmitted()) {
            return directoryFailure("enrollment_required");
        }
        const QString device = first->identity.device;
        const QString environment = first->membership->environment();
        CanonicalMap record;
        if (!bytes->has_value()) {
            record = freshDirectoryRecord(device, environment);
        } else {
            auto decoded = corvel::sync::decodeCanonical(**bytes);
            BRIMWELL_TRUST_TRY(decoded);
            auto object = corvel::sync::object(*decoded);
            BRIMWELL_TRUST_TRY(object);
            record = std::move(*object);
        }
        if (trust::canonicalText(record, "environment") != environment ||
            trust::canonicalText(record, "device") != device) {
            return directoryFailure("directory_scope");
        }
        auto result = operation(record, *first);
        BRIMWELL_TRUST_TRY(result);
        auto second = repository_->snapshot();
        BRIMWELL_TRUST_TRY(second);
        if (!second->membership || second->membership->digest() != first->membership->digest()) {
            continue;
        }
        const auto replacement = corvel::sync::canonicalBytes(record);
        BRIMWELL_TRUST_TRY(replacement);
        const auto exchanged = (*storage)->compareExchange(*bytes, *replacement);
        if (!exchanged) {
            return std::unexpected(
                trust::CheckedTrustFailure(TrustFailure{exchanged.error().code}));
        }
        if (*exchanged) {
            return result;
        }
    }
    return directoryFailure("directory_busy");
}

CheckedTrustResult<QList<PairingEndpoint>> PeerDirectory::routes(const QString& device) {
    const auto listed = edit([&device](CanonicalMap& record, const TrustSnapshot& snapshot)
                                 -> CheckedTrustResult<CanonicalValue> {
        const QList<CanonicalMap> peers = snapshot.trustedPeers();
        const bool trusted = std::any_of(peers.cbegin(), peers.cend(), [&](const CanonicalMap& p) {
            return trust::canonicalText(p, "device") == device;
        });
        if (!trusted || trust::canonicalList(record, "stopped").contains(CanonicalValue(device))) {
            return CanonicalValue(CanonicalList{});
        }
        CanonicalList candidates;
        const CanonicalMap manual = trust::canonicalObject(record, "manual");
        if (const CanonicalValue* route = manual.find(device)) {
            candidates.append(*route);
        }
        const CanonicalMap hints = trust::canonicalObject(record, "hints");
        const CanonicalValue hintValue = hints.value(device);
        const CanonicalMap hint = hintValue.toObject() ? *hintValue.toObject() : CanonicalMap{};
        candidates.append(
            trust::canonicalList(trust::canonicalObject(hint, "payload"), "endpoints"));
        QSet<QString> seen;
        CanonicalList chosen;
        for (const CanonicalValue& candidate : candidates) {
            const CanonicalMap* endpoint = candidate.toObject();
            if (endpoint == nullptr) {
                continue;
            }
            const QString key = trust::canonicalText(*endpoint, "host") + u':' +
                                trust::canonicalText(*endpoint, "port");
            if (seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            chosen.append(candidate);
            if (chosen.size() == kMaxEndpoints) {
                break;
            }
        }
        return CanonicalValue(chosen);
    });
    BRIMWELL_TRUST_TRY(listed);
    QList<PairingEndpoint> endpoints;
    for (const CanonicalValue& wire : *listed->toArray()) {
        auto endpoint = PairingEndpoint::fromWire(wire);
        BRIMWELL_TRUST_TRY(endpoint);
        endpoints.append(*endpoint);
    }
    return endpoints;
}

CheckedTrustResult<void> PeerDirectory::publish(const QList<PairingEndpoint>& endpoints) {
    CanonicalList wire;
    for (const PairingEndpoint& endpoint : endpoints.mid(0, kMaxEndpoints)) {
        wire.append(endpoint.toWire());
    }
    BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"endpoints", wire));
    const auto newDigest = corvel::sync::contentDigest(u"routes", wire);
    BRIMWELL_TRUST_TRY(newDigest);
    auto repository = repository_;
    const auto published =
        edit([&](CanonicalMap& record,
                 const TrustSnapshot& snapshot) -> CheckedTrustResult<CanonicalValue> {
            const QString device = snapshot.identity.device;
            CanonicalMap hints = trust::canonicalObject(record, "hints");
            if (const CanonicalValue* own = hints.find(device); own != nullptr && own->toObject()) {
                const CanonicalMap payload = trust::canonicalObject(*own->toObject(), "payload");
                const auto oldDigest = corvel::sync::contentDigest(
                    u"routes", payload.value(QStringLiteral("endpoints")));
                if (oldDigest && *oldDigest == *newDigest) {
                    return CanonicalValue();
                }
            }
            const QString counter = trust::canonicalText(record, "counter");
            if (!directoryDecimal(counter)) {
                return directoryFailure("directory_scope");
            }
            const QString sequence = directoryIncrement(counter);
            record.insert(QStringLiteral("counter"), sequence);
            const CanonicalMap payload{{"environment", snapshot.membership->environment()},
                                       {"channel", "production"},
                                       {"issuer", device},
                                       {"membership", snapshot.membership->digest()},
                                       {"sequence", sequence},
                                       {"endpoints", wire}};
            auto signature = repository->signSyncProof(QStringLiteral("peer_route"), payload);
            BRIMWELL_TRUST_TRY(signature);
            hints.insert(device, CanonicalMap{{"payload", payload}, {"signature", *signature}});
            record.insert(QStringLiteral("hints"), hints);
            return CanonicalValue();
        });
    BRIMWELL_TRUST_TRY(published);
    changed();
    return {};
}

CheckedTrustResult<void> PeerDirectory::receive(const QString& sender, const CanonicalValue& body) {
    auto object = corvel::sync::object(body);
    BRIMWELL_TRUST_TRY(object);
    BRIMWELL_TRUST_TRY(corvel::sync::exactKeys(*object, u"chain hints"));
    {
        auto snapshot = repository_->snapshot();
        BRIMWELL_TRUST_TRY(snapshot);
        if (!snapshot->locallyAdmitted() || !directoryActiveMember(*snapshot, sender)) {
            return directoryFailure("peer_not_trusted");
        }
        const CanonicalValue chainValue = object->value(QStringLiteral("chain"));
        const CanonicalList* chain = chainValue.toArray();
        if (chain == nullptr) {
            return std::unexpected(trust::CheckedTrustFailure(
                corvel::sync::ProtocolFormatError{QStringLiteral("list_limit")}));
        }
        if (chain->isEmpty()) {
            return directoryFailure("membership_capacity");
        }
        QList<QByteArray> elements;
        for (const CanonicalValue& element : *chain) {
            auto bytes = corvel::sync::canonicalBytes(element);
            BRIMWELL_TRUST_TRY(bytes);
            elements.append(*bytes);
        }
        const QList<QByteArray> local = snapshot->membership->chain();
        if (elements.size() < local.size()) {
            for (qsizetype i = 0; i < elements.size(); ++i) {
                if (elements[i] != local[i]) {
                    return directoryFailure("membership_fork");
                }
            }
        } else {
            BRIMWELL_TRUST_TRY(repository_->applyMembership(elements));
        }
    }
    const CanonicalValue hintsValue = object->value(QStringLiteral("hints"));
    const CanonicalList* received = hintsValue.toArray();
    if (received == nullptr) {
        return std::unexpected(trust::CheckedTrustFailure(
            corvel::sync::ProtocolFormatError{QStringLiteral("list_limit")}));
    }
    if (received->size() > kMaxHints) {
        return directoryFailure("directory_capacity");
    }
    trust::TrustGroupIdentity identity(
        repository_, std::make_shared<trust::RepositorySyncProofSigner>(repository_));
    const auto merged =
        edit([&](CanonicalMap& record,
                 const TrustSnapshot& snapshot) -> CheckedTrustResult<CanonicalValue> {
            QSet<QString> known;
            for (const QByteArray& element : snapshot.membership->chain()) {
                auto decoded = corvel::sync::decodeCanonical(element);
                BRIMWELL_TRUST_TRY(decoded);
                const CanonicalMap* signedRecord = decoded->toObject();
                if (signedRecord == nullptr) {
                    continue;
                }
                auto digest = corvel::sync::contentDigest(
                    u"membership", signedRecord->value(QStringLiteral("record")));
                BRIMWELL_TRUST_TRY(digest);
                known.insert(*digest);
            }
            CanonicalMap hints = trust::canonicalObject(record, "hints");
            for (const CanonicalValue& element : *received) {
                auto hint = corvel::sync::object(element);
                BRIMWELL_TRUST_TRY(hint);
                BRIMWELL_TRUST_TRY(corvel::sync::exactKeys(*hint, u"payload signature"));
                auto payload = corvel::sync::object(hint->value(QStringLiteral("payload")));
                BRIMWELL_TRUST_TRY(payload);
                BRIMWELL_TRUST_TRY(corvel::sync::exactKeys(
                    *payload, u"environment channel issuer membership sequence endpoints"));
                const CanonicalValue sequenceValue = payload->value(QStringLiteral("sequence"));
                BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"positive", sequenceValue));
                const CanonicalValue endpointsValue = payload->value(QStringLiteral("endpoints"));
                BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"endpoints", endpointsValue));
                if (endpointsValue.toArray()->size() > kMaxEndpoints) {
                    return directoryFailure("directory_capacity");
                }
                const QString issuer = trust::canonicalText(*payload, "issuer");
                if (!directoryActiveMember(snapshot, issuer)) {
                    continue;
                }
                if (!known.contains(trust::canonicalText(*payload, "membership"))) {
                    return directoryFailure("directory_signature");
                }
                const QString signature = trust::canonicalText(*hint, "signature");
                const auto verified =
                    identity.verify(issuer, QStringLiteral("peer_route"), *payload, signature);
                if (!verified) {
                    return std::unexpected(
                        trust::CheckedTrustFailure(TrustFailure{verified.error().code}));
                }
                if (!*verified) {
                    return directoryFailure("directory_signature");
                }
                const QString sequence = *sequenceValue.toString();
                if (const CanonicalValue* stored = hints.find(issuer)) {
                    const CanonicalMap storedPayload =
                        stored->toObject() ? trust::canonicalObject(*stored->toObject(), "payload")
                                           : CanonicalMap{};
                    const int order = directoryCompareDecimal(
                        sequence, trust::canonicalText(storedPayload, "sequence"));
                    if (order < 0) {
                        continue;
                    }
                    if (order == 0) {
                        const auto mine = corvel::sync::contentDigest(u"route", *stored);
                        const auto theirs = corvel::sync::contentDigest(u"route", *hint);
                        BRIMWELL_TRUST_TRY(theirs);
                        if (!mine || *mine != *theirs) {
                            return directoryFailure("directory_equivocation");
                        }
                        continue;
                    }
                }
                hints.insert(issuer, *hint);
            }
            record.insert(QStringLiteral("hints"), hints);
            return CanonicalValue();
        });
    BRIMWELL_TRUST_TRY(merged);
    changed();
    return {};
}

CheckedTrustResult<void> PeerDirectory::acknowledge(const QString& device) {
    const auto acknowledged =
        edit([&device](CanonicalMap& record,
                       const TrustSnapshot& snapshot) -> CheckedTrustResult<CanonicalValue> {
            CanonicalMap done = trust::canonicalObject(record, "acknowledged");
            done.insert(device, snapshot.membership->digest());
            record.insert(QStringLiteral("acknowledged"), done);
            return CanonicalValue();
        });
    BRIMWELL_TRUST_TRY(acknowledged);
    delivery_.insert(device, kDirectoryDeliveredText);
    changed();
    return {};
}

void PeerDirectory::unavailable(const QString& device) {
    delivery_.insert(device, kDirectoryWaitingText);
    changed();
}

CheckedTrustResult<CanonicalMap> PeerDirectory::snapshot() {
    const auto built =
        edit([](CanonicalMap& record,
                const TrustSnapshot& snapshot) -> CheckedTrustResult<CanonicalValue> {
            auto chain = directoryChain(snapshot);
            BRIMWELL_TRUST_TRY(chain);
            const CanonicalMap hints = trust::canonicalObject(record, "hints");
            QList<QString> issuers = hints.keys();
            std::sort(issuers.begin(), issuers.end());
            CanonicalList shared;
            for (const QString& issuer : issuers) {
                if (directoryActiveMember(snapshot, issuer)) {
                    shared.append(hints.value(issuer));
                }
            }
            return CanonicalValue(CanonicalMap{{"chain", *chain}, {"hints", shared}});
        });
    BRIMWELL_TRUST_TRY(built);
    return *built->toObject();
}

CheckedTrustResult<void> PeerDirectory::setManual(const QString& device,
                                                  const PairingEndpoint& endpoint) {
    const CanonicalMap wire = endpoint.toWire();
    BRIMWELL_TRUST_TRY(corvel::sync::validateWireType(u"endpoint", wire));
    const auto stored =
        edit([&](CanonicalMap& record,
                 const TrustSnapshot& snapshot) -> CheckedTrustResult<CanonicalValue> {
            if (device == snapshot.identity.device || !directoryActiveMember(snapshot, device)) {
                return directoryFailure("peer_not_trusted");
            }
            CanonicalMap manual = trust::canonicalObject(record, "manual");
            manual.insert(device, wire);
            record.insert(QStringLiteral("manual"), manual);
            CanonicalList stopped = trust::canonicalList(record, "stopped");
            stopped.removeAll(CanonicalValue(device));
            record.insert(QStringLiteral("stopped"), stopped);
            return CanonicalValue();
        });
    BRIMWELL_TRUST_TRY(stored);
    changed();
    return {};
}

CheckedTrustResult<void> PeerDirectory::stop(const QString& device) {
    const auto stopped =
        edit([&device](CanonicalMap& record,
                       const TrustSnapshot&) -> CheckedTrustResult<CanonicalValue> {
            CanonicalList list = trust::canonicalList(record, "stopped");
            if (!list.contains(CanonicalValue(device))) {
                list.append(device);
                record.insert(QStringLiteral("stopped"), list);
            }
            return CanonicalValue();
        });
    BRIMWELL_TRUST_TRY(stopped);
    changed();
    return {};
}

int PeerDirectory::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void PeerDirectory::removeListener(int id) {
    listeners_.erase(id);
}

void PeerDirectory::dispose() {
    disposed_ = true;
    listeners_.clear();
}

void PeerDirectory::changed() {
    if (disposed_) {
        return;
    }
    // A listener may remove itself or another while it runs.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        if (listeners_.contains(id)) {
            listener();
        }
    }
}

}  // namespace brimwell::desktop::sessions
