#include "corvel_sync_protocol/canonical/content_digest.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_sync_protocol/canonical/canonical_writer.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace corvel::sync {

namespace {

using base::JsonValue;

QByteArray prefix(QStringView purpose, const char* suffix) {
    QByteArray bytes(kProtocolIdentifier);
    bytes.append('/');
    bytes.append(purpose.toLatin1());
    bytes.append(suffix);
    return bytes;
}

ProtocolCheck requirePurpose(QStringView purpose) {
    return requireProtocol(isHashPurpose(purpose), "invalid_hash_purpose");
}

// Hands the canonical JSON of a tree to a sink leaf by leaf, within a budget
// of bytes for the whole and the canonical limits for each leaf.
class BoundedTreeWriter {
public:
    explicit BoundedTreeWriter(const ByteSink& sink) : sink_(sink) {}

    ProtocolCheck feed(QByteArrayView bytes) {
        if (bytes.size() > kBoundedTreeMaxBytes - written_) {
            return protocolFailure(QStringLiteral("aggregate_proof_capacity"));
        }
        written_ += bytes.size();
        sink_(bytes);
        return {};
    }

    ProtocolCheck visit(const JsonValue& value, int depth) {
        if (depth > kCanonicalMaxDepth) {
            return protocolFailure(QStringLiteral("too_deep"));
        }
        if (const auto* list = value.toArray()) {
            if (depth >= kCanonicalMaxDepth) {
                return protocolFailure(QStringLiteral("too_deep"));
            }
            CORVEL_PROTOCOL_TRY(feed("["));
            bool first = true;
            for (const JsonValue& element : *list) {
                if (!first) {
                    CORVEL_PROTOCOL_TRY(feed(","));
                }
                first = false;
                CORVEL_PROTOCOL_TRY(visit(element, depth + 1));
            }
            return feed("]");
        }
        if (const auto* map = value.toObject()) {
            if (depth >= kCanonicalMaxDepth) {
                return protocolFailure(QStringLiteral("too_deep"));
            }
            // Keys of a JsonObject are always text; each is held to the key
            // pattern as it is reached.
            std::vector<const base::JsonObject::Member*> sorted;
            sorted.reserve(static_cast<std::size_t>(map->size()));
            for (const auto& member : map->members()) {
                sorted.push_back(&member);
            }
            std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
                return QStringView(a->first).compare(QStringView(b->first)) < 0;
            });
            CORVEL_PROTOCOL_TRY(feed("{"));
            bool first = true;
            for (const auto* member : sorted) {
                if (!isCanonicalKey(member->first)) {
                    return protocolFailure(QStringLiteral("invalid_key"));
                }
                if (!first) {
                    CORVEL_PROTOCOL_TRY(feed(","));
                }
                first = false;
                auto key = canonicalBytes(JsonValue(member->first));
                if (!key) {
                    return std::unexpected(std::move(key).error());
                }
                CORVEL_PROTOCOL_TRY(feed(*key));
                CORVEL_PROTOCOL_TRY(feed(":"));
                CORVEL_PROTOCOL_TRY(visit(member->second, depth + 1));
            }
            return feed("}");
        }
        auto leaf = canonicalBytes(value);
        if (!leaf) {
            return std::unexpected(std::move(leaf).error());
        }
        return feed(*leaf);
    }

private:
    const ByteSink& sink_;
    qint64 written_ = 0;
};

}  // namespace

bool isHashPurpose(QStringView purpose) noexcept {
    if (purpose.isEmpty() || purpose.size() > 48) {
        return false;
    }
    return std::all_of(purpose.begin(), purpose.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || c == u'_'; });
}

ProtocolResult<QString> contentDigest(QStringView purpose, const CanonicalValue& value) {
    CORVEL_PROTOCOL_TRY(requirePurpose(purpose));
    const QByteArray head = prefix(purpose, "\n");
    // The bytes are hashed as they are written, never held whole.
    base::Sha256 sha;
    sha.update(head);
    if (tryStreamCanonical(value, [&sha](QByteArrayView piece) { sha.update(piece); })) {
        return base::toLowerHex(sha.finish());
    }
    // A value the quick writer refuses: the exact one names the rule it breaks.
    auto bytes = canonicalBytes(value);
    if (!bytes) {
        return std::unexpected(std::move(bytes).error());
    }
    return base::toLowerHex(base::Sha256::digest(head + *bytes));
}

ProtocolResult<QByteArray> signingBytes(QStringView purpose, const CanonicalMap& map) {
    CORVEL_PROTOCOL_TRY(requirePurpose(purpose));
    auto bytes = canonicalBytes(JsonValue(map));
    if (!bytes) {
        return std::unexpected(std::move(bytes).error());
    }
    QByteArray input = prefix(purpose, "\n");
    input.append(*bytes);
    return input;
}

struct RecordStreamDigest::State {
    base::Sha256 sha;
    bool failed = false;
};

RecordStreamDigest::RecordStreamDigest(std::unique_ptr<State> state) : state_(std::move(state)) {}
RecordStreamDigest::RecordStreamDigest(RecordStreamDigest&&) noexcept = default;
RecordStreamDigest& RecordStreamDigest::operator=(RecordStreamDigest&&) noexcept = default;
RecordStreamDigest::~RecordStreamDigest() = default;

void RecordStreamDigest::requireUsable() const {
    if (!state_ || state_->failed) {
        throw std::logic_error("RecordStreamDigest used after it failed or finished");
    }
}

ProtocolResult<RecordStreamDigest> RecordStreamDigest::start(QStringView purpose) {
    CORVEL_PROTOCOL_TRY(requirePurpose(purpose));
    auto state = std::make_unique<State>();
    state->sha.update(prefix(purpose, "/rows\n"));
    return RecordStreamDigest(std::move(state));
}

ProtocolCheck RecordStreamDigest::add(const CanonicalValue& row) {
    requireUsable();
    auto bytes = canonicalBytes(row);
    if (!bytes) {
        state_->failed = true;
        return std::unexpected(std::move(bytes).error());
    }
    state_->sha.update(*bytes);
    state_->sha.update("\n");
    return {};
}

ProtocolResult<QString> RecordStreamDigest::finish() {
    requireUsable();
    auto state = std::move(state_);
    return base::toLowerHex(state->sha.finish());
}

ProtocolResult<QString> recordStreamDigest(QStringView purpose, const CanonicalList& rows) {
    auto digest = RecordStreamDigest::start(purpose);
    if (!digest) {
        return std::unexpected(std::move(digest).error());
    }
    for (const CanonicalValue& row : rows) {
        CORVEL_PROTOCOL_TRY(digest->add(row));
    }
    return digest->finish();
}

ProtocolCheck writeBoundedTree(QStringView purpose, const CanonicalValue& tree,
                               const ByteSink& sink) {
    CORVEL_PROTOCOL_TRY(requirePurpose(purpose));
    BoundedTreeWriter writer(sink);
    CORVEL_PROTOCOL_TRY(writer.feed(prefix(purpose, "/atomic-tree-v1\n")));
    return writer.visit(tree, 0);
}

ProtocolResult<QString> boundedTreeDigest(QStringView purpose, const CanonicalValue& tree) {
    base::Sha256 sha;
    CORVEL_PROTOCOL_TRY(
        writeBoundedTree(purpose, tree, [&sha](QByteArrayView bytes) { sha.update(bytes); }));
    return base::toLowerHex(sha.finish());
}

}  // namespace corvel::sync
