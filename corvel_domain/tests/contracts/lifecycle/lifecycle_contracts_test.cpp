#include "corvel_domain/contracts/lifecycle/lifecycle_contracts.h"

#include "test_support/qt_test_printers.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using test_values::id;

using test_values::kAt;
const QString kFingerprint = QString(64, QLatin1Char('a'));

LifecycleImpact impact(const char* relation, QStringList ids) {
    return *LifecycleImpact::create(QString::fromLatin1(relation), std::move(ids));
}

LifecycleImpactPreview::Fields previewFields() {
    return {.portfolioId = id(1),
            .entityKind = LifecycleEntityKind::propertyGroup,
            .entityId = id(2),
            .operation = LifecycleOperationKind::archive,
            .impacts = {impact("entity", {id(2).text()})},
            .fingerprint = kFingerprint};
}

TEST(LifecycleImpactPreviewTest, CountsOnlyReferringRecords) {
    const auto alone = LifecycleImpactPreview::create(previewFields());
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->fields().impacts.size(), 1);
    EXPECT_EQ(alone->referencedRecordCount(), 0);

    auto fields = previewFields();
    fields.impacts.append(impact("expenses.property_group_id", {"e1", "e2", "e3"}));
    fields.impacts.append(impact("dashboard_definitions.scope_target_id", {"d1", "d2"}));
    const auto referenced = LifecycleImpactPreview::create(fields);
    ASSERT_TRUE(referenced.has_value());
    EXPECT_EQ(referenced->referencedRecordCount(), 5);
}

TEST(LifecycleImpactPreviewTest, RefusesMalformedFacts) {
    auto noEntity = previewFields();
    noEntity.impacts = {impact("expenses.property_group_id", {"e1"})};
    auto wrongEntityId = previewFields();
    wrongEntityId.impacts = {impact("entity", {id(3).text()})};
    auto secondEntity = previewFields();
    secondEntity.impacts.append(impact("entity", {id(2).text()}));
    auto upperFingerprint = previewFields();
    upperFingerprint.fingerprint = QString(64, QLatin1Char('A'));
    auto otherPolicy = previewFields();
    otherPolicy.policyVersion = QStringLiteral("section04-lifecycle-v2");
    auto badCode = previewFields();
    badCode.blockingCodes = {QStringLiteral("Surviving References")};
    auto remapWithout = previewFields();
    remapWithout.operation = LifecycleOperationKind::remap;
    auto archiveWith = previewFields();
    archiveWith.replacementId = id(4);
    for (const auto& [fields, name] :
         {std::pair{noEntity, "impacts"}, std::pair{wrongEntityId, "impacts"},
          std::pair{secondEntity, "impacts"}, std::pair{upperFingerprint, "fingerprint"},
          std::pair{otherPolicy, "policyVersion"}, std::pair{badCode, "blockingCodes"},
          std::pair{remapWithout, "replacementId"}, std::pair{archiveWith, "replacementId"}}) {
        const auto result = LifecycleImpactPreview::create(fields);
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().name(), QString::fromLatin1(name));
    }
    EXPECT_FALSE(LifecycleImpact::create(QStringLiteral("expenses"), {}).has_value());
}

TEST(LifecyclePreviewCommandTest, ReplacementFollowsTheOperation) {
    struct Case {
        LifecycleOperationKind operation;
        std::optional<DomainId> replacement;
        bool accepted;
    };
    for (const Case& c : {Case{LifecycleOperationKind::remap, id(5), true},
                          Case{LifecycleOperationKind::reassign, std::nullopt, false},
                          Case{LifecycleOperationKind::remap, id(2), false},
                          Case{LifecycleOperationKind::hardDelete, id(5), false},
                          Case{LifecycleOperationKind::restore, std::nullopt, true}}) {
        const auto result =
            LifecyclePreviewCommand::create(id(1), LifecycleEntityKind::expenseCategory, id(2),
                                            c.operation, c.replacement, id(9), kAt);
        ASSERT_EQ(result.isSuccess(), c.accepted)
            << lifecycleOperationKindName(c.operation).toStdString();
        if (!c.accepted) {
            EXPECT_EQ(result.failure().kind(), LifecycleFailureKind::invalidInput);
            EXPECT_EQ(result.failure().code(), QStringLiteral("lifecycle_preview_invalid"));
        }
    }
}

