#pragma once

// A sync store attached to a real workspace database file (schema 61) with the trust doubles of
// sync_test_trust.h, and the few steps the resolution, evidence and view tests need to lay down a
// journal of signed operations: keeping clock proofs, signing operations of a member, and bringing
// them into the journal the way an incoming apply does.

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/decimal_sequence.h"
#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/projection_commit.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/tests/sync_store/sync_test_trust.h"
#include "corvel_data/tests/sync_store/trusted_store_fixture.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace corvel::data::testing {

// Members of canonical maps: empty when absent or of another kind.
inline QString textField(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue value = map.value(key);
    const QString* text = value.toString();
    return text != nullptr ? *text : QString();
}

inline sync::CanonicalMap mapField(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue value = map.value(key);
    const sync::CanonicalMap* member = value.toObject();
    return member != nullptr ? *member : sync::CanonicalMap();
}

inline sync::CanonicalList listField(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue value = map.value(key);
    const sync::CanonicalList* member = value.toArray();
    return member != nullptr ? *member : sync::CanonicalList();
}

// {"origin", "seq"} points sorted by origin, as a context or coverage vector lists them.
inline sync::CanonicalList journalPoints(QList<std::pair<QString, std::uint64_t>> entries) {
    std::sort(entries.begin(), entries.end());
    sync::CanonicalList points;
    for (const auto& [origin, seq] : entries) {
        points.append(sync::CanonicalMap{{QStringLiteral("origin"), origin},
                                         {QStringLiteral("seq"), QString::number(seq)}});
    }
    return points;
}

class SignedJournalTest : public TrustedStoreTest {
protected:
    SignedJournalTest() {
        // Four members: the desktop and three peers whose histories can see each other.
        trust = std::make_shared<TestTrustAuthority>(4);
        clock = std::make_shared<TestOriginClock>(trust, 0);
    }

    void SetUp() override {
        TrustedStoreTest::SetUp();
        ASSERT_TRUE(store);
    }

    QString originOf(int member) const { return trust->member(member).origin; }

    // The proof retainProof kept last for the member.
    sync::CanonicalMap proofOf(int member) const { return proofs_.value(member); }

    // An anchored proof of the member's origin, issued by the owner, kept in the journal.
    sync::CanonicalMap retainProof(int member, std::uint64_t baseMs = 1000) {
        const sync::CanonicalMap proof =
            trust->clockProof(member, 0, baseMs, QStringLiteral("anchored"));
        store->retainClockProof({}, proof);
        proofs_.insert(member, proof);
        return proof;
    }

    // The body of an operation of the member on its kept proof: sequence, its predecessor's id,
    // the context and one change per record id (entity "listing", unit "record").
    sync::CanonicalMap body(int member, std::uint64_t seq, const std::optional<QString>& prev,
                            const sync::CanonicalList& context, std::uint64_t millis,
                            const QStringList& records, std::uint64_t counter = 0) const {
        sync::testing::OperationRecipe recipe = trust->recipe(member);
        recipe.seq = seq;
        recipe.prev = prev ? sync::CanonicalValue(*prev) : sync::CanonicalValue();
        // An operation after the first also names its own predecessor in its context.
        recipe.context = context;
        if (seq > 1) {
            QList<std::pair<QString, std::uint64_t>> entries{{recipe.origin, seq - 1}};
            for (const sync::CanonicalValue& point : context) {
                const sync::CanonicalMap map = *point.toObject();
                if (textField(map, QStringLiteral("origin")) != recipe.origin) {
                    entries.append({textField(map, QStringLiteral("origin")),
                                    textField(map, QStringLiteral("seq")).toULongLong()});
                }
            }
            recipe.context = journalPoints(entries);
        }
        recipe.clock = clockUnder(proofs_.value(member), millis, counter);
        for (const QString& record : records) {
            recipe.changes.append(sync::testing::change(QStringLiteral("listing"), record));
        }
        return recipe.body();
    }

