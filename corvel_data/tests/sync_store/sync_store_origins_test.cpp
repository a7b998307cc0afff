#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/tests/sync_store/trusted_store_fixture.h"
#include "corvel_sync_protocol/reconcile/initial_dataset.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;
using sync::testing::hex;

class SyncStoreOriginsTest : public TrustedStoreTest {
protected:
    // Runs the action inside one store transaction; the outcome as failureCode gives it.
    QString inside(const std::function<void()>& action) {
        return failureCode(
            [&] { store->transaction({}, [&](const OwnerCallContext&) { action(); }); });
    }

    void clearJournal() {
        runStatement(connection(), "DELETE FROM bw_sync_operations");
        runStatement(connection(), "DELETE FROM bw_sync_origins");
    }

    static QString describe(const QList<SyncStore::OriginRow>& rows) {
        QStringList lines;
        for (const SyncStore::OriginRow& row : rows) {
            lines << row.origin.left(1) + u'|' + row.applied + u'|' + row.staged + u'|' +
                         row.head.value_or(u"NULL"_s);
        }
        return lines.join(u' ');
    }

    sync::ProtocolOperation operation(const sync::CanonicalMap& body) {
        return sync::ProtocolOperation::create(body).value();
    }
};

// Operation `seq` of a plain origin (no trust needed: rows only).
sync::ProtocolOperation originsTestOperation(const QString& origin, std::uint64_t seq) {
    sync::testing::OperationRecipe recipe;
    recipe.origin = origin;
    recipe.seq = seq;
    if (seq > 1) {
        recipe.prev = hex('1');
        recipe.context = sync::testing::points({{origin, seq - 1}});
    }
    recipe.changes = {sync::testing::change(u"guest"_s, QString::number(seq))};
    return recipe.build();
}

TEST_F(SyncStoreOriginsTest, OriginRowIsCreatedOnceAndContextListsAppliedOrigins) {
    QList<SyncStore::OriginRow> read;
    EXPECT_EQ(inside([&] {
                  read.append(store->origin(hex('c')));
                  read.append(store->origin(hex('c')));
              }),
              u"ok"_s);
    EXPECT_EQ(describe(read), u"c|0|0|NULL c|0|0|NULL"_s);
    EXPECT_EQ(journalRows("SELECT count(*) FROM bw_sync_origins"), QStringList{u"1"_s});

    runStatement(connection(), "INSERT INTO bw_sync_origins VALUES (?,'7','9',?)",
                 {hex('b'), hex('5')});
    runStatement(connection(), "INSERT INTO bw_sync_origins VALUES (?,'12','12',?)",
                 {hex('a'), hex('6')});
    sync::CanonicalList context;
    EXPECT_EQ(inside([&] {
                  context = store->context();
                  read = {store->origin(hex('b'))};
              }),
              u"ok"_s);
    EXPECT_EQ(context, sync::testing::points({{hex('a'), 12}, {hex('b'), 7}}));
    EXPECT_EQ(describe(read), u"b|7|9|"_s + hex('5'));
}

TEST_F(SyncStoreOriginsTest, CoverageClaimsOnlyTheSignedPrefix) {
    const auto journal = [&](const QString& origin, std::initializer_list<int> signedSeqs,
                             std::initializer_list<int> pendingSeqs, const char* applied,
                             const char* staged) {
        for (int seq : signedSeqs) {
            const sync::ProtocolOperation op = originsTestOperation(origin, seq);
            journal::insert(connection(), op, false, sync::testing::signedOperation(op.value()));
        }
        for (int seq : pendingSeqs) {
            journal::insert(connection(), originsTestOperation(origin, seq), true);
        }
        runStatement(connection(), "INSERT INTO bw_sync_origins VALUES (?,?,?,NULL)",
                     {origin, QString::fromLatin1(applied), QString::fromLatin1(staged)});
    };
    journal(hex('a'), {1, 2, 4}, {}, "4", "4");                          // a gap at 3
    journal(hex('b'), {1, 2}, {3}, "3", "3");                            // 3 not yet signed
    journal(hex('c'), {1, 2, 3}, {}, "2", "3");                          // nothing to lower
    journal(hex('d'), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, "10", "10");  // "10" after "9"
    journal(hex('e'), {}, {1}, "0", "0");
    journal(hex('f'), {1, 2, 3, 4}, {6}, "4", "4");  // pending beyond the prefix

    QList<SyncStore::OriginRow> coverage;
    EXPECT_EQ(inside([&] { coverage = store->coverageOrigins(); }), u"ok"_s);
    EXPECT_EQ(describe(coverage),
              u"a|2|2|NULL b|2|2|NULL c|2|3|NULL d|10|10|NULL e|0|0|NULL f|4|4|NULL"_s);
    // Coverage only reads.
    EXPECT_EQ(journalRows("SELECT applied FROM bw_sync_origins ORDER BY origin"),
              QStringList({"4", "3", "2", "10", "0", "4"}));
}

