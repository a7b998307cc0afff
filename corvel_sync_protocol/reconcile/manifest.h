#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>
#include <QStringList>

namespace corvel::sync {

// Every piece of replicated content named by class and key with its hash, cut at
// one journal boundary. Two replicas that hold the same data have equal roots.
class Manifest {
public:
    // Fails with "invalid_digest" (environment, membership), "invalid_enum"
    // (channel), the vector codes (boundary), "expected_object" and the "entry"
    // codes (entries), and "duplicate_manifest_entry" when two entries share a key.
    static ProtocolResult<Manifest> create(const QString& environment, const QString& channel,
                                           const QString& membership,
                                           const CanonicalValue& boundary,
                                           const CanonicalList& entries);

    const QString& environment() const { return environment_; }
    const QString& channel() const { return channel_; }
    const QString& membership() const { return membership_; }
    const CanonicalList& boundary() const { return boundary_; }
    // Frozen, in the order given.
    const CanonicalList& entries() const { return entries_; }

    // contentDigest("manifest_root", {environment, channel, membership, boundary,
    // classes: each content class to its class digest, content_contract: "1"}).
    ProtocolResult<QString> root() const;

private:
    Manifest() = default;

    QString environment_;
    QString channel_;
    QString membership_;
    CanonicalList boundary_;
    CanonicalList entries_;
};

// The content classes in the order the root lists them.
const QStringList& manifestContentClasses();

// SHA-256 over "brimwell-sync/1/manifest_class\n" and, per entry, its canonical
// bytes and "\n". The entries must be valid, of one class and in strictly
// ascending key order ("invalid_manifest_class_order").
ProtocolResult<QString> manifestClassDigest(const CanonicalList& entries);

// The content class, ":" and the key.
QString entryKey(const CanonicalMap& entry);

// Entry keys that differ between two manifests, each list sorted by code unit.
// The manifests agree when all three are empty.
struct ReconciliationDifference {
    QStringList onlyInFirst;
    QStringList onlyInSecond;
    QStringList differing;

    bool agrees() const {
        return onlyInFirst.isEmpty() && onlyInSecond.isEmpty() && differing.isEmpty();
    }
};

// Manifests made under another scope or membership, or at another boundary, are
// not compared: "incomparable_manifest_boundary".
ProtocolResult<ReconciliationDifference> compareManifests(const Manifest& first,
                                                          const Manifest& second);

}  // namespace corvel::sync
