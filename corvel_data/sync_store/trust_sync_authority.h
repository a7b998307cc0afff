#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace corvel::data {

// The verified trust state of the device group, as the sync store asks it. The trust layer
// implements it. Every refusal is thrown as a sync::SyncFailure with the trust layer's code.
class TrustSyncAuthority {
public:
    virtual ~TrustSyncAuthority() = default;

    // The digest of the current verified membership ("enrollment_required" when this device is
    // not admitted).
    virtual QString currentMembership() = 0;
    // The device ids of the trusted peers of the current snapshot.
    virtual QSet<QString> activePeers() = 0;
    // Refuses when a current-dataset check is registered and the generation is not the group's
    // current dataset; without one it does nothing.
    virtual void requireCurrentDataset(const QString& generation) = 0;
    // Only the wire shape "clock".
    virtual void verifyClock(const sync::CanonicalMap& clock) = 0;
    // A "clock_calibration" proof authorised by the membership its anchor names
    // ("clock_not_authorized").
    virtual void verifyClockProof(const sync::CanonicalMap& proof) = 0;
    // A "checkpoint" wire message (its canonical bytes) signed by `peer`
    // ("checkpoint_not_authorized", "unknown_membership").
    virtual void verifyCheckpoint(const QString& peer, const QByteArray& message) = 0;
    // A signed operation {"operation", "signature"} of an active member
    // ("operation_not_authorized", "dataset_certificate_required", "trust_changed").
    virtual void verifyOperation(const sync::CanonicalMap& signedOperation) = 0;
    // The same inside the dataset a certificate commits.
    virtual void verifyDatasetOperation(const sync::CanonicalMap& certificate,
                                        const sync::CanonicalMap& signedOperation) = 0;
    // The group commit of a dataset certificate; returns the issuing member's origin.
    virtual QString verifyReplacement(const sync::CanonicalMap& certificate) = 0;
};

// This device's signatures over sync values (Ed25519 over the signing input of purpose and
// value, unpadded base64url). The trust layer's device repository implements it; refusals are
// thrown as sync::SyncFailure ("enrollment_required", "wrong_authority", "purpose_not_allowed",
// "concurrent_trust_change").
class SyncProofSigner {
public:
    virtual ~SyncProofSigner() = default;
    virtual QString signSyncProof(const QString& purpose, const sync::CanonicalMap& value) = 0;
};

// The blob files whose bytes were checked against their digest.
class VerifiedBlobFiles {
public:
    virtual ~VerifiedBlobFiles() = default;
    // True when the file of the hash is complete and matches it; a file-system failure throws
    // the sync failure "blob_storage".
    virtual bool hasVerifiedBytes(const QString& hash) = 0;
};

}  // namespace corvel::data