    sync::ProtocolOperation operationOf(const sync::CanonicalMap& body) const {
        return sync::ProtocolOperation::create(body).value();
    }

    sync::CanonicalMap signedOf(int member, const sync::CanonicalMap& body) const {
        return trust->sign(member, body);
    }

    // What an incoming apply leaves: the row "applied" with its signature, the origin's pointers
    // moved to it and its resolution rows.
    sync::ProtocolOperation apply(int member, const sync::CanonicalMap& body,
                                  bool retainEvidence = true) {
        const sync::ProtocolOperation operation = operationOf(body);
        const sync::CanonicalMap signedOperation = signedOf(member, body);
        store->transaction({}, [&](const OwnerCallContext&) {
            journal::insert(database->connection(), operation, false, signedOperation);
            store->sql("UPDATE bw_sync_operations SET state='applied' WHERE id=?",
                       {operation.id()});
            movePointers(operation);
            store->recordResolution(operation, receiveCommit(), std::nullopt, nullptr,
                                    retainEvidence);
        });
        return operation;
    }

    // A local save of this desktop that is not signed yet.
    sync::ProtocolOperation commitPending(const sync::CanonicalMap& body) {
        const sync::ProtocolOperation operation = operationOf(body);
        store->transaction({}, [&](const OwnerCallContext&) {
            journal::insert(database->connection(), operation, true);
            movePointers(operation);
            store->recordResolution(operation, receiveCommit());
        });
        return operation;
    }

    // A chain of `count` applied operations of the member from sequence 1, one change each and
    // one millisecond apart from `millis`; returns them in sequence order.
    QList<sync::ProtocolOperation> applyChain(int member, int count, std::uint64_t millis,
                                              const sync::CanonicalList& context = {}) {
        QList<sync::ProtocolOperation> chain;
        for (int i = 0; i < count; ++i) {
            const std::optional<QString> prev =
                chain.isEmpty() ? std::nullopt : std::optional(chain.back().id());
            chain.append(apply(
                member, body(member, std::uint64_t(i + 1), prev, context, millis + std::uint64_t(i),
                             {QStringLiteral("m%1-%2").arg(member).arg(i + 1)})));
        }
        return chain;
    }

    static ProjectionCommit receiveCommit() {
        return ProjectionCommit{QStringLiteral("canonical_replica_receive_v1"),
                                sync::testing::hex('d'), std::nullopt};
    }

    // A statement on the file through a connection of its own, as the sqlite3 tool would run it.
    void rawSql(const QByteArray& sql) {
        auto connection = sqlite::Connection::open(path(), {});
        ASSERT_TRUE(connection.has_value());
        runStatement(*connection, sql);
    }

    QList<SqlRow> rawRows(const QByteArray& sql, const QVariantList& arguments = {}) {
        auto connection = sqlite::Connection::open(path(), {});
        if (!connection) {
            ADD_FAILURE() << "cannot open the database file";
            return {};
        }
        return selectRows(*connection, sql, arguments);
    }

    qint64 count(const char* table) {
        return rawRows(QByteArray("SELECT count(*) AS n FROM ") + table)
            .front()
            .value(u"n")
            .toLongLong();
    }

    QString verifiedOutcome() {
        return failureCode([&] {
            store->readVerifiedView(
                {}, [](const OwnerCallContext&, SyncTransaction&, const JournalView&) {});
        });
    }

private:
    void movePointers(const sync::ProtocolOperation& operation) {
        const SyncStore::OriginRow row = store->origin(operation.origin());
        const QString seq = sequenceText(operation.sequence());
        if (sequenceLess(row.applied, seq)) {
            store->sql("UPDATE bw_sync_origins SET applied=?,staged=?,head=? WHERE origin=?",
                       {seq, sequenceLess(row.staged, seq) ? seq : row.staged, operation.id(),
                        operation.origin()});
        }
    }

    QHash<int, sync::CanonicalMap> proofs_;
};

}  // namespace corvel::data::testing
