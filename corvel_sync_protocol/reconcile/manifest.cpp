#include "corvel_sync_protocol/reconcile/manifest.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/wire/version_vector.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString& manifestTextAt(const CanonicalMap& map, const QString& key) {
    return *map.find(key)->toString();
}

QHash<QString, QString> hashesByKey(const Manifest& manifest) {
    QHash<QString, QString> hashes;
    for (const CanonicalValue& entry : manifest.entries()) {
        hashes.insert(entryKey(*entry.toObject()), manifestTextAt(*entry.toObject(), u"hash"_s));
    }
    return hashes;
}

QStringList sortedKeys(QStringList keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

const QStringList& manifestContentClasses() {
    static const QStringList classes{u"blobs"_s, u"current_records"_s, u"operation_history"_s,
                                     u"retained_revisions"_s, u"tombstones"_s};
    return classes;
}

QString entryKey(const CanonicalMap& entry) {
    const auto text = [&entry](const QString& key) {
        const CanonicalValue* value = entry.find(key);
        const QString* found = value != nullptr ? value->toString() : nullptr;
        return found != nullptr ? *found : QString();
    };
    return text(u"content_class"_s) + u':' + text(u"key"_s);
}

ProtocolResult<Manifest> Manifest::create(const QString& environment, const QString& channel,
                                          const QString& membership, const CanonicalValue& boundary,
                                          const CanonicalList& entries) {
    Manifest manifest;
    manifest.environment_ = environment;
    manifest.channel_ = channel;
    manifest.membership_ = membership;
    const auto frozenBoundary = freezeCanonical(boundary);
    CORVEL_PROTOCOL_TRY(frozenBoundary);
    for (const CanonicalValue& entry : entries) {
        CORVEL_PROTOCOL_TRY(object(entry));
        const auto frozen = freezeCanonical(entry);
        CORVEL_PROTOCOL_TRY(frozen);
        manifest.entries_.append(*frozen);
    }

    CORVEL_PROTOCOL_TRY(hexDigest(environment));
    CORVEL_PROTOCOL_TRY(hexDigest(membership));
    CORVEL_PROTOCOL_TRY(validateWireType(u"channel", channel));
    CORVEL_PROTOCOL_TRY(readVector(*frozenBoundary));
    manifest.boundary_ = *frozenBoundary->toArray();

    QSet<QString> keys;
    for (const CanonicalValue& entry : std::as_const(manifest.entries_)) {
        CORVEL_PROTOCOL_TRY(validateWireType(u"entry", entry));
        const QString key = entryKey(*entry.toObject());
        CORVEL_PROTOCOL_TRY(requireProtocol(!keys.contains(key), "duplicate_manifest_entry"));
        keys.insert(key);
    }
    return manifest;
}

ProtocolResult<QString> Manifest::root() const {
    CanonicalMap classes;
    for (const QString& contentClass : manifestContentClasses()) {
        QList<std::pair<QString, CanonicalValue>> selected;
        for (const CanonicalValue& entry : entries_) {
            const CanonicalMap& map = *entry.toObject();
            if (manifestTextAt(map, u"content_class"_s) == contentClass) {
                selected.append({manifestTextAt(map, u"key"_s), entry});
            }
        }
        std::sort(selected.begin(), selected.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        CanonicalList ordered;
        ordered.reserve(selected.size());
        for (const auto& item : std::as_const(selected)) {
            ordered.append(item.second);
        }
        const auto digest = manifestClassDigest(ordered);
        CORVEL_PROTOCOL_TRY(digest);
        classes.insert(contentClass, *digest);
    }
    return contentDigest(u"manifest_root", CanonicalMap{
                                               {u"environment"_s, environment_},
                                               {u"channel"_s, channel_},
                                               {u"membership"_s, membership_},
                                               {u"boundary"_s, boundary_},
                                               {u"classes"_s, classes},
                                               {u"content_contract"_s, u"1"_s},
                                           });
}

ProtocolResult<QString> manifestClassDigest(const CanonicalList& entries) {
    // Fed entry by entry, so a large class is never joined into one buffer.
    base::Sha256 sha;
    sha.update(QByteArrayView(kProtocolIdentifier));
    sha.update("/manifest_class\n");
    const CanonicalMap* previous = nullptr;
    for (const CanonicalValue& entry : entries) {
        CORVEL_PROTOCOL_TRY(validateWireType(u"entry", entry));
        const CanonicalMap& map = *entry.toObject();
        CORVEL_PROTOCOL_TRY(requireProtocol(
            previous == nullptr ||
                (manifestTextAt(map, u"content_class"_s) ==
                     manifestTextAt(*previous, u"content_class"_s) &&
                 manifestTextAt(*previous, u"key"_s) < manifestTextAt(map, u"key"_s)),
            "invalid_manifest_class_order"));
        previous = &map;
        const auto bytes = canonicalBytes(entry);
        CORVEL_PROTOCOL_TRY(bytes);
        sha.update(*bytes);
        sha.update("\n");
    }
    return base::toLowerHex(sha.finish());
}

ProtocolResult<ReconciliationDifference> compareManifests(const Manifest& first,
                                                          const Manifest& second) {
    const auto firstBoundary = contentDigest(u"boundary", first.boundary());
    CORVEL_PROTOCOL_TRY(firstBoundary);
    const auto secondBoundary = contentDigest(u"boundary", second.boundary());
    CORVEL_PROTOCOL_TRY(secondBoundary);
    CORVEL_PROTOCOL_TRY(requireProtocol(
        first.environment() == second.environment() && first.channel() == second.channel() &&
            first.membership() == second.membership() && *firstBoundary == *secondBoundary,
        "incomparable_manifest_boundary"));
    const QHash<QString, QString> ours = hashesByKey(first);
    const QHash<QString, QString> theirs = hashesByKey(second);
    ReconciliationDifference difference;
    for (auto it = ours.constBegin(); it != ours.constEnd(); ++it) {
        const auto other = theirs.constFind(it.key());
        if (other == theirs.constEnd()) {
            difference.onlyInFirst.append(it.key());
        } else if (other.value() != it.value()) {
            difference.differing.append(it.key());
        }
    }
    for (auto it = theirs.constBegin(); it != theirs.constEnd(); ++it) {
        if (!ours.contains(it.key())) {
            difference.onlyInSecond.append(it.key());
        }
    }
    difference.onlyInFirst = sortedKeys(std::move(difference.onlyInFirst));
    difference.onlyInSecond = sortedKeys(std::move(difference.onlyInSecond));
    difference.differing = sortedKeys(std::move(difference.differing));
    return difference;
}

}  // namespace corvel::sync
