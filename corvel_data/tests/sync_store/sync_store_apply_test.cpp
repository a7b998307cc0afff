#include "corvel_base/crypto/sha256.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/batches/atomic_mutation_batch.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolOperation;

QString applyTestResult(ApplyResult result) {
    switch (result) {
        case ApplyResult::applied:
            return u"applied"_s;
        case ApplyResult::duplicate:
            return u"duplicate"_s;
        case ApplyResult::waitingForParents:
            return u"waitingForParents"_s;
        case ApplyResult::waitingForBlobs:
            return u"waitingForBlobs"_s;
    }
    return u"?"_s;
}

// One call of the apply callback: what it was given.
struct ApplyCall {
    QString id;
    bool command = false;
    qsizetype members = 0;
    qsizetype resolutions = 0;
};

class IncomingApplyTest : public SignedJournalTest {
protected:
    void SetUp() override {
        SignedJournalTest::SetUp();
        for (int member = 1; member < 4; ++member) {
            retainProof(member);
        }
        store->setChangeListener([this] { ++events; });
    }

    // Stages the member's signed operation; returns its operation.
    ProtocolOperation stage(int member, const CanonicalMap& operationBody) {
        store->stage({}, signedOf(member, operationBody));
        return operationOf(operationBody);
    }

    // The callback the owner passes: one portfolio row per call, written through the handle,
    // so that a rolled-back apply visibly loses it.
    SyncStore::IncomingApply recorder() {
        return [this](const OwnerCallContext&, SyncTransaction& transaction,
                      const ProtocolOperation& operation, const QList<UnitResolution>& resolved) {
            calls.append({operation.id(), operation.isCommand(), operation.members().size(),
                          resolved.size()});
            transaction.execute(
                u"INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                "VALUES (?, ?, 0, '2025-03-01T14:05:09.000Z', '2025-03-01T14:05:09.000Z')"_s,
                {u"01890a5d-ac96-774b-bcce-b302099a%1"_s.arg(++written, 4, 10, QChar(u'0')),
                 u"Listing %1"_s.arg(written)});
            if (during) {
                during();
            }
            return receiveCommit();
        };
    }

    QString applyOutcome(const QString& id, SyncStore::IncomingApplyCut* cut = nullptr,
                         const std::function<void()>& binding = {}) {
        ApplyResult result = ApplyResult::duplicate;
        const QString code =
            failureCode([&] { result = store->applyIncoming({}, id, recorder(), cut, binding); });
        return code == u"ok"_s ? applyTestResult(result) : code;
    }

    QStringList snapshot() { return dump(connection()); }

    QString originRow(int member) {
        return journalRows("SELECT applied,staged,head FROM bw_sync_origins WHERE origin='" +
                           originOf(member).toLatin1() + "'")
            .value(0);
    }

    QString stateOf(const QString& id) {
        return journalRows("SELECT state FROM bw_sync_operations WHERE id='" + id.toLatin1() + "'")
            .value(0);
    }

    // The members of one atomic batch of the member from sequence 1, signed, over `changes`
    // listing records.
    QList<CanonicalMap> signedBatch(int member, int changes) {
        CanonicalList list;
        for (int i = 0; i < changes; ++i) {
            list.append(sync::testing::change(u"listing"_s, u"bulk-%1-%2"_s.arg(member).arg(i)));
        }
        const auto batch = sync::AtomicMutationBatch::partition(list).value();
        const CanonicalMap editClock = clockUnder(proofOf(member), 3000);
        QList<CanonicalMap> members;
        QString prev;
        for (qsizetype index = 0; index < batch.parts().size(); ++index) {
            sync::testing::OperationRecipe recipe = trust->recipe(member);
            recipe.seq = std::uint64_t(index + 1);
            if (index > 0) {
                recipe.prev = prev;
                recipe.context = journalPoints({{recipe.origin, recipe.seq - 1}});
            }
            recipe.clock = clockUnder(proofOf(member), 3000 + std::uint64_t(index));
            recipe.changes = batch.parts().at(index);
            recipe.mutationBatch = batch.metadata(index, 1, editClock).value();
            const CanonicalMap operationBody = recipe.body();
            prev = idOf(operationBody);
            members.append(signedOf(member, operationBody));
        }
        return members;
    }

