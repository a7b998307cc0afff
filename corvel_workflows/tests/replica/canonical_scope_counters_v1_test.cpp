#include "corvel_workflows/replica/canonical_scope_counters_v1.h"

#include "corvel_data/replica/shared_scope_snapshot_v1.h"
#include "corvel_data/tests/replica/workspace_values.h"

#include "corvel_sync_protocol/tests/ops/operation_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;
using data::SharedScopeKind;
using data::SharedScopeSnapshotV1;
using data::SharedScopeValueV1;
using data::testing::workspaceId;
using data::testing::workspaceValue;

using ScopeCounterFields = QList<std::pair<const char*, sync::CanonicalValue>>;

const data::testing::WorkspaceWorld scopeCounterWorld(workspaceId(0),
                                                      u"2025-01-01T00:00:00.000Z"_s);

SharedScopeValueV1 scopeCounterEdited(const SharedScopeValueV1& value,
                                      const ScopeCounterFields& fields) {
    sync::CanonicalMap content = value.content();
    for (const auto& [name, field] : fields) {
        content.insert(QString::fromLatin1(name), field);
    }
    return workspaceValue(SharedScopeValueV1::decode(value.kind(), content), "scope edit");
}

struct ScopeCounterEdit {
    SharedScopeKind kind;
    ScopeCounterFields fields;
};

QList<SharedScopeValueV1> scopeCounterValues(const QList<ScopeCounterEdit>& edits) {
    QList<SharedScopeValueV1> values = scopeCounterWorld.scopeValues();
    for (const ScopeCounterEdit& edit : edits) {
        for (SharedScopeValueV1& value : values) {
            if (value.kind() == edit.kind) {
                value = scopeCounterEdited(value, edit.fields);
                break;
            }
        }
    }
    return values;
}

SharedScopeSnapshotV1 scopeCounterSnapshot(const QList<ScopeCounterEdit>& edits = {},
                                           const QString& portfolio = workspaceId(0)) {
    return workspaceValue(SharedScopeSnapshotV1::create(*domain::DomainId::tryParse(portfolio),
                                                        scopeCounterValues(edits)),
                          "scope snapshot");
}

SharedScopeSnapshotV1 scopeCounterWithout(const QStringList& entityKeys,
                                          const QList<ScopeCounterEdit>& edits = {}) {
    QList<SharedScopeValueV1> values = scopeCounterValues(edits);
    values.removeIf(
        [&](const SharedScopeValueV1& v) { return entityKeys.contains(v.entityKey()); });
    return workspaceValue(
        SharedScopeSnapshotV1::create(*domain::DomainId::tryParse(workspaceId(0)), values),
        "scope snapshot");
}

const sync::CanonicalMap& scopeCounterMap(const sync::CanonicalValue& value) {
    return *value.toObject();
}

// The map under a key of a map.
const sync::CanonicalMap& scopeCounterAt(const sync::CanonicalMap& map, const QString& key) {
    static const sync::CanonicalMap none;
    const sync::CanonicalValue* value = map.find(key);
    return value != nullptr && value->toObject() != nullptr ? *value->toObject() : none;
}

QString scopeCounterText(const sync::CanonicalMap& map, const QString& key) {
    const sync::CanonicalValue* value = map.find(key);
    return value != nullptr && value->toString() != nullptr ? *value->toString() : QString();
}

