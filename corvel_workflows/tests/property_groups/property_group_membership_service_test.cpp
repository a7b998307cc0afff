#include "corvel_workflows/property_groups/property_group_membership_service.h"

#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/management_scope/membership_command.h"
#include "corvel_workflows/property_groups/property_group_membership_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace corvel::workflows {
namespace {

using data::testing::scopeId;
using data::testing::scopeInstant;
using domain::DomainId;
using PortKind = PropertyGroupMembershipPortFailureKind;

// The port straight over the scope repository, as the composition layer wires it; a scripted
// rejection can stand in for the repository's answer to a replacement.
class ScopeMembershipPort final : public PropertyGroupMembershipPort {
public:
    explicit ScopeMembershipPort(data::SqlPropertyScopeRepository& scopes) : scopes_(&scopes) {}

    template <typename T>
    static PropertyGroupMembershipPortResult<T> translate(const domain::ScopeResult<T>& result) {
        if (result.isSuccess()) {
            return PropertyGroupMembershipPortSuccess<T>(result.value());
        }
        const auto& failure = result.failure();
        PortKind kind = PortKind::persistence;
        switch (failure.kind()) {
            case domain::ScopeFailureKind::invalidInput:
                kind = PortKind::invalidInput;
                break;
            case domain::ScopeFailureKind::notFound:
                kind = PortKind::notFound;
                break;
            case domain::ScopeFailureKind::archived:
                kind = PortKind::archived;
                break;
            case domain::ScopeFailureKind::conflict:
                kind = PortKind::conflict;
                break;
            case domain::ScopeFailureKind::portfolioMismatch:
                kind = PortKind::portfolioMismatch;
                break;
            case domain::ScopeFailureKind::persistence:
                kind = PortKind::persistence;
                break;
        }
        return PropertyGroupMembershipPortRejected<T>(
            PropertyGroupMembershipPortFailure(kind, failure.code(), failure.retryable()));
    }

    PropertyGroupMembershipPortResult<domain::PropertyGroupRecord> groupById(
        const DomainId& portfolioId, const DomainId& groupId) override {
        return translate(scopes_->groupById(portfolioId, groupId));
    }
    PropertyGroupMembershipPortResult<QList<domain::PropertyRecord>> properties(
        const DomainId& portfolioId, bool includeArchived) override {
        return translate(scopes_->properties(portfolioId, includeArchived));
    }
    PropertyGroupMembershipPortResult<QList<domain::PropertyGroupMembershipRecord>>
    membershipsForGroup(const DomainId& portfolioId, const DomainId& groupId) override {
        return translate(scopes_->membershipsForGroup(portfolioId, groupId));
    }
    PropertyGroupMembershipPortResult<domain::PropertyRecord> propertyById(
        const DomainId& portfolioId, const DomainId& propertyId) override {
        return translate(scopes_->propertyById(portfolioId, propertyId));
    }
    PropertyGroupMembershipPortResult<domain::PropertyRecord> restoreProperty(
        const PropertyGroupMembershipPortRestoreCommand& command) override {
        ++writes;
        return translate(scopes_->restoreProperty(domain::EntityLifecycleCommand{
            command.portfolioId, command.propertyId, command.correlationId, command.occurredAt}));
    }
    PropertyGroupMembershipPortResult<domain::PropertyGroupMembershipReplacement>
    replaceMemberships(const PropertyGroupMembershipPortReplacementCommand& command) override {
        ++writes;
        if (scriptedRejection) {
            return PropertyGroupMembershipPortRejected<domain::PropertyGroupMembershipReplacement>(
                *scriptedRejection);
        }
        return translate(scopes_->replaceMemberships(domain::ReplacePropertyGroupMembershipsCommand{
            command.portfolioId, command.groupId, command.expectedGroupVersion,
            command.expectations, command.propertyIds, command.correlationId, command.occurredAt}));
    }

    int writes = 0;
    std::optional<PropertyGroupMembershipPortFailure> scriptedRejection;

private:
    data::SqlPropertyScopeRepository* scopes_;
};

class PropertyGroupMembershipTest : public data::testing::ScopeRepositoryTest {
protected:
    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        port.emplace(scopes());
        home = group(QStringLiteral("Harbour")).id;
        // Created in this order, shown by name: Cedar, alder, Birch.
        cedar = listing(QStringLiteral("Cedar")).id;
        alder = listing(QStringLiteral("alder")).id;
        birch = listing(QStringLiteral("Birch")).id;
    }

    void member(const DomainId& property) {
        ASSERT_TRUE(
            scopes()
                .addMembership(domain::MembershipCommand(
                    portfolio, home, property, scopeId(correlationText), scopeInstant(createdText)))
                .isSuccess());
    }