    QList<ApplyCall> calls;
    // Portfolio rows the callback wrote, kept or rolled back.
    int written = 0;
    std::function<void()> during;
    int events = 0;
};

TEST_F(IncomingApplyTest, AnOriginAppliesInSequenceOrderAndOnlyOnce) {
    QList<ProtocolOperation> chain;
    for (std::uint64_t seq = 1; seq <= 3; ++seq) {
        chain.append(
            stage(1, body(1, seq, chain.isEmpty() ? std::nullopt : std::optional(chain.back().id()),
                          {}, 2000 + seq, {u"r%1"_s.arg(seq)})));
    }
    EXPECT_EQ(applyOutcome(chain[0].id()), u"applied"_s);

    const QStringList before = snapshot();
    EXPECT_EQ(applyOutcome(chain[2].id()), u"waitingForParents"_s);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(events, 1);

    EXPECT_EQ(applyOutcome(chain[1].id()), u"applied"_s);
    EXPECT_EQ(applyOutcome(chain[2].id()), u"applied"_s);
    EXPECT_EQ(applyOutcome(chain[0].id()), u"duplicate"_s);
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(events, 3);

    EXPECT_EQ(originRow(1), u"3|3|"_s + chain[2].id());
    for (const ProtocolOperation& operation : chain) {
        EXPECT_EQ(stateOf(operation.id()), u"applied"_s);
    }
    EXPECT_EQ(count("bw_sync_resolutions"), 3);
    EXPECT_EQ(count("bw_sync_units"), 3);
    EXPECT_EQ(journalRows("SELECT count(DISTINCT operation_id) FROM bw_sync_delivery"),
              QStringList{u"3"_s});
    EXPECT_EQ(journalRows("SELECT count(*) FROM portfolios WHERE display_name LIKE 'Listing %'"),
              QStringList{u"3"_s});
    EXPECT_EQ(verifiedOutcome(), u"ok"_s);
}

TEST_F(IncomingApplyTest, AnOperationWaitsForItsCausalParentAndItsIssueGoes) {
    const ProtocolOperation parent = stage(2, body(2, 1, std::nullopt, {}, 2000, {u"p"_s}));
    const ProtocolOperation child =
        stage(1, body(1, 1, std::nullopt, journalPoints({{originOf(2), 1}}), 2001, {u"p"_s}));
    runStatement(connection(), "INSERT INTO bw_sync_issues VALUES (?,'waiting')", {child.id()});

    const QStringList before = snapshot();
    EXPECT_EQ(applyOutcome(child.id()), u"waitingForParents"_s);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(applyOutcome(parent.id()), u"applied"_s);
    EXPECT_EQ(applyOutcome(child.id()), u"applied"_s);
    EXPECT_EQ(count("bw_sync_issues"), 0);
    // The child observed its parent, so it alone is the unit's frontier.
    EXPECT_EQ(journalRows("SELECT operation_id,frontier FROM bw_sync_units"),
              QStringList{child.id() + u"|[\""_s + child.id() + u"\"]"_s});
    EXPECT_EQ(verifiedOutcome(), u"ok"_s);
}

TEST_F(IncomingApplyTest, AMissingBlobKeepsTheOperationStagedUntilItsBytesAreVerified) {
    const QByteArray bytes("photo of the lake house");
    const QString hash = base::Sha256::hexDigest(bytes);
    sync::testing::OperationRecipe recipe = trust->recipe(1);
    recipe.clock = clockUnder(proofOf(1), 2000);
    CanonicalMap change = sync::testing::change(u"documents"_s, u"doc"_s);
    change.insert(u"blobs"_s, CanonicalList{hash});
    recipe.changes = {change};
    const ProtocolOperation operation = stage(1, recipe.body());

    const QStringList before = snapshot();
    EXPECT_EQ(applyOutcome(operation.id()), u"waitingForBlobs"_s);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(events, 0);
    // Bytes that do not hash to the name do not count.
    QFile wrong(files->path(hash));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("something else");
    wrong.close();
    EXPECT_EQ(applyOutcome(operation.id()), u"waitingForBlobs"_s);
    ASSERT_EQ(files->put(bytes), hash);
    EXPECT_EQ(applyOutcome(operation.id()), u"applied"_s);
    EXPECT_EQ(events, 1);
}

