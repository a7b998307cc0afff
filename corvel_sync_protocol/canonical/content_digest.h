#pragma once

#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

namespace corvel::sync {

// First part of every digest input, signing input and wire envelope.
inline constexpr char kProtocolIdentifier[] = "brimwell-sync/1";

// A digest purpose: 1 to 48 of a-z and '_'.
bool isHashPurpose(QStringView purpose) noexcept;

// Lower-case hex SHA-256 of "brimwell-sync/1/" purpose "\n" canonicalBytes(value).
// Fails with "invalid_hash_purpose" or any code of canonicalBytes.
ProtocolResult<QString> contentDigest(QStringView purpose, const CanonicalValue& value);

// The bytes that contentDigest hashes, unhashed: what device signatures and the
// pairing check code are made over.
ProtocolResult<QByteArray> signingBytes(QStringView purpose, const CanonicalMap& map);

// Digest of "brimwell-sync/1/" purpose "/rows\n" then, per row, its canonical
// bytes and "\n". Each row is bounded like any canonical value; the stream is not.
ProtocolResult<QString> recordStreamDigest(QStringView purpose, const CanonicalList& rows);

// The same digest fed one row at a time, for rows that are never held together.
class RecordStreamDigest {
public:
    static ProtocolResult<RecordStreamDigest> start(QStringView purpose);

    RecordStreamDigest(RecordStreamDigest&&) noexcept;
    RecordStreamDigest& operator=(RecordStreamDigest&&) noexcept;
    ~RecordStreamDigest();

    // A failing row leaves the digest unusable; using it after a failure or after
    // finish() is a programmer error (std::logic_error).
    ProtocolCheck add(const CanonicalValue& row);
    ProtocolResult<QString> finish();

private:
    struct State;
    explicit RecordStreamDigest(std::unique_ptr<State> state);
    void requireUsable() const;
    std::unique_ptr<State> state_;
};

// Most bytes (prefix included) that one bounded tree may hand to its sink.
inline constexpr qint64 kBoundedTreeMaxBytes = 67'108'864;

using ByteSink = std::function<void(QByteArrayView)>;

// Writes "brimwell-sync/1/" purpose "/atomic-tree-v1\n" and then the canonical
// JSON of a tree of lists and maps to the sink, leaf by leaf: each leaf is a
// canonical scalar of at most 1,048,576 bytes, the whole at most 64 MiB. Fails
// with "invalid_hash_purpose", "too_deep", "invalid_key",
// "aggregate_proof_capacity" or a code of canonicalBytes for a leaf or key.
ProtocolCheck writeBoundedTree(QStringView purpose, const CanonicalValue& tree,
                               const ByteSink& sink);

// SHA-256 hex of what writeBoundedTree writes.
ProtocolResult<QString> boundedTreeDigest(QStringView purpose, const CanonicalValue& tree);

}  // namespace corvel::sync
