#include "corvel_data/lifecycle/sql_lifecycle_repository.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/management_scope/membership_command.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using domain::DomainId;
using domain::LifecycleCommitCommand;
using domain::LifecycleEntityKind;
using domain::LifecycleFailureKind;
using domain::LifecycleImpactPreview;
using domain::LifecycleOperationKind;
using domain::LifecyclePreviewCommand;

constexpr char lifecycleAt[] = "2025-06-01T12:00:00.000Z";

class LifecycleRepositoryTest : public ScopeRepositoryTest {
protected:
    SqlLifecycleRepository& lifecycle() { return gateway->lifecycle(); }

    LifecyclePreviewCommand command(LifecycleEntityKind kind, const DomainId& id,
                                    LifecycleOperationKind operation,
                                    std::optional<DomainId> replacement = std::nullopt) {
        return LifecyclePreviewCommand::create(portfolio, kind, id, operation, replacement,
                                               scopeId(correlationText), std::nullopt)
            .value();
    }
    LifecycleImpactPreview previewOf(LifecycleEntityKind kind, const DomainId& id,
                                     LifecycleOperationKind operation,
                                     std::optional<DomainId> replacement = std::nullopt) {
        const auto preview = lifecycle().preview(command(kind, id, operation, replacement));
        if (!preview.isSuccess()) {
            throw std::runtime_error("preview: " + preview.failure().code().toStdString());
        }
        return preview.value();
    }
    domain::LifecycleResult<domain::LifecycleCommitRecord> commitOf(
        const LifecycleImpactPreview& preview, const QString& key) {
        return lifecycle().commit(LifecycleCommitCommand::create(preview, key,
                                                                 scopeId(correlationText),
                                                                 scopeInstant(lifecycleAt))
                                      .value());
    }
    qint64 auditRows(const char* action) {
        return query(QStringLiteral("SELECT count(*) FROM audit_events WHERE action_kind = '%1'")
                         .arg(QLatin1String(action))
                         .toUtf8())
            .value(0)
            .toLongLong();
    }
    void member(const DomainId& group, const DomainId& property) {
        const auto added = scopes().addMembership(
            domain::MembershipCommand(portfolio, group, property, scopeId(correlationText),
                                      scopeInstant("2025-04-05T00:00:00.000Z")));
        ASSERT_TRUE(added.isSuccess()) << added.failure().code().toStdString();
    }
    QString categoryId(const char* name) {
        return query(QStringLiteral("SELECT id FROM expense_categories WHERE display_name = '%1'")
                         .arg(QLatin1String(name))
                         .toUtf8())
            .value(0);
    }
    DomainId customCategory(const QString& name) {
        const DomainId id = gateway->idGenerator().next();
        ok(
            db().run("INSERT INTO expense_categories (id, portfolio_id, origin, built_in_key, "
                     "display_name, display_order, receipt_expectation, allowed_treatments_json, "
                     "created_at, updated_at) SELECT ?, portfolio_id, 'custom', NULL, ?, 99, "
                     "receipt_expectation, allowed_treatments_json, created_at, updated_at FROM "
                     "expense_categories WHERE portfolio_id = ? LIMIT 1",
                     id.text(), name, portfolio.text()));
        return id;
    }
};