TEST_F(IncomingApplyTest, AnAtomicBatchAppliesWholeInOneCallOrWaits) {
    const struct {
        int member;
        int changes;
        int applyIndex;  // the member whose id is applied
    } cases[] = {{1, 300, 0}, {2, 600, 2}};
    for (const auto& c : cases) {
        const QList<CanonicalMap> batch = signedBatch(c.member, c.changes);
        const qsizetype size = batch.size();
        ASSERT_EQ(size, (c.changes + 255) / 256);
        QStringList ids;
        for (const CanonicalMap& signedMember : batch) {
            ids.append(idOf(signedMember));
        }
        calls.clear();
        events = 0;

        // Every member but the last staged: the batch is not whole yet.
        for (qsizetype index = 0; index + 1 < size; ++index) {
            store->stage({}, batch.at(index));
        }
        const QStringList before = snapshot();
        EXPECT_EQ(applyOutcome(ids.first()), u"waitingForParents"_s) << c.member;
        EXPECT_EQ(snapshot(), before) << c.member;
        EXPECT_TRUE(calls.isEmpty()) << c.member;

        store->stage({}, batch.last());
        EXPECT_EQ(applyOutcome(ids.at(c.applyIndex)), u"applied"_s) << c.member;
        ASSERT_EQ(calls.size(), 1) << c.member;
        EXPECT_TRUE(calls.front().command) << c.member;
        EXPECT_EQ(calls.front().members, size) << c.member;
        EXPECT_EQ(calls.front().id, ids.last()) << c.member;
        EXPECT_EQ(calls.front().resolutions, c.changes) << c.member;
        EXPECT_EQ(events, 1) << c.member;
        EXPECT_EQ(originRow(c.member), u"%1|%1|"_s.arg(size) + ids.last()) << c.member;

        QStringList sortedIds = ids;
        sortedIds.sort();
        for (const QString& id : ids) {
            EXPECT_EQ(stateOf(id), u"applied"_s) << c.member;
            const QList<SqlRow> receipts =
                rawRows("SELECT record FROM bw_sync_resolutions WHERE operation_id=?", {id});
            ASSERT_EQ(receipts.size(), 1) << c.member;
            const CanonicalMap receipt = SyncStore::object(receipts.front().bytes(u"record"));
            EXPECT_EQ(textField(receipt, u"calculation_version"_s), u"atomic_command_v1"_s);
            CanonicalList inputs;
            for (const QString& input : sortedIds) {
                inputs.append(input);
            }
            EXPECT_EQ(receipt.value(u"inputs"_s), CanonicalValue(inputs)) << c.member;
        }
        EXPECT_EQ(applyOutcome(ids.first()), u"duplicate"_s) << c.member;
        EXPECT_EQ(calls.size(), 1) << c.member;
    }
    EXPECT_EQ(verifiedOutcome(), u"ok"_s);
}

// Each failure rolls the whole apply back, the callback's own writes with it.
TEST_F(IncomingApplyTest, AFailingApplyLeavesNoTrace) {
    const ProtocolOperation operation = stage(1, body(1, 1, std::nullopt, {}, 2000, {u"a"_s}));
    const struct {
        const char* name;
        std::function<void()> during;
        QString code;
        QString cause;
    } cases[] = {
        {"callback fails", [] { throw std::runtime_error("projection broke"); },
         u"transaction_failed"_s, u"projection broke"_s},
        {"callback refuses with a code",
         [] { failSync("history_rebase_required"); },
         u"history_rebase_required"_s,
         {}},
        {"signature no longer verifies after the callback",
         [this] { trust->setDuringVerification([this] { trust->changeMembership(); }); },
         u"trust_changed"_s,
         {}},
    };
    const QStringList before = snapshot();
    for (const auto& c : cases) {
        during = c.during;
        EXPECT_EQ(applyOutcome(operation.id()), c.code) << c.name;
        trust->setDuringVerification({});
        EXPECT_EQ(snapshot(), before) << c.name;
        if (!c.cause.isEmpty()) {
            EXPECT_TRUE(store->diagnostics().join(u'\n').contains(c.cause)) << c.name;
        }
    }
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(events, 0);
    during = {};
    EXPECT_EQ(applyOutcome(operation.id()), u"applied"_s);
}

