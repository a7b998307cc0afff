#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QHash>

#include <stdexcept>

namespace corvel::data {

namespace {

using namespace Qt::Literals::StringLiterals;

SyncStore::OriginRow originsRowOf(const SqlRow& row) {
    SyncStore::OriginRow origin{row.text(u"origin"), row.text(u"applied"), row.text(u"staged"),
                                std::nullopt};
    if (!row.isNull(u"head")) {
        origin.head = row.text(u"head");
    }
    return origin;
}

// The text of `value` lowered to `ceiling` where it is greater.
void originsLower(QString& value, std::uint64_t ceiling) {
    if (sequenceValue(value) > ceiling) {
        value = sequenceText(ceiling);
    }
}

sync::CanonicalMap originsMapAt(const sync::CanonicalMap& map, const QString& key) {
    return protocolValue(sync::object(map.value(key)));
}

QString originsTextAt(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue* value = map.find(key);
    const QString* text = value != nullptr ? value->toString() : nullptr;
    protocolCheck(sync::requireProtocol(text != nullptr, "expected_text"));
    return *text;
}

struct OriginsAnchor {
    QString origin;
    QString baseMs;
    QString quality;
    sync::CanonicalValue previous;
};

OriginsAnchor originsAnchorOf(const sync::CanonicalMap& proof) {
    const sync::CanonicalMap anchor = originsMapAt(proof, u"anchor"_s);
    OriginsAnchor read{originsTextAt(anchor, u"origin"_s), originsTextAt(anchor, u"base_ms"_s),
                       originsTextAt(anchor, u"quality"_s), anchor.value(u"previous"_s)};
    (void)sequenceValue(read.baseMs);
    return read;
}

}  // namespace

SyncStore::OriginRow SyncStore::origin(const QString& origin) {
    sql("INSERT OR IGNORE INTO bw_sync_origins VALUES (?,'0','0',NULL)", {origin});
    const QList<SqlRow> rows = query("SELECT * FROM bw_sync_origins WHERE origin=?", {origin});
    if (rows.size() != 1) {
        throw std::logic_error("origin row not written");
    }
    return originsRowOf(rows.front());
}

sync::CanonicalList SyncStore::context() {
    sync::CanonicalList points;
    for (const SqlRow& row :
         query("SELECT origin,applied FROM bw_sync_origins WHERE applied!='0' ORDER BY origin")) {
        points.append(sync::CanonicalMap{{u"origin"_s, row.text(u"origin")},
                                         {u"seq"_s, row.text(u"applied")}});
    }
    return points;
}

QList<SyncStore::OriginRow> SyncStore::coverageOrigins() {
    QList<OriginRow> origins;
    QHash<QString, qsizetype> index;
    for (const SqlRow& row : query("SELECT * FROM bw_sync_origins ORDER BY origin")) {
        index.insert(row.text(u"origin"), origins.size());
        origins.append(originsRowOf(row));
    }
    for (const SqlRow& row :
         query("SELECT origin,seq FROM bw_sync_operations WHERE state='sign_pending'")) {
        const auto found = index.constFind(row.text(u"origin"));
        if (found == index.constEnd()) {
            continue;
        }
        // A journalled sequence is positive, so seq - 1 does not wrap.
        const std::uint64_t below = sequenceValue(row.text(u"seq")) - 1;
        OriginRow& origin = origins[*found];
        originsLower(origin.applied, below);
        originsLower(origin.staged, below);
    }
    for (OriginRow& origin : origins) {
        std::uint64_t signedPrefix = 0;
        for (const SqlRow& row :
             query("SELECT seq FROM bw_sync_operations WHERE origin=? AND signed "
                   "IS NOT NULL ORDER BY length(seq),seq",
                   {origin.origin})) {
            if (row.text(u"seq") != sequenceText(signedPrefix + 1)) {
                break;
            }
            ++signedPrefix;
        }
        originsLower(origin.applied, signedPrefix);
        originsLower(origin.staged, signedPrefix);
    }
    return origins;
}

void SyncStore::requireClock(const sync::ProtocolOperation& operation) {
    const sync::CanonicalMap clock = originsMapAt(operation.value(), u"clock"_s);
    authority().verifyClock(clock);
    const QList<SqlRow> rows = query("SELECT proof FROM bw_sync_clock_proofs WHERE id=?",
                                     {originsTextAt(clock, u"anchor"_s)});
    requireSync(!rows.isEmpty(), "clock_proof_missing");
    const sync::CanonicalMap proof = object(rows.front().bytes(u"proof"));
    const OriginsAnchor anchor = originsAnchorOf(proof);
    requireSync(anchor.origin == operation.origin(), "wrong_clock_anchor");
    authority().verifyClockProof(proof);
    requireSync(sequenceValue(originsTextAt(clock, u"millis"_s)) >= sequenceValue(anchor.baseMs),
                "clock_floor_invalid");
    requireSync(
        anchor.quality != u"uncertain" || originsTextAt(clock, u"quality"_s) == u"uncertain",
        "clock_floor_invalid");
}

void SyncStore::verifyClockStep(const sync::ProtocolOperation& operation) {
    const sync::CanonicalMap clock = originsMapAt(operation.value(), u"clock"_s);
    const QString anchorId = originsTextAt(clock, u"anchor"_s);
    const QList<SqlRow> rows =
        query("SELECT proof FROM bw_sync_clock_proofs WHERE id=?", {anchorId});
    requireSync(!rows.isEmpty(), "clock_proof_missing");
    const OriginsAnchor anchor = originsAnchorOf(object(rows.front().bytes(u"proof")));
    if (anchor.quality != u"uncertain") {
        return;
    }

    // An atomic command carries its first member's clock, so its predecessor is the one before
    // that member.
    const std::uint64_t sequence = operation.firstSequence();
    std::optional<sync::CanonicalMap> previousClock;
    if (sequence > 1) {
        const QList<SqlRow> previous =
            query("SELECT unsigned FROM bw_sync_operations WHERE origin=? AND seq=?",
                  {operation.origin(), sequenceText(sequence - 1)});
        if (!previous.isEmpty()) {
            const sync::ProtocolOperation decoded =
                journal::decodeResolutionInput(previous.front().bytes(u"unsigned"));
            previousClock = originsMapAt(decoded.value(), u"clock"_s);
        }
    }

    if (previousClock && originsTextAt(*previousClock, u"anchor"_s) == anchorId) {
        return;
    }
    if (previousClock &&
        anchor.previous == sync::CanonicalValue(originsTextAt(*previousClock, u"anchor"_s)) &&
        anchor.baseMs == originsTextAt(*previousClock, u"millis"_s)) {
        return;
    }
    if (const QString* earlierId = anchor.previous.toString()) {
        const QList<SqlRow> earlierRows =
            query("SELECT proof FROM bw_sync_clock_proofs WHERE id=?", {*earlierId});
        if (!earlierRows.isEmpty()) {
            const sync::CanonicalMap earlierProof = object(earlierRows.front().bytes(u"proof"));
            authority().verifyClockProof(earlierProof);
            const OriginsAnchor earlier = originsAnchorOf(earlierProof);
            if (earlier.quality == u"anchored" && earlier.origin == operation.origin() &&
                earlier.baseMs == anchor.baseMs &&
                (!previousClock || sequenceValue(earlier.baseMs) >=
                                       sequenceValue(originsTextAt(*previousClock, u"millis"_s)))) {
                return;
            }
        }
    }
    failSync("clock_floor_invalid");
}

void SyncStore::verifyOperation(const sync::CanonicalMap& signedOperation) {
    if (const std::optional<sync::CanonicalMap> certificate = d_->certificate()) {
        authority().verifyDatasetOperation(*certificate, signedOperation);
    } else {
        authority().verifyOperation(signedOperation);
    }
}

}  // namespace corvel::data