TEST_F(LifecycleRepositoryTest, BlockingCodesFollowTheOperationAndComeOutSorted) {
    const auto sea = listing("Sea View");
    const auto archived = listing("Harbour Loft");
    archive("properties", archived.id);
    const auto group = this->group("Coast");
    member(group.id, sea.id);
    const auto dated = listing("harbour loft");  // an active twin of the archived name

    struct Case {
        const char* name;
        LifecycleEntityKind kind;
        DomainId id;
        LifecycleOperationKind operation;
        QStringList codes;
    };
    const Case cases[]{
        {"archive an archived listing",
         LifecycleEntityKind::property,
         archived.id,
         LifecycleOperationKind::archive,
         {"entity_already_archived"}},
        {"restore an active listing",
         LifecycleEntityKind::property,
         sea.id,
         LifecycleOperationKind::restore,
         {"entity_not_archived"}},
        {"restore into a name taken in another case",
         LifecycleEntityKind::property,
         archived.id,
         LifecycleOperationKind::restore,
         {"restore_conflict"}},
        {"delete a listing with members",
         LifecycleEntityKind::property,
         sea.id,
         LifecycleOperationKind::hardDelete,
         {"hard_delete_policy_denied", "surviving_references"}},
        {"delete a group",
         LifecycleEntityKind::propertyGroup,
         group.id,
         LifecycleOperationKind::hardDelete,
         {"surviving_references"}},
        {"archive an active listing",
         LifecycleEntityKind::property,
         dated.id,
         LifecycleOperationKind::archive,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(previewOf(c.kind, c.id, c.operation).fields().blockingCodes, c.codes);
    }
    EXPECT_EQ(auditRows("lifecyclePreviewed"), std::size(cases));

    const auto missing =
        lifecycle().preview(command(LifecycleEntityKind::property, gateway->idGenerator().next(),
                                    LifecycleOperationKind::archive));
    ASSERT_TRUE(missing.isRejected());
    EXPECT_EQ(missing.failure().kind(), LifecycleFailureKind::notFound);
    EXPECT_EQ(missing.failure().code(), "lifecycle_entity_not_found");
    EXPECT_EQ(auditRows("lifecyclePreviewed"), std::size(cases));
}

TEST_F(LifecycleRepositoryTest, ReferencesAreFoundByColumnNameAndInsideJson) {
    const auto sea = listing("Sea View");
    const auto group = this->group("Coast");
    ok(db().exec("CREATE TABLE notes_demo (id TEXT, foo_id TEXT, blob_json TEXT, other TEXT)"));
    ok(db().run("INSERT INTO notes_demo VALUES ('n1', ?, NULL, NULL)", group.id.text()));
    ok(db().run("INSERT INTO notes_demo VALUES ('n2', NULL, ?, NULL)",
                QStringLiteral("{\"a\":[1,{\"b\":[\"%1\"]}]}").arg(sea.id.text())));
    ok(db().run("INSERT INTO notes_demo VALUES ('n3', NULL, NULL, ?)", sea.id.text()));
    ok(
        db().run("INSERT INTO scope_preference_extensions (portfolio_id, recent_scope_refs_json, "
                 "updated_at) VALUES (?, ?, '2025-04-01T00:00:00.000Z')",
                 portfolio.text(), QStringLiteral("[\"property|%1|exclude\"]").arg(sea.id.text())));

    const auto forGroup =
        previewOf(LifecycleEntityKind::propertyGroup, group.id, LifecycleOperationKind::hardDelete);
    ASSERT_EQ(forGroup.fields().impacts.size(), 2);
    EXPECT_EQ(forGroup.fields().impacts[1].relation(), "notes_demo.foo_id");
    EXPECT_EQ(forGroup.fields().impacts[1].stableIds(), QStringList{"n1"});
    EXPECT_EQ(forGroup.fields().blockingCodes, QStringList{"surviving_references"});

    const auto forListing =
        previewOf(LifecycleEntityKind::property, sea.id, LifecycleOperationKind::archive);
    QStringList relations;
    for (const auto& impact : forListing.fields().impacts) {
        relations << impact.relation();
    }
    EXPECT_EQ(relations, (QStringList{"entity", "notes_demo.blob_json",
                                      "scope_preference_extensions.recent_scope_refs_json"}));
    EXPECT_EQ(forListing.referencedRecordCount(), 2);
}

TEST_F(LifecycleRepositoryTest, FingerprintsSealTheNamespace) {
    const auto sea = listing("Sea View");
    const auto other = listing("Harbour Loft");
    const auto first =
        previewOf(LifecycleEntityKind::property, sea.id, LifecycleOperationKind::archive);
    const auto second =
        previewOf(LifecycleEntityKind::property, sea.id, LifecycleOperationKind::archive);
    EXPECT_EQ(first.fields().fingerprint, second.fields().fingerprint);
    ok(
        db().run("UPDATE properties SET display_name = 'Harbour Loft 2', updated_at = "
                 "'2025-04-09T00:00:00.000Z' WHERE id = ?",
                 other.id.text()));
    EXPECT_NE(previewOf(LifecycleEntityKind::property, sea.id, LifecycleOperationKind::archive)
                  .fields()
                  .fingerprint,
              first.fields().fingerprint);
}

TEST_F(LifecycleRepositoryTest, ACommitReplaysUnderItsKeyAndRefusesReuseStaleAndBadKeys) {
    const DomainId fuel = customCategory("Fuel");
    const DomainId snacks = customCategory("Snacks");
    const auto preview =
        previewOf(LifecycleEntityKind::expenseCategory, fuel, LifecycleOperationKind::archive);

    const auto first = commitOf(preview, "category-archive-1");
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_TRUE(first.value().applied());
    const QString afterFirst = dump();
    const auto replay = commitOf(preview, "category-archive-1");
    ASSERT_TRUE(replay.isSuccess());
    EXPECT_FALSE(replay.value().applied());
    EXPECT_EQ(replay.value().mutatedCount(), first.value().mutatedCount());
    EXPECT_EQ(dump(), afterFirst);

    const auto other =
        previewOf(LifecycleEntityKind::expenseCategory, snacks, LifecycleOperationKind::archive);
    EXPECT_EQ(commitOf(other, "category-archive-1").failure().code(),
              "lifecycle_idempotency_conflict");

    // Renaming another category between preview and commit makes the preview stale.
    const auto snacksArchive =
        previewOf(LifecycleEntityKind::expenseCategory, snacks, LifecycleOperationKind::archive);
    ok(
        db().run("UPDATE expense_categories SET display_name = 'Fuel and gas', updated_at = "
                 "'2025-05-30T00:00:00.000Z' WHERE id = ?",
                 fuel.text()));
    const qint64 rejectedBefore = auditRows("lifecycleCommitRejected");
    const auto stale = commitOf(snacksArchive, "category-archive-2");
    ASSERT_TRUE(stale.isRejected());
    EXPECT_EQ(stale.failure().kind(), LifecycleFailureKind::stalePreview);
    EXPECT_EQ(stale.failure().code(), "lifecycle_preview_stale");
    EXPECT_TRUE(stale.failure().retryable());
    EXPECT_EQ(auditRows("lifecycleCommitRejected"), rejectedBefore + 1);
    EXPECT_EQ(
        query("SELECT count(*) FROM expense_categories WHERE archived_at IS NOT NULL AND id = '" +
              snacks.text().toUtf8() + "'")
            .value(0),
        "0");

    const QString before = dump();
    for (const QString& key : {QString(121, 'k'), QStringLiteral("a key")}) {
        EXPECT_EQ(commitOf(snacksArchive, key).failure().code(), "lifecycle_commit_invalid");
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(LifecycleRepositoryTest, ArchivingAListingEndsItsMembershipsAndMarksTheScope) {
    const auto sea = listing("Sea View");
    const auto group = this->group("Coast");
    member(group.id, sea.id);
    ok(
        db().run("INSERT INTO active_scope_preferences (portfolio_id, scope_kind, target_id, "
                 "selected_property_ids_json, default_dashboard_id, fallback_reason, updated_at) "
                 "VALUES (?, 'property', ?, '[]', NULL, NULL, '2025-04-01T00:00:00.000Z')",
                 portfolio.text(), sea.id.text()));

    const auto archived = commitOf(
        previewOf(LifecycleEntityKind::property, sea.id, LifecycleOperationKind::archive), "a-1");
    ASSERT_TRUE(archived.isSuccess()) << archived.failure().code().toStdString();
    EXPECT_EQ(query("SELECT effective_to FROM property_group_memberships"),
              QStringList{lifecycleAt});
    EXPECT_EQ(query("SELECT fallback_reason FROM active_scope_preferences"),
              QStringList{"archivedTarget"});
    EXPECT_EQ(archived.value().mutatedCount(), 3);

    const auto restored = commitOf(
        previewOf(LifecycleEntityKind::property, sea.id, LifecycleOperationKind::restore), "r-1");
    ASSERT_TRUE(restored.isSuccess()) << restored.failure().code().toStdString();
    EXPECT_EQ(query("SELECT count(*) FROM property_group_memberships WHERE effective_to IS NULL"),
              QStringList{"0"});
}

TEST_F(LifecycleRepositoryTest, ReassigningAListingMovesScopeSelectionAndMemberships) {
    const auto sea = listing("Sea View");
    const auto harbour = listing("Harbour Loft");
    const auto group = this->group("Coast");
    member(group.id, sea.id);
    const QString selection =
        QStringLiteral("[\"%1\",\"%2\"]").arg(sea.id.text(), harbour.id.text());
    ok(
        db().run("INSERT INTO active_scope_preferences (portfolio_id, scope_kind, target_id, "
                 "selected_property_ids_json, default_dashboard_id, fallback_reason, updated_at) "
                 "VALUES (?, 'selectedProperties', NULL, ?, NULL, NULL, "
                 "'2025-04-01T00:00:00.000Z')",
                 portfolio.text(), selection));

    const auto reassigned = commitOf(previewOf(LifecycleEntityKind::property, sea.id,
                                               LifecycleOperationKind::reassign, harbour.id),
                                     "move-1");
    ASSERT_TRUE(reassigned.isSuccess()) << reassigned.failure().code().toStdString();
    EXPECT_EQ(query("SELECT selected_property_ids_json FROM active_scope_preferences"),
              QStringList{QStringLiteral("[\"%1\"]").arg(harbour.id.text())});
    EXPECT_EQ(
        query("SELECT property_id FROM property_group_memberships WHERE effective_to IS NULL"),
        QStringList{harbour.id.text()});
    EXPECT_EQ(query("SELECT count(*) FROM membership_order_extensions"), QStringList{"2"});
    EXPECT_EQ(query("SELECT count(*) FROM properties WHERE archived_at IS NOT NULL"),
              QStringList{"1"});
}

}  // namespace
}  // namespace corvel::data::testing