    PropertyGroupMembershipService service() { return PropertyGroupMembershipService(*port); }

    PropertyGroupMembershipEditorSnapshot loaded() {
        const auto snapshot = service().load(home, portfolio);
        if (snapshot.isRejected()) {
            throw std::runtime_error(snapshot.failure().code().toStdString());
        }
        return snapshot.value();
    }

    QList<DomainId> members() {
        QList<DomainId> ids;
        const auto stored = scopes().membershipsForGroup(portfolio, home);
        for (const auto& membership : stored.value()) {
            ids.append(membership.property_id);
        }
        return ids;
    }

    template <typename T>
    static QString codeOf(const PropertyGroupMembershipResult<T>& result) {
        return result.isRejected() ? result.failure().code() : QStringLiteral("ok");
    }

    std::optional<ScopeMembershipPort> port;
    DomainId home = portfolio, cedar = portfolio, alder = portfolio, birch = portfolio;
    DomainId target = portfolio;
    const domain::Instant writeTime = scopeInstant("2025-05-01T10:00:00.000Z");
};

TEST_F(PropertyGroupMembershipTest, LoadOrdersListingsByNameAndPairsCurrentMembers) {
    member(birch);
    member(cedar);
    const auto snapshot = loaded();

    QStringList names;
    for (const auto& option : snapshot.options()) {
        names << option.property.display_name + (option.membership ? "*" : "");
    }
    EXPECT_EQ(names, QStringList({"alder", "Birch*", "Cedar*"}));
    EXPECT_EQ(snapshot.orderedPropertyIds(), QList<DomainId>({birch, cedar}));
    EXPECT_EQ(snapshot.optionFor(cedar)->membership->property_id, cedar);
    EXPECT_EQ(snapshot.optionFor(home), nullptr);
}

TEST_F(PropertyGroupMembershipTest, LoadRefusesMissingAndArchivedGroups) {
    EXPECT_EQ(codeOf(service().load(alder, portfolio)), "group_not_found");
    archive("property_groups", home);
    const auto archived = service().load(home, portfolio);
    EXPECT_EQ(codeOf(archived), "group_archived");
    EXPECT_EQ(archived.failure().kind(), PropertyGroupMembershipFailureKind::groupArchived);
}