TEST(LifecycleCommitCommandTest, BlockedPreviewsAndBadKeysAreRefused) {
    const auto open = *LifecycleImpactPreview::create(previewFields());
    const auto accepted =
        LifecycleCommitCommand::create(open, QString(128, QLatin1Char('k')), id(9), kAt);
    ASSERT_TRUE(accepted.isSuccess());

    struct Case {
        QStringList codes;
        QString key;
        LifecycleFailureKind kind;
        QString code;
    };
    const QString key = QStringLiteral("property-group-archive-x-y");
    for (const Case& c :
         {Case{{"active_scope_target", "surviving_references"},
               key,
               LifecycleFailureKind::referencesRemain,
               "surviving_references"},
          Case{{"built_in_category"}, key, LifecycleFailureKind::conflict, "built_in_category"},
          Case{{}, QString(), LifecycleFailureKind::invalidInput, "lifecycle_commit_invalid"},
          Case{{},
               QString(129, QLatin1Char('k')),
               LifecycleFailureKind::invalidInput,
               "lifecycle_commit_invalid"}}) {
        auto fields = previewFields();
        fields.blockingCodes = c.codes;
        const auto result = LifecycleCommitCommand::create(*LifecycleImpactPreview::create(fields),
                                                           c.key, id(9), kAt);
        ASSERT_TRUE(result.isRejected()) << c.code.toStdString();
        EXPECT_EQ(result.failure().kind(), c.kind);
        EXPECT_EQ(result.failure().code(), c.code);
    }
}

TEST(LifecycleCommitCommandTest, StaleAndIdempotencyChecks) {
    const auto commit =
        LifecycleCommitCommand::create(*LifecycleImpactPreview::create(previewFields()),
                                       QStringLiteral("k1"), id(9), kAt)
            .value();
    EXPECT_FALSE(commit.checkFresh(kFingerprint).has_value());
    const auto stale = commit.checkFresh(QString(64, QLatin1Char('b')));
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(stale->kind(), LifecycleFailureKind::stalePreview);
    EXPECT_EQ(stale->code(), QStringLiteral("lifecycle_preview_stale"));

    // A retry with a fresh correlation id and time is the same content.
    const auto retry =
        LifecycleCommitCommand::create(commit.preview(), QStringLiteral("k1"), id(10),
                                       Instant::fromMicrosecondsSinceEpoch(0))
            .value();
    EXPECT_FALSE(retry.checkReplayOf(commit).has_value());
    auto otherFields = previewFields();
    otherFields.fingerprint = QString(64, QLatin1Char('c'));
    const auto other = LifecycleCommitCommand::create(*LifecycleImpactPreview::create(otherFields),
                                                      QStringLiteral("k1"), id(9), kAt)
                           .value();
    const auto conflict = other.checkReplayOf(commit);
    ASSERT_TRUE(conflict.has_value());
    EXPECT_EQ(conflict->kind(), LifecycleFailureKind::conflict);
    EXPECT_EQ(conflict->code(), QStringLiteral("lifecycle_idempotency_conflict"));
    const auto otherKey =
        LifecycleCommitCommand::create(*LifecycleImpactPreview::create(otherFields),
                                       QStringLiteral("k2"), id(9), kAt)
            .value();
    EXPECT_FALSE(otherKey.checkReplayOf(commit).has_value());
}

TEST(LifecycleFailuresTest, RepositoryRefusalsCarryTheirCodes) {
    EXPECT_EQ(lifecycle_failures::entityNotFound().kind(), LifecycleFailureKind::notFound);
    EXPECT_EQ(lifecycle_failures::entityNotFound().code(),
              QStringLiteral("lifecycle_entity_not_found"));
    const auto busy = lifecycle_failures::fromPersistence(PersistenceFailure(
        PersistenceFailureKind::databaseBusy, QStringLiteral("database_busy"), true));
    EXPECT_EQ(busy, LifecycleFailure(LifecycleFailureKind::persistence,
                                     QStringLiteral("lifecycle_persistence_failed"), true));
    const auto cancelled = lifecycle_failures::fromPersistence(
        PersistenceFailure(PersistenceFailureKind::cancelled, QStringLiteral("cancelled"), false));
    EXPECT_EQ(cancelled.kind(), LifecycleFailureKind::cancelled);
    EXPECT_EQ(cancelled.code(), QStringLiteral("lifecycle_persistence_failed"));
}

TEST(LifecycleCommitRecordTest, RefusesNegativeCountAndBadFingerprint) {
    EXPECT_TRUE(LifecycleCommitRecord::create(LifecycleEntityKind::dateTag, id(2),
                                              LifecycleOperationKind::hardDelete, std::nullopt,
                                              kFingerprint, 0, true)
                    .has_value());
    EXPECT_FALSE(LifecycleCommitRecord::create(LifecycleEntityKind::dateTag, id(2),
                                               LifecycleOperationKind::hardDelete, std::nullopt,
                                               kFingerprint, -1, true)
                     .has_value());
    EXPECT_FALSE(LifecycleCommitRecord::create(LifecycleEntityKind::dateTag, id(2),
                                               LifecycleOperationKind::hardDelete, std::nullopt,
                                               QStringLiteral("abc"), 0, true)
                     .has_value());
}

}  // namespace
}  // namespace corvel::domain
