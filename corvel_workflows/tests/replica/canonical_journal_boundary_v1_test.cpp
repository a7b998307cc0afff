#include "corvel_workflows/replica/canonical_journal_boundary_v1.h"

#include "corvel_data/sync_store/journal_view.h"
#include "corvel_sync_protocol/ops/unit_key.h"
#include "corvel_sync_protocol/tests/batches/batch_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using sync::testing::change;
using sync::testing::changeWithValue;
using sync::testing::kOriginA;
using sync::testing::kOriginB;
using sync::testing::points;

// A view of committed operations whose retained revisions and tombstones are the ones they imply.
data::JournalView boundaryView(const QList<sync::ProtocolOperation>& operations,
                               sync::CanonicalList applied) {
    data::JournalView view;
    view.committed = operations;
    view.applied = std::move(applied);
    for (const auto& operation : operations) {
        for (const auto& element : operation.changes()) {
            const auto& map = *element.toObject();
            const sync::CanonicalMap record{
                {QStringLiteral("unit"), sync::changeUnitKey(map).value()},
                {QStringLiteral("operation"), operation.id()},
                {QStringLiteral("change"), map}};
            view.revisions.append(record);
            if (map.value(QStringLiteral("action")) ==
                sync::CanonicalValue(QStringLiteral("delete"))) {
                view.tombstones.append(record);
            }
        }
    }
    return view;
}

// Origin B sets and then deletes one expense; origin A, having seen both, writes two expenses in
// one atomic batch of two operations.
QList<sync::ProtocolOperation> boundaryJournal() {
    sync::testing::OperationRecipe first;
    first.origin = kOriginB;
    first.changes = {change(QStringLiteral("expenses"), QStringLiteral("e1"))};
    const auto b1 = first.build();
    sync::testing::OperationRecipe second;
    second.origin = kOriginB;
    second.seq = 2;
    second.prev = b1.id();
    second.context = points({{kOriginB, 1}});
    second.changes = {change(QStringLiteral("expenses"), QStringLiteral("e1"),
                             QStringLiteral("record"), QStringLiteral("delete"))};
    const auto b2 = second.build();
    sync::testing::AtomicBatchRecipe batch;
    batch.start = 1;
    batch.parts = {{change(QStringLiteral("expenses"), QStringLiteral("e2"))},
                   {change(QStringLiteral("expenses"), QStringLiteral("e3"))}};
    return QList<sync::ProtocolOperation>{b1, b2} + batch.build();
}

QString boundaryCode(const data::JournalView& view, const sync::CanonicalList& boundary) {
    const auto cut = CanonicalJournalBoundaryV1::capture(view, boundary);
    return cut ? QString() : cut.error().code;
}

TEST(CanonicalJournalBoundaryV1Test, CutsTheJournalWhereItIsClosed) {
    const auto view = boundaryView(boundaryJournal(), points({{kOriginA, 2}, {kOriginB, 2}}));
    struct Case {
        const char* name;
        sync::CanonicalList boundary;
        const char* code;
        qsizetype operations;
        qsizetype entries;
    };
    const Case cases[] = {
        {"nothing", {}, "", 0, 0},
        {"the first operation", points({{kOriginB, 1}}), "", 1, 1},
        {"everything, the deletion a tombstone too", points({{kOriginA, 2}, {kOriginB, 2}}), "", 4,
         5},
        {"above the applied vector", points({{kOriginB, 3}}), "manifest_boundary_not_applied", 0,
         0},
        {"inside an atomic batch", points({{kOriginA, 1}, {kOriginB, 2}}),
         "mutation_batch_incomplete", 0, 0},
        {"without what the batch has seen", points({{kOriginA, 2}}), "manifest_boundary_not_closed",
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = CanonicalJournalBoundaryV1::capture(view, c.boundary);
        EXPECT_EQ(cut ? QString() : cut.error().code, QString::fromLatin1(c.code));
        if (cut) {
            EXPECT_EQ(cut->operations().size(), c.operations);
            EXPECT_EQ(cut->retainedEntries().size(), c.entries);
        }
    }
}

TEST(CanonicalJournalBoundaryV1Test, RetainedContentIsExactlyWhatTheOperationsImply) {
    const auto journal = boundaryJournal();
    const auto all = points({{kOriginA, 2}, {kOriginB, 2}});
    auto missing = boundaryView(journal, all);
    missing.revisions.removeLast();
    auto twice = boundaryView(journal, all);
    twice.tombstones.append(twice.tombstones.front());
    auto broken = boundaryView(journal, all);
    broken.committed[1] = [&] {
        sync::testing::OperationRecipe second;
        second.origin = kOriginB;
        second.seq = 2;
        second.prev = sync::testing::hex('1');
        second.context = points({{kOriginB, 1}});
        second.changes = {change(QStringLiteral("expenses"), QStringLiteral("e1"),
                                 QStringLiteral("record"), QStringLiteral("delete"))};
        return second.build();
    }();
    EXPECT_EQ(boundaryCode(missing, {}), QStringLiteral("manifest_retained_content_missing"));
    EXPECT_EQ(boundaryCode(twice, {}), QStringLiteral("manifest_retained_content_mismatch"));
    EXPECT_EQ(boundaryCode(broken, {}), QStringLiteral("manifest_origin_chain_missing"));
}

TEST(CanonicalJournalBoundaryV1Test, ArchiveInstantsMustBeCanonicalUtc) {
    struct Case {
        const char* name;
        sync::CanonicalValue archivedAt;
        const char* code;
        qsizetype entries;
    };
    const Case cases[] = {
        {"not archived", sync::CanonicalValue(), "", 1},
        {"archived", QStringLiteral("2025-04-01T00:00:00.000Z"), "", 2},
        {"with an offset", QStringLiteral("2025-04-01T00:00:00.000+00:00"),
         "manifest_invalid_archive_proof", 0},
        {"without milliseconds", QStringLiteral("2025-04-01T00:00:00Z"),
         "manifest_invalid_archive_proof", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sync::testing::OperationRecipe recipe;
        recipe.origin = kOriginB;
        recipe.changes = {
            changeWithValue(QStringLiteral("expenses"), QStringLiteral("e1"),
                            QStringLiteral("record"), QStringLiteral("set"),
                            sync::CanonicalMap{{QStringLiteral("archived_at"), c.archivedAt}})};
        const auto view = boundaryView({recipe.build()}, points({{kOriginB, 1}}));
        const auto cut = CanonicalJournalBoundaryV1::capture(view, points({{kOriginB, 1}}));
        EXPECT_EQ(cut ? QString() : cut.error().code, QString::fromLatin1(c.code));
        if (cut) {
            EXPECT_EQ(cut->retainedEntries().size(), c.entries);
        }
    }
}

}  // namespace
}  // namespace corvel::workflows
