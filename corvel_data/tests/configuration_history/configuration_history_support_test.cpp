#include "corvel_data/configuration_history/configuration_history_support.h"

#include "corvel_data/tests/configuration_history/configuration_history_fixture.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvel::data {
namespace {

namespace history = configuration_history;
using domain::ConfigurationHistoryFailureKind;
using Result = domain::ConfigurationHistoryResult<int>;

class ConfigurationHistoryFrameTest : public testing::ConfigurationHistoryTest {
protected:
    template <class Body>
    Result guarded(Body&& body) {
        return history::guard<int>(std::forward<Body>(body));
    }
};

TEST_F(ConfigurationHistoryFrameTest, RuleViolationsAreRetryableOnlyAsConflicts) {
    const struct {
        ConfigurationHistoryFailureKind kind;
        bool retryable;
    } cases[]{
        {ConfigurationHistoryFailureKind::invalidInput, false},
        {ConfigurationHistoryFailureKind::notFound, false},
        {ConfigurationHistoryFailureKind::archived, false},
        {ConfigurationHistoryFailureKind::conflict, true},
    };
    for (const auto& c : cases) {
        const Result result = guarded([&]() -> int { history::reject(c.kind, "some_rule"); });
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().kind(), c.kind);
        EXPECT_EQ(result.failure().code(), QStringLiteral("some_rule"));
        EXPECT_EQ(result.failure().retryable(), c.retryable);
        EXPECT_FALSE(result.failure().cause().has_value());
    }
    EXPECT_EQ(guarded([] { return 7; }).value(), 7);
}

TEST_F(ConfigurationHistoryFrameTest, TriggerAbortsAreConstraintConflictsAndRollTheWriteBack) {
    // A dashboard bound to a listing that does not exist: the insert trigger aborts with its own
    // code, after an audit event of the same write was already appended.
    const Result result = guarded([&] {
        return history::inWrite(db(), [&] {
            history::appendAudit(db(), gateway->idGenerator(), QStringLiteral("dashboardCreated"),
                                 context(), gateway->idGenerator().next(),
                                 QStringLiteral("dashboard_definition"));
            history::need(db().run(
                "INSERT INTO dashboard_definitions (id, portfolio_id, stable_dashboard_id, "
                "display_name, kind, binding_kind, scope_target_id, selected_property_ids_json, "
                "configuration_version, configuration_schema_version, lifecycle_state, "
                "created_at, updated_at, archived_at) VALUES (?, ?, 'overview', 'Overview', "
                "'custom', 'property', ?, '[]', 1, 1, 'active', ?, ?, NULL)",
                gateway->idGenerator().next().text(), portfolio.text(),
                gateway->idGenerator().next().text(), QString::fromLatin1(changedText),
                QString::fromLatin1(changedText)));
            return 1;
        });
    });
    ASSERT_TRUE(result.isRejected());
    const auto& failure = result.failure();
    EXPECT_EQ(failure.kind(), ConfigurationHistoryFailureKind::conflict);
    EXPECT_EQ(failure.code(), QStringLiteral("configuration_constraint_conflict"));
    EXPECT_TRUE(failure.retryable());
    ASSERT_TRUE(failure.cause().has_value());
    EXPECT_EQ(failure.cause()->code(), QStringLiteral("db_operation_failed"));
    EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action_kind = 'dashboardCreated'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM dashboard_definitions"), 0);
}

TEST_F(ConfigurationHistoryFrameTest, StoredStateThatBreaksTheSchemaIsAPersistenceFailure) {
    const struct {
        const char* name;
        std::function<int()> body;
        const char* code;
    } cases[]{
        {"two rows where one is allowed",
         [&] {
             history::one(db(), "SELECT value FROM json_each('[1,2]')");
             return 0;
         },
         "db_metadata_invalid"},
        {"an instant that does not parse",
         [] {
             history::instant(QStringLiteral("yesterday"));
             return 0;
         },
         "db_internal_failure"},
        {"an id that does not parse",
         [] {
             history::storedId(QStringLiteral("0189-not-an-id"));
             return 0;
         },
         "db_internal_failure"},
        {"any other exception", []() -> int { throw std::runtime_error("unexpected"); },
         "db_internal_failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = guarded(c.body);
        ASSERT_TRUE(result.isRejected());
        EXPECT_EQ(result.failure().kind(), ConfigurationHistoryFailureKind::persistence);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(c.code));
        EXPECT_FALSE(result.failure().retryable());
        ASSERT_TRUE(result.failure().cause().has_value());
        EXPECT_EQ(result.failure().cause()->code(), QString::fromLatin1(c.code));
    }
    EXPECT_FALSE(history::one(db(), "SELECT 1 WHERE 0").has_value());
    EXPECT_EQ(history::one(db(), "SELECT 5 AS n")->integer(QStringLiteral("n")), 5);
}

TEST_F(ConfigurationHistoryFrameTest, AuditEventsAreTheUsersWithTheOperationAndItsResult) {
    const auto entity = gateway->idGenerator().next();
    const auto change = context();
    history::appendAudit(db(), gateway->idGenerator(), QStringLiteral("dashboardCreated"), change,
                         entity, QStringLiteral("dashboard_definition"));
    const QStringList expected{QStringList{
        portfolio.text(), QStringLiteral("2024-05-01T12:00:00.000Z"), QStringLiteral("user"),
        QStringLiteral("dashboardCreated"), QStringLiteral("dashboard_definition"), entity.text(),
        change.auditCorrelationId().text(),
        QStringLiteral("{\"operation\":\"dashboardCreated\",\"result\":\"succeeded\"}")}
                                   .join(u'|')};
    EXPECT_EQ(query("SELECT portfolio_id, occurred_at, actor_kind, action_kind, entity_type, "
                    "entity_id, correlation_id, metadata_json FROM audit_events WHERE "
                    "action_kind = 'dashboardCreated'"),
              expected);
}

TEST(ConfigurationStableIdTest, IsALowerCaseKeyOfTwoToEightyCharacters) {
    for (const char* accepted : {"overview", "a1", "net.income_by-month"}) {
        EXPECT_TRUE(configuration_history::isStableId(QString::fromLatin1(accepted))) << accepted;
    }
    for (const char* refused : {"a", "Overview", "1abc", "two words", "", "a\n"}) {
        EXPECT_FALSE(configuration_history::isStableId(QString::fromLatin1(refused))) << refused;
    }
    EXPECT_TRUE(configuration_history::isStableId(u'a' + QString(79, u'b')));
    EXPECT_FALSE(configuration_history::isStableId(u'a' + QString(80, u'b')));
}

}  // namespace
}  // namespace corvel::data
