#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QString>

#include <cstdint>

namespace corvel::sync {

// The record that announces a new generation of a scope's dataset (a restore that
// replaces all records on every paired device). Every operation of the new dataset
// names its id as "generation"; the record names the generation it replaces.
class DatasetReplacement {
public:
    // Holds its own frozen canonical copy. Fails with "unknown_or_missing_field",
    // "invalid_digest", "unsupported_contract", "invalid_enum", the decimal codes,
    // "unsupported_schema", or "dataset_initial_parent_mismatch" when a first
    // replacement does not follow the scope's initial dataset.
    static ProtocolResult<DatasetReplacement> create(const CanonicalValue& map);

    // The frozen record.
    const CanonicalMap& record() const { return record_; }
    // contentDigest("dataset_replacement", record).
    QString id() const;
    // A fresh copy, decoded again from the record's canonical bytes.
    CanonicalMap data() const;

    const QString& environment() const { return environment_; }
    const QString& channel() const { return channel_; }
    // The membership that certified the replacement.
    const QString& membership() const { return membership_; }
    // The device that proposed it.
    const QString& issuer() const { return issuer_; }
    std::uint64_t sequence() const { return sequence_; }
    const QString& previous() const { return previous_; }

    // This replacement must follow the installed one (none: the initial dataset).
    // Fails with "dataset_parent_missing", "dataset_scope_mismatch" or
    // "dataset_parent_mismatch".
    ProtocolCheck requireSuccessorOf(const DatasetReplacement* current) const;

    // A staged candidate must have exactly the announced content. Fails with
    // "invalid_digest" or "dataset_candidate_mismatch".
    ProtocolCheck verifyCandidate(const QString& documentsDigest,
                                  const QString& recordsDigest) const;

    // The dataset a decoded message speaks for: its body's "generation" when
    // present, else the initial dataset of the envelope's environment and channel.
    static ProtocolResult<QString> messageDataset(const CanonicalMap& envelope);

private:
    DatasetReplacement() = default;

    CanonicalMap record_;
    QString environment_;
    QString channel_;
    QString membership_;
    QString issuer_;
    QString previous_;
    std::uint64_t sequence_ = 0;
};

}  // namespace corvel::sync