TEST_F(PropertyGroupMembershipTest, ReviewSummarisesSelectionsAgainstTheCurrentMembers) {
    member(alder);
    member(birch);
    member(cedar);
    archive("properties", listing(QStringLiteral("Dune")).id);
    const auto snapshot = loaded();
    const DomainId dune = snapshot.options().at(3).property.id;
    const DomainId elm = listing(QStringLiteral("Elm")).id;  // after the load: not an option
    const DomainId a = alder, b = birch, c = cedar;

    struct Case {
        const char* name;
        QList<DomainId> selection;
        const char* code;
        QList<DomainId> added, removed, retained;
        bool reordered;
    };
    const QList<Case> cases = {
        {"unchanged", {a, b, c}, "ok", {}, {}, {a, b, c}, false},
        {"swap", {b, a, c}, "ok", {}, {}, {b, a, c}, true},
        {"archived", {a, b, c, dune}, "archived_property_restore_required", {}, {}, {}, false},
        {"remove middle", {a, c}, "ok", {}, {b}, {a, c}, false},
        {"remove and move", {c, a}, "ok", {}, {b}, {c, a}, true},
        {"empty", {}, "ok", {}, {a, b, c}, {}, false},
        {"duplicate first", {elm, elm}, "membership_target_duplicate", {}, {}, {}, false},
        {"unknown", {a, elm}, "membership_property_not_found", {}, {}, {}, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto summary = service().review({snapshot, entry.selection});
        ASSERT_EQ(codeOf(summary), entry.code);
        if (summary.isSuccess()) {
            EXPECT_EQ(summary.value().added, entry.added);
            EXPECT_EQ(summary.value().removed, entry.removed);
            EXPECT_EQ(summary.value().retained, entry.retained);
            EXPECT_EQ(summary.value().retainedOrderChanged, entry.reordered);
            EXPECT_EQ(summary.value().hasChanges(), QString(entry.name) != "unchanged");
        }
    }
}

TEST_F(PropertyGroupMembershipTest, AppendingAnActiveListingAddsItWithoutReordering) {
    member(alder);
    const auto summary = service().review({loaded(), {alder, cedar}}).value();
    EXPECT_EQ(summary.added, QList<DomainId>({cedar}));
    EXPECT_TRUE(summary.removed.isEmpty());
    EXPECT_FALSE(summary.retainedOrderChanged);
}

TEST_F(PropertyGroupMembershipTest, CommitReplacesTheMembersOrWritesNothingWithoutChanges) {
    // An empty group left empty: success without reaching the port.
    EXPECT_EQ(codeOf(service().commit(scopeId(correlationText), {loaded(), {}}, writeTime)), "ok");
    EXPECT_EQ(port->writes, 0);

    ASSERT_EQ(
        codeOf(service().commit(scopeId(correlationText), {loaded(), {cedar, alder}}, writeTime)),
        "ok");
    EXPECT_EQ(members(), QList<DomainId>({cedar, alder}));

    // Removing every member ends the memberships a day after they began.
    ASSERT_EQ(codeOf(service().commit(scopeId(correlationText), {loaded(), {}},
                                      scopeInstant("2025-05-02T10:00:00.000Z"))),
              "ok");
    EXPECT_TRUE(members().isEmpty());
    EXPECT_EQ(port->writes, 2);
}

TEST_F(PropertyGroupMembershipTest, CommitTranslatesWhatChangedSinceTheLoad) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        std::optional<PropertyGroupMembershipPortFailure> scripted;
        const char* code;
        PropertyGroupMembershipFailureKind kind;
    };
    using K = PropertyGroupMembershipFailureKind;
    const auto archiveGroup = [this] { archive("property_groups", home); };
    const auto nothing = [] {};
    const QList<Case> cases = {
        {"member added elsewhere", [this] { member(birch); }, std::nullopt,
         "stale_edit_reload_required", K::staleEdit},
        {"group archived", archiveGroup, std::nullopt, "group_archived", K::groupArchived},
        {"group archived, mismatch reported", archiveGroup,
         PropertyGroupMembershipPortFailure(PortKind::portfolioMismatch,
                                            "membership_target_mismatch", false),
         "group_archived", K::groupArchived},
        {"listing gone", nothing,
         PropertyGroupMembershipPortFailure(PortKind::portfolioMismatch,
                                            "membership_target_mismatch", false),
         "membership_target_changed", K::targetChanged},
        {"listing archived", [this] { archive("properties", target); }, std::nullopt,
         "membership_target_archived", K::propertyArchived},
        {"unstable code", nothing,
         PropertyGroupMembershipPortFailure(PortKind::persistence, "Bad-Code", true),
         "membership_operation_failed", K::repository},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        home = group(QString::fromLatin1(entry.name)).id;
        target = listing(QString::fromLatin1(entry.name)).id;
        member(alder);
        const auto snapshot = loaded();
        entry.meanwhile();
        port->scriptedRejection = entry.scripted;
        const auto committed =
            service().commit(scopeId(correlationText), {snapshot, {target}}, writeTime);
        ASSERT_EQ(codeOf(committed), entry.code);
        EXPECT_EQ(committed.failure().kind(), entry.kind);
    }
}

TEST_F(PropertyGroupMembershipTest, ArchivedListingIsRestoredThenSelectable) {
    archive("properties", birch);
    const auto before = loaded();
    ASSERT_EQ(codeOf(service().review({before, {birch}})), "archived_property_restore_required");
    EXPECT_EQ(codeOf(service().restoreArchivedProperty(scopeId(correlationText), writeTime, alder,
                                                       before)),
              "archived_property_restore_not_required");
    EXPECT_EQ(codeOf(service().restoreArchivedProperty(scopeId(correlationText), writeTime, home,
                                                       before)),
              "membership_property_not_found");

    ASSERT_EQ(codeOf(service().restoreArchivedProperty(scopeId(correlationText), writeTime, birch,
                                                       before)),
              "ok");
    EXPECT_EQ(port->writes, 1);
    EXPECT_TRUE(members().isEmpty());
    // Restored meanwhile (here: by the call above): success without another write.
    EXPECT_EQ(codeOf(service().restoreArchivedProperty(scopeId(correlationText), writeTime, birch,
                                                       before)),
              "ok");
    EXPECT_EQ(port->writes, 1);

    ASSERT_EQ(codeOf(service().commit(scopeId(correlationText), {loaded(), {birch}}, writeTime)),
              "ok");
    EXPECT_EQ(members(), QList<DomainId>({birch}));
}

TEST_F(PropertyGroupMembershipTest, RestoreRefusesAGroupThatMovedSinceTheSnapshot) {
    archive("properties", birch);
    const auto snapshot = loaded();
    ASSERT_TRUE(scopes()
                    .updateGroup(domain::UpdatePropertyGroupCommand{
                        portfolio, home, QStringLiteral("Harbour 2"), std::nullopt, 0,
                        snapshot.group().version, scopeId(correlationText), writeTime})
                    .isSuccess());
    EXPECT_EQ(codeOf(service().restoreArchivedProperty(scopeId(correlationText), writeTime, birch,
                                                       snapshot)),
              "stale_edit_reload_required");
    EXPECT_EQ(port->writes, 0);
}

}  // namespace
}  // namespace corvel::workflows