TEST(CanonicalScopeCountersV1Test, ALocalSaveAdvancesTheJournaledVersionByTheRowsRise) {
    const SharedScopeKind metadata = SharedScopeKind::propertyMetadata;
    const SharedScopeKind groupMetadata = SharedScopeKind::groupMetadata;
    const SharedScopeKind order = SharedScopeKind::membershipOrder;
    struct Case {
        const char* name;
        SharedScopeSnapshotV1 before;
        SharedScopeSnapshotV1 after;
        SharedScopeSnapshotV1 resolved;
        QStringList units;
        // The journaled version the last change carries, or the failure code.
        QString version;
        QString code;
    };
    const QString groupKey = u"property_groups:"_s + workspaceId(11);
    const QString groupMetadataKey = u"property_group_lifecycle_extensions:"_s + workspaceId(11);
    const QList<Case> cases{
        {"a rename from 4 to 5 against 9",
         scopeCounterSnapshot({{metadata, {{"version", "4"}}}}),
         scopeCounterSnapshot({{metadata, {{"version", "5"}, {"nickname", "Attic"}}}}),
         scopeCounterSnapshot({{metadata, {{"version", "9"}}}}),
         {u"nickname"_s, u"revision"_s},
         u"10"_s,
         {}},
        {"only a rise of a membership order",
         scopeCounterSnapshot(),
         scopeCounterSnapshot({{order, {{"version", "2"}}}}),
         scopeCounterSnapshot({{order, {{"version", "4"}}}}),
         {u"revision"_s},
         u"5"_s,
         {}},
        {"nothing changed",
         scopeCounterSnapshot(),
         scopeCounterSnapshot(),
         scopeCounterSnapshot({{order, {{"version", "4"}}}}),
         {},
         {},
         {}},
        {"a group removed with its metadata",
         scopeCounterSnapshot(),
         scopeCounterWithout({groupKey, groupMetadataKey}),
         scopeCounterSnapshot({{groupMetadata, {{"version", "7"}}}}),
         {u"record"_s, u"removal"_s},
         {},
         {}},
        {"notes changed without a rise",
         scopeCounterSnapshot(),
         scopeCounterSnapshot({{groupMetadata, {{"notes", "Cliffs"}}}}),
         scopeCounterSnapshot(),
         {},
         {},
         u"scope_counter_invalid_native_transition"_s},
        {"a version that fell",
         scopeCounterSnapshot(),
         scopeCounterSnapshot({{groupMetadata, {{"version", "2"}}}}),
         scopeCounterSnapshot(),
         {},
         {},
         u"scope_counter_invalid_native_transition"_s},
        {"rows the journal does not hold",
         scopeCounterSnapshot(),
         scopeCounterSnapshot(),
         scopeCounterSnapshot({{metadata, {{"nickname", "Attic"}}}}),
         {},
         {},
         u"scope_native_content_not_journaled"_s},
        {"a journal of another portfolio",
         scopeCounterSnapshot(),
         scopeCounterSnapshot(),
         workspaceValue(
             SharedScopeSnapshotV1::create(*domain::DomainId::tryParse(workspaceId(1)), {}),
             "empty"),
         {},
         {},
         u"scope_counter_wrong_portfolio"_s},
    };
    const CanonicalScopeCountersV1 counters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changes = counters.changesAfter(c.before, c.after, c.resolved);
        ASSERT_EQ(changes ? QString() : changes.error().code, c.code);
        if (!changes) {
            continue;
        }
        QStringList units;
        for (const sync::CanonicalValue& change : *changes) {
            units.append(scopeCounterText(scopeCounterMap(change), u"unit"_s));
        }
        EXPECT_EQ(units, c.units);
        if (!c.version.isEmpty()) {
            const auto& value = scopeCounterAt(scopeCounterMap(changes->back()), u"value"_s);
            EXPECT_EQ(scopeCounterText(scopeCounterAt(value, u"fields"_s), u"version"_s),
                      c.version);
        }
    }
}

TEST(CanonicalScopeCountersV1Test, ARemovedGroupJournalsItsJournaledMetadata) {
    const CanonicalScopeCountersV1 counters;
    const auto changes = counters.changesAfter(
        scopeCounterSnapshot(),
        scopeCounterWithout({u"property_groups:"_s + workspaceId(11),
                             u"property_group_lifecycle_extensions:"_s + workspaceId(11)}),
        scopeCounterSnapshot({{SharedScopeKind::groupMetadata, {{"version", "7"}}}}));
    ASSERT_TRUE(changes.has_value()) << changes.error().code.toStdString();
    ASSERT_EQ(changes->size(), 2);
    const auto& deletion = scopeCounterMap(changes->front());
    EXPECT_EQ(scopeCounterText(deletion, u"action"_s), u"delete"_s);
    const auto& previous =
        scopeCounterAt(scopeCounterAt(scopeCounterMap(changes->back()), u"value"_s), u"previous"_s);
    EXPECT_EQ(scopeCounterText(scopeCounterAt(previous, u"value"_s), u"version"_s), u"7"_s);
}