TEST_F(IncomingApplyTest, OnlyAVerifiedInitialHistoryMayDependOnItsDirectBatchPredecessor) {
    const QList<CanonicalMap> batch = signedBatch(1, 600);
    ASSERT_EQ(batch.size(), 3);
    QList<ProtocolOperation> members;
    for (const CanonicalMap& member : batch) {
        members.append(operationOf(mapField(member, u"operation"_s)));
    }
    const ProtocolOperation single =
        operationOf(body(1, 2, members[0].id(), {}, 3001, {u"single"_s}));
    const struct {
        const char* name;
        ProtocolOperation operation;
        ProtocolOperation parent;
        bool expected;
    } pairs[] = {
        {"next member", members[1], members[0], true},
        {"last member", members[2], members[1], true},
        {"a member further on", members[2], members[0], false},
        {"the other way round", members[0], members[1], false},
        {"an operation outside the batch", single, members[0], false},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(SyncStore::internalAtomicPredecessor(p.operation, p.parent), p.expected)
            << p.name;
    }

    // Member 1 alone in the journal as applied: member 2 names it in its context.
    apply(1, mapField(batch[0], u"operation"_s), false);
    store->stage({}, batch[1]);
    QStringList outcomes;
    for (const bool initial : {false, true}) {
        outcomes << failureCode([&] {
            store->transaction({}, [&](const OwnerCallContext&) {
                EXPECT_TRUE(store->parentsReady(members[1], initial));
            });
        });
    }
    EXPECT_EQ(outcomes, (QStringList{u"partial_atomic_checkpoint"_s, u"ok"_s}));
}

// A cut that logs its checks and refuses at the step it is told to.
class ApplyTestCut final : public SyncStore::IncomingApplyCut {
public:
    ApplyTestCut(QStringList& log, QString refuseAt) : log_(log), refuseAt_(std::move(refuseAt)) {}
    void requireCurrent(SyncStore&) override { step(u"current"_s); }
    void requireAuthority(SyncStore&) override { step(u"authority"_s); }
    void step(const QString& name) {
        log_.append(name);
        if (name == refuseAt_) {
            failSync(u"refused_at_"_s + name);
        }
    }

private:
    QStringList& log_;
    QString refuseAt_;
};

TEST_F(IncomingApplyTest, APreparedCutIsCheckedAroundTheCallbackAndItsBindingLast) {
    const ProtocolOperation operation = stage(1, body(1, 1, std::nullopt, {}, 2000, {u"a"_s}));
    QStringList log;
    during = [&] { log.append(u"apply"_s); };
    const struct {
        QString refuseAt;
        QString outcome;
        QStringList steps;
    } cases[] = {
        {u"current"_s, u"refused_at_current"_s, {u"current"_s}},
        {u"authority"_s,
         u"refused_at_authority"_s,
         {u"current"_s, u"current"_s, u"apply"_s, u"authority"_s}},
        {u"binding"_s,
         u"refused_at_binding"_s,
         {u"current"_s, u"current"_s, u"apply"_s, u"authority"_s, u"binding"_s}},
        {{}, u"applied"_s, {u"current"_s, u"current"_s, u"apply"_s, u"authority"_s, u"binding"_s}},
    };
    const QStringList before = snapshot();
    for (const auto& c : cases) {
        log.clear();
        ApplyTestCut cut(log, c.refuseAt);
        const QString outcome = applyOutcome(operation.id(), &cut, [&] { cut.step(u"binding"_s); });
        EXPECT_EQ(outcome, c.outcome) << c.refuseAt.toStdString();
        EXPECT_EQ(log, c.steps) << c.refuseAt.toStdString();
        if (outcome != u"applied"_s) {
            EXPECT_EQ(snapshot(), before) << c.refuseAt.toStdString();
        }
    }
    // A row that is no longer staged is checked once and never applied.
    log.clear();
    ApplyTestCut cut(log, {});
    EXPECT_EQ(applyOutcome(operation.id(), &cut), u"duplicate"_s);
    EXPECT_EQ(log, QStringList{u"current"_s});
}

