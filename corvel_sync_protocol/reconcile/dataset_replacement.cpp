#include "corvel_sync_protocol/reconcile/dataset_replacement.h"

#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/reconcile/initial_dataset.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

namespace corvel::sync {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString& replacementTextAt(const CanonicalMap& map, const QString& key) {
    return *map.find(key)->toString();
}

}  // namespace

ProtocolResult<DatasetReplacement> DatasetReplacement::create(const CanonicalValue& map) {
    const auto bytes = canonicalBytes(map);
    CORVEL_PROTOCOL_TRY(bytes);
    const auto decoded = decodeCanonical(*bytes);
    CORVEL_PROTOCOL_TRY(decoded);
    const auto record = object(*decoded);
    CORVEL_PROTOCOL_TRY(record);
    CORVEL_PROTOCOL_TRY(exactKeys(*record,
                                  u"version environment channel membership issuer run sequence "
                                  u"previous schema content_contract source_sha256 "
                                  u"records_sha256 documents_sha256"));
    for (const QString& key :
         {u"environment"_s, u"membership"_s, u"issuer"_s, u"run"_s, u"previous"_s,
          u"source_sha256"_s, u"records_sha256"_s, u"documents_sha256"_s}) {
        CORVEL_PROTOCOL_TRY(validateWireType(u"hex", *record->find(key)));
    }
    CORVEL_PROTOCOL_TRY(validateWireType(u"one", *record->find(u"version"_s)));
    CORVEL_PROTOCOL_TRY(validateWireType(u"channel", *record->find(u"channel"_s)));
    const auto sequence = unsignedDecimal(*record->find(u"sequence"_s), true);
    CORVEL_PROTOCOL_TRY(sequence);
    CORVEL_PROTOCOL_TRY(validateWireType(u"schema", *record->find(u"schema"_s)));
    CORVEL_PROTOCOL_TRY(validateWireType(u"one", *record->find(u"content_contract"_s)));

    DatasetReplacement replacement;
    replacement.record_ = *record;
    replacement.environment_ = replacementTextAt(*record, u"environment"_s);
    replacement.channel_ = replacementTextAt(*record, u"channel"_s);
    replacement.membership_ = replacementTextAt(*record, u"membership"_s);
    replacement.issuer_ = replacementTextAt(*record, u"issuer"_s);
    replacement.previous_ = replacementTextAt(*record, u"previous"_s);
    replacement.sequence_ = *sequence;
    if (*sequence == 1) {
        const auto initial = initialDataset(replacement.environment_, replacement.channel_);
        CORVEL_PROTOCOL_TRY(initial);
        CORVEL_PROTOCOL_TRY(
            requireProtocol(replacement.previous_ == *initial, "dataset_initial_parent_mismatch"));
    }
    return replacement;
}

QString DatasetReplacement::id() const {
    // The record was read back from its own canonical bytes, so it encodes.
    return contentDigest(u"dataset_replacement", record_).value();
}

CanonicalMap DatasetReplacement::data() const {
    const CanonicalValue frozen = decodeCanonical(canonicalBytes(record_).value()).value();
    return *frozen.toObject();
}

ProtocolCheck DatasetReplacement::requireSuccessorOf(const DatasetReplacement* current) const {
    if (current == nullptr) {
        const auto initial = initialDataset(environment_, channel_);
        CORVEL_PROTOCOL_TRY(initial);
        return requireProtocol(sequence_ == 1 && previous_ == *initial, "dataset_parent_missing");
    }
    CORVEL_PROTOCOL_TRY(
        requireProtocol(environment_ == current->environment_ && channel_ == current->channel_,
                        "dataset_scope_mismatch"));
    return requireProtocol(sequence_ - 1 == current->sequence_ && previous_ == current->id(),
                           "dataset_parent_mismatch");
}

ProtocolCheck DatasetReplacement::verifyCandidate(const QString& documentsDigest,
                                                  const QString& recordsDigest) const {
    CORVEL_PROTOCOL_TRY(validateWireType(u"hex", documentsDigest));
    CORVEL_PROTOCOL_TRY(validateWireType(u"hex", recordsDigest));
    return requireProtocol(replacementTextAt(record_, u"records_sha256"_s) == recordsDigest &&
                               replacementTextAt(record_, u"documents_sha256"_s) == documentsDigest,
                           "dataset_candidate_mismatch");
}

ProtocolResult<QString> DatasetReplacement::messageDataset(const CanonicalMap& envelope) {
    const auto body = object(envelope.value(u"body"_s));
    CORVEL_PROTOCOL_TRY(body);
    if (const CanonicalValue* generation = body->find(u"generation"_s)) {
        CORVEL_PROTOCOL_TRY(validateWireType(u"hex", *generation));
        return *generation->toString();
    }
    const CanonicalValue environment = envelope.value(u"environment"_s);
    const CanonicalValue channel = envelope.value(u"channel"_s);
    CORVEL_PROTOCOL_TRY(validateWireType(u"hex", environment));
    CORVEL_PROTOCOL_TRY(validateWireType(u"channel", channel));
    return initialDataset(*environment.toString(), *channel.toString());
}

}  // namespace corvel::sync