TEST(CanonicalScopeCountersV1Test, ANewListingJournalsEveryUnitOfItsMetadata) {
    QList<SharedScopeValueV1> values = scopeCounterWorld.scopeValues();
    const SharedScopeValueV1 listing = scopeCounterWorld.listing(3);
    values.append(listing);
    for (const SharedScopeValueV1& value : scopeCounterWorld.scopeValues()) {
        if (value.kind() == SharedScopeKind::propertyMetadata) {
            values.append(
                scopeCounterEdited(value, {{"property_id", workspaceId(3)}, {"version", "3"}}));
        }
    }
    const auto after =
        SharedScopeSnapshotV1::create(*domain::DomainId::tryParse(workspaceId(0)), values);
    ASSERT_TRUE(after.has_value()) << after.error().code.toStdString();
    const auto changes = CanonicalScopeCountersV1().changesAfter(scopeCounterSnapshot(), *after,
                                                                 scopeCounterSnapshot());
    ASSERT_TRUE(changes.has_value()) << changes.error().code.toStdString();
    QStringList units;
    for (const sync::CanonicalValue& change : *changes) {
        units.append(scopeCounterText(scopeCounterMap(change), u"unit"_s));
    }
    EXPECT_EQ(units, (QStringList{u"nickname"_s, u"location"_s, u"active_period"_s, u"notes"_s,
                                  u"order"_s, u"revision"_s}));
}

TEST(CanonicalScopeCountersV1Test, NormalizeAndProjectCompareEverythingButTheVersions) {
    const CanonicalScopeCountersV1 counters;
    const SharedScopeSnapshotV1 journal =
        scopeCounterSnapshot({{SharedScopeKind::propertyMetadata, {{"version", "9"}}},
                              {SharedScopeKind::membershipOrder, {{"version", "6"}}}});
    const auto normalized = counters.normalize(scopeCounterSnapshot(), journal);
    ASSERT_TRUE(normalized.has_value()) << normalized.error().code.toStdString();
    EXPECT_EQ(normalized->digest(), journal.digest());
    EXPECT_EQ(counters
                  .normalize(scopeCounterSnapshot(
                                 {{SharedScopeKind::propertyMetadata, {{"notes", "Loud"}}}}),
                             journal)
                  .error()
                  .code,
              u"scope_native_content_not_journaled"_s);

    struct Case {
        const char* name;
        SharedScopeSnapshotV1 logical;
        QString version;
    };
    const QList<Case> cases{
        {"equal but for the version",
         scopeCounterSnapshot({{SharedScopeKind::propertyMetadata, {{"version", "9"}}}}), u"2"_s},
        {"a changed nickname far ahead",
         scopeCounterSnapshot(
             {{SharedScopeKind::propertyMetadata, {{"version", "9"}, {"nickname", "Attic"}}}}),
         u"3"_s},
    };
    const QString key = u"property_lifecycle_extensions:"_s + workspaceId(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto projected = counters.project(scopeCounterSnapshot(), c.logical);
        ASSERT_TRUE(projected.has_value()) << projected.error().code.toStdString();
        EXPECT_EQ(scopeCounterText(projected->find(key)->content(), u"version"_s), c.version);
        const QString root = u"properties:"_s + workspaceId(1);
        EXPECT_EQ(projected->find(root)->content(), c.logical.find(root)->content());
    }
    EXPECT_EQ(counters
                  .project(scopeCounterSnapshot(),
                           workspaceValue(SharedScopeSnapshotV1::create(
                                              *domain::DomainId::tryParse(workspaceId(1)), {}),
                                          "empty"))
                  .error()
                  .code,
              u"scope_counter_wrong_portfolio"_s);
}

TEST(CanonicalScopeCountersV1Test, ResolveRebuildsTheJournaledSnapshot) {
    const SharedScopeSnapshotV1 written = scopeCounterSnapshot();
    sync::testing::OperationRecipe recipe;
    recipe.changes = *written.changesSince(
        workspaceValue(SharedScopeSnapshotV1::create(written.portfolioId(), {}), "empty"));
    const auto resolved =
        CanonicalScopeCountersV1().resolve(written.portfolioId(), {recipe.build()});
    ASSERT_TRUE(resolved.has_value()) << conflictFailureCode(resolved.error()).toStdString();
    EXPECT_EQ(resolved->digest(), written.digest());
}

}  // namespace
}  // namespace corvel::workflows