TEST_F(SyncStoreOriginsTest, ClockProofMustBeKeptAuthorisedAndBelowTheClock) {
    const sync::CanonicalMap anchored = trust->clockProof(1, 0, 1000, u"anchored"_s);
    const sync::CanonicalMap uncertain =
        trust->clockProof(1, 1, 1000, u"uncertain"_s, anchorOf(anchored));
    const sync::CanonicalMap foreign = trust->clockProof(2, 0, 1000, u"anchored"_s);
    const sync::CanonicalMap unauthorised = trust->clockProof(1, 2, 1000, u"anchored"_s);
    for (const auto& proof : {anchored, uncertain, foreign, unauthorised}) {
        keepProof(proof);
    }
    const auto at = [&](const sync::CanonicalMap& clock) {
        auto recipe = trust->recipe(1);
        recipe.clock = clock;
        recipe.changes = {sync::testing::change(u"guest"_s, u"g"_s)};
        return operation(recipe.body());
    };
    sync::CanonicalMap anchoredQuality = clockUnder(uncertain, 1000);
    anchoredQuality.insert(u"quality"_s, u"anchored"_s);

    const struct {
        const char* name;
        sync::ProtocolOperation op;
        QString code;
    } cases[] = {
        {"anchored, at its base", at(clockUnder(anchored, 1000)), u"ok"_s},
        {"uncertain", at(clockUnder(uncertain, 1200)), u"ok"_s},
        {"proof not kept", at(clockUnder(trust->clockProof(1, 0, 900, u"anchored"_s), 1000)),
         u"clock_proof_missing"_s},
        {"proof of another origin", at(clockUnder(foreign, 1000)), u"wrong_clock_anchor"_s},
        {"proof not authorised", at(clockUnder(unauthorised, 1000)), u"clock_not_authorized"_s},
        {"below the base", at(clockUnder(anchored, 999)), u"clock_floor_invalid"_s},
        {"better than its uncertain anchor", at(anchoredQuality), u"clock_floor_invalid"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inside([&] { store->requireClock(c.op); }), c.code) << c.name;
    }
}