// The refusals of the parent, chain and batch checks; each writes nothing.
enum class ApplyRefusal {
    prevIsNotTheHead,
    clockBeforeTheHead,
    clockEqualToTheHead,
    laterCounterAtTheSameMillis,
    appliedParentWithoutRow,
    parentIsAnEarlyBatchMember,
    parentSeesFurther,
    parentsApplied,
    initialBatch,
    unknownOperation,
    storedSignatureOfAnotherMember,
    storedSignatureOfAnotherOperation,
    batchMemberNoLongerStaged,
};

struct ApplyRefusalCase {
    const char* name;
    ApplyRefusal kind;
    QString outcome;
};

void PrintTo(const ApplyRefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class IncomingApplyRefusalTest : public IncomingApplyTest,
                                 public ::testing::WithParamInterface<ApplyRefusalCase> {
protected:
    // The operation the case applies, after laying down what it needs.
    QString prepare(ApplyRefusal kind) {
        const auto applied = [&](int member, const CanonicalMap& operationBody) {
            const ProtocolOperation operation = stage(member, operationBody);
            EXPECT_EQ(applyOutcome(operation.id()), u"applied"_s);
            return operation;
        };
        const auto secondAt = [&](std::uint64_t millis, std::uint64_t counter) {
            const ProtocolOperation first =
                applied(1, body(1, 1, std::nullopt, {}, 2000, {u"a"_s}, 5));
            return stage(1, body(1, 2, first.id(), {}, millis, {u"b"_s}, counter)).id();
        };
        switch (kind) {
            case ApplyRefusal::prevIsNotTheHead:
                applied(1, body(1, 1, std::nullopt, {}, 2000, {u"a"_s}));
                return stage(1, body(1, 2, sync::testing::hex('7'), {}, 2001, {u"b"_s})).id();
            case ApplyRefusal::clockBeforeTheHead:
                return secondAt(1999, 9);
            case ApplyRefusal::clockEqualToTheHead:
                return secondAt(2000, 5);
            case ApplyRefusal::laterCounterAtTheSameMillis:
                return secondAt(2000, 6);
            case ApplyRefusal::appliedParentWithoutRow:
                runStatement(connection(), "INSERT INTO bw_sync_origins VALUES (?,'1','1',NULL)",
                             {originOf(2)});
                return stage(1, body(1, 1, std::nullopt, journalPoints({{originOf(2), 1}}), 2000,
                                     {u"a"_s}))
                    .id();
            case ApplyRefusal::parentIsAnEarlyBatchMember: {
                const QList<CanonicalMap> batch = signedBatch(2, 300);
                // Member 1 alone in the journal as applied, as a damaged journal could hold it.
                apply(2, mapField(batch.first(), u"operation"_s), false);
                return stage(1, body(1, 1, std::nullopt, journalPoints({{originOf(2), 1}}), 2000,
                                     {u"a"_s}))
                    .id();
            }
            case ApplyRefusal::parentSeesFurther:
            case ApplyRefusal::parentsApplied: {
                applied(3, body(3, 1, std::nullopt, {}, 2000, {u"c"_s}));
                const bool further = kind == ApplyRefusal::parentSeesFurther;
                applied(2, body(2, 1, std::nullopt,
                                further ? journalPoints({{originOf(3), 1}}) : CanonicalList{}, 2001,
                                {u"b"_s}));
                return stage(1, body(1, 1, std::nullopt, journalPoints({{originOf(2), 1}}), 2002,
                                     {u"a"_s}))
                    .id();
            }
            case ApplyRefusal::initialBatch: {
                sync::testing::OperationRecipe recipe = trust->recipe(1);
                recipe.clock = clockUnder(proofOf(1), 2000);
                recipe.changes = {sync::testing::change(u"listing"_s, u"first"_s)};
                recipe.initialBatch = CanonicalMap{{u"digest"_s, sync::testing::hex('5')},
                                                   {u"index"_s, u"1"_s},
                                                   {u"count"_s, u"1"_s}};
                return stage(1, recipe.body()).id();
            }
            case ApplyRefusal::unknownOperation:
                return sync::testing::hex('3');
            case ApplyRefusal::storedSignatureOfAnotherMember:
            case ApplyRefusal::storedSignatureOfAnotherOperation: {
                const CanonicalMap operationBody = body(1, 1, std::nullopt, {}, 2000, {u"a"_s});
                const ProtocolOperation operation = stage(1, operationBody);
                const CanonicalMap replacement =
                    kind == ApplyRefusal::storedSignatureOfAnotherMember
                        ? signedOf(2, operationBody)
                        : signedOf(1, body(1, 1, std::nullopt, {}, 2000, {u"other"_s}));
                runStatement(connection(), "UPDATE bw_sync_operations SET signed=? WHERE id=?",
                             {sync::canonicalBytes(replacement).value(), operation.id()});
                return operation.id();
            }
            case ApplyRefusal::batchMemberNoLongerStaged: {
                const QList<CanonicalMap> batch = signedBatch(1, 300);
                for (const CanonicalMap& member : batch) {
                    store->stage({}, member);
                }
                runStatement(connection(),
                             "UPDATE bw_sync_operations SET state='applied' WHERE id=?",
                             {idOf(batch.last())});
                return idOf(batch.first());
            }
        }
        return {};
    }
};

TEST_P(IncomingApplyRefusalTest, RefusesOrWaitsWritingNothing) {
    const ApplyRefusalCase& c = GetParam();
    const QString id = prepare(c.kind);
    const qsizetype callsBefore = calls.size();
    const int eventsBefore = events;
    const QStringList before = snapshot();
    EXPECT_EQ(applyOutcome(id), c.outcome);
    if (c.outcome == u"applied"_s) {
        EXPECT_EQ(stateOf(id), u"applied"_s);
        EXPECT_EQ(events, eventsBefore + 1);
        return;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(calls.size(), callsBefore);
    EXPECT_EQ(events, eventsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncomingApplyRefusalTest,
    ::testing::Values(
        ApplyRefusalCase{"prevIsNotTheHead", ApplyRefusal::prevIsNotTheHead,
                         u"origin_chain_mismatch"_s},
        ApplyRefusalCase{"clockBeforeTheHead", ApplyRefusal::clockBeforeTheHead,
                         u"clock_regressed"_s},
        ApplyRefusalCase{"clockEqualToTheHead", ApplyRefusal::clockEqualToTheHead,
                         u"clock_regressed"_s},
        ApplyRefusalCase{"laterCounterAtTheSameMillis", ApplyRefusal::laterCounterAtTheSameMillis,
                         u"applied"_s},
        ApplyRefusalCase{"appliedParentWithoutRow", ApplyRefusal::appliedParentWithoutRow,
                         u"missing_applied_proof"_s},
        ApplyRefusalCase{"parentIsAnEarlyBatchMember", ApplyRefusal::parentIsAnEarlyBatchMember,
                         u"partial_atomic_checkpoint"_s},
        ApplyRefusalCase{"parentSeesFurther", ApplyRefusal::parentSeesFurther,
                         u"nontransitive_context"_s},
        ApplyRefusalCase{"parentsApplied", ApplyRefusal::parentsApplied, u"applied"_s},
        ApplyRefusalCase{"initialBatch", ApplyRefusal::initialBatch,
                         u"initial_batch_requires_atomic_install"_s},
        ApplyRefusalCase{"unknownOperation", ApplyRefusal::unknownOperation,
                         u"operation_missing"_s},
        ApplyRefusalCase{"storedSignatureOfAnotherMember",
                         ApplyRefusal::storedSignatureOfAnotherMember,
                         u"operation_not_authorized"_s},
        ApplyRefusalCase{"storedSignatureOfAnotherOperation",
                         ApplyRefusal::storedSignatureOfAnotherOperation, u"journal_corrupt"_s},
        ApplyRefusalCase{"batchMemberNoLongerStaged", ApplyRefusal::batchMemberNoLongerStaged,
                         u"partial_atomic_application"_s}),
    [](const ::testing::TestParamInfo<ApplyRefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvel::data::testing