TEST_F(SyncStoreOriginsTest, UncertainClocksContinueFromThePreviousOperation) {
    const sync::CanonicalMap anchored = trust->clockProof(1, 0, 1000, u"anchored"_s);
    const QString anchoredId = keepProof(anchored);
    const auto uncertain = [&](std::uint64_t base, const QString& previous) {
        const sync::CanonicalMap proof = trust->clockProof(1, 1, base, u"uncertain"_s, previous);
        keepProof(proof);
        return proof;
    };
    const sync::CanonicalMap fromAnchor = uncertain(1000, anchoredId);
    const sync::CanonicalMap otherBase = uncertain(1500, anchoredId);
    const sync::CanonicalMap unknownPrevious = uncertain(1000, hex('4'));
    // The previous operation below stamps 1005 under the anchored proof.
    const sync::CanonicalMap fromPrevious = uncertain(1005, anchoredId);
    const sync::CanonicalMap notFromPrevious = uncertain(1004, anchoredId);

    const auto body = [&](std::uint64_t seq, const sync::CanonicalMap& proof,
                          std::uint64_t millis) {
        sync::CanonicalMap made = operationBody(1, seq, proof);
        made.insert(u"clock"_s, clockUnder(proof, millis));
        return made;
    };
    const struct {
        const char* name;
        std::optional<sync::CanonicalMap> previous;  // journalled at seq - 1
        std::uint64_t seq;
        sync::CanonicalMap proof;
        QString code;
    } cases[] = {
        {"anchored", std::nullopt, 3, anchored, u"ok"_s},
        {"first, from an anchored proof of the same base", std::nullopt, 1, fromAnchor, u"ok"_s},
        {"first, from another base", std::nullopt, 1, otherBase, u"clock_floor_invalid"_s},
        {"first, previous proof not kept", std::nullopt, 1, unknownPrevious,
         u"clock_floor_invalid"_s},
        {"continues at the previous millis", body(1, anchored, 1005), 2, fromPrevious, u"ok"_s},
        {"starts below the previous millis", body(1, anchored, 1005), 2, notFromPrevious,
         u"clock_floor_invalid"_s},
        {"same anchor as the previous", body(1, fromAnchor, 1001), 2, fromAnchor, u"ok"_s},
        {"anchored base below the previous millis", body(1, anchored, 1005), 2, fromAnchor,
         u"clock_floor_invalid"_s},
    };
    for (const auto& c : cases) {
        clearJournal();
        if (c.previous) {
            journal::insert(connection(), operation(*c.previous), false);
        }
        const sync::ProtocolOperation op = operation(body(c.seq, c.proof, 1006));
        EXPECT_EQ(inside([&] { store->verifyClockStep(op); }), c.code) << c.name;
    }
}

TEST_F(SyncStoreOriginsTest, AnInstalledCertificateVerifiesOperationsWithinItsDataset) {
    const QString environment = trust->environment();
    const sync::CanonicalMap replacement{
        {u"version"_s, u"1"_s},
        {u"environment"_s, environment},
        {u"channel"_s, u"production"_s},
        {u"membership"_s, trust->membership().digest},
        {u"issuer"_s, trust->member(1).key.device()},
        {u"run"_s, hex('5')},
        {u"sequence"_s, u"1"_s},
        {u"previous"_s, sync::initialDataset(environment, u"production"_s).value()},
        {u"schema"_s, u"61"_s},
        {u"content_contract"_s, u"1"_s},
        {u"source_sha256"_s, hex('a')},
        {u"records_sha256"_s, hex('b')},
        {u"documents_sha256"_s, hex('c')},
    };
    const QString generation = sync::DatasetReplacement::create(replacement).value().id();
    const auto signedIn = [&](std::optional<QString> dataset) {
        auto recipe = trust->recipe(1);
        recipe.generation = dataset;
        recipe.changes = {sync::testing::change(u"guest"_s, u"g"_s)};
        return trust->sign(1, recipe.body());
    };

    EXPECT_EQ(failureCode([&] { store->verifyOperation(signedIn(std::nullopt)); }), u"ok"_s);
    EXPECT_EQ(failureCode([&] { store->verifyOperation(signedIn(generation)); }),
              u"dataset_certificate_required"_s);

    store->detach({});
    store.reset();
    runStatement(connection(), "INSERT INTO bw_sync_dataset VALUES (1,?)",
                 {sync::canonicalBytes(trust->certificate(1, replacement)).value()});
    store = attachTrusted(*database);
    EXPECT_EQ(store->datasetGeneration(), generation);
    EXPECT_EQ(failureCode([&] { store->verifyOperation(signedIn(generation)); }), u"ok"_s);
    EXPECT_EQ(failureCode([&] { store->verifyOperation(signedIn(std::nullopt)); }),
              u"dataset_scope_mismatch"_s);
    sync::CanonicalMap flipped = signedIn(generation);
    flipped.insert(u"signature"_s, trust->member(2).key.sign(
                                       u"operation", *flipped.find(u"operation"_s)->toObject()));
    EXPECT_EQ(failureCode([&] { store->verifyOperation(flipped); }), u"operation_not_authorized"_s);
}

}  // namespace
}  // namespace corvel::data::testing
