#include "corvel_data/repositories/sql_audit_event_repository.h"

#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/tests/core_schema_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

namespace failures = persistence_failures;
using domain::AuditActionKind;
using domain::AuditActorKind;
using domain::AuditEvent;
using domain::DomainId;
using domain::Instant;
using domain::SafeAuditMetadata;

DomainId idOf(const char* text) {
    return DomainId::parse(QString::fromLatin1(text)).value();
}

constexpr char correlation[] = "01890a5d-ac96-774b-bcce-b302099a8200";

class SqlAuditEventRepositoryTest : public testing::CoreSchemaTest {
protected:
    AuditEvent event(const char* id, const char* occurredAt, QString entityType = "portfolio",
                     const char* portfolio = portfolioId) {
        return AuditEvent(
            idOf(id), idOf(portfolio), Instant::parse(QString::fromLatin1(occurredAt)).value(),
            AuditActorKind::user, AuditActionKind::settingsUpdated, std::move(entityType),
            idOf(portfolio), idOf(correlation),
            SafeAuditMetadata::tryCreate({{"operation", "save"}, {"record_count", "3"}}).value());
    }

    QStringList readIds() {
        const auto read = repository().forCorrelation(idOf(correlation));
        EXPECT_TRUE(read.isSuccess());
        QStringList ids;
        if (read.isSuccess()) {
            for (const AuditEvent& item : read.value()) {
                ids << item.id().text().right(4);
            }
        }
        return ids;
    }

    void insertRaw(const char* id, const char* action, const char* metadata) {
        ok(
            db.run("INSERT INTO audit_events VALUES (?, ?, '2025-03-01T14:05:09.000Z', "
                   "'application', ?, 'portfolio', ?2, ?, ?)",
                   id, portfolioId, action, correlation, metadata));
    }

    SqlAuditEventRepository repository() { return SqlAuditEventRepository(db); }
};

TEST_F(SqlAuditEventRepositoryTest, AppendedEventsReadBackInTimeThenIdOrder) {
    // As text "…09.100500Z" sorts before "…09.100Z"; the later one must still come last.
    ASSERT_TRUE(
        repository()
            .append(event("01890a5d-ac96-774b-bcce-b302099a8303", "2025-03-01T14:05:09.1005Z"))
            .isSuccess());
    ASSERT_TRUE(
        repository()
            .append(event("01890a5d-ac96-774b-bcce-b302099a8302", "2025-03-01T14:05:09.100Z"))
            .isSuccess());
    ASSERT_TRUE(
        repository()
            .append(event("01890a5d-ac96-774b-bcce-b302099a8301", "2025-03-01T14:05:09.100Z"))
            .isSuccess());

    EXPECT_EQ(readIds(), (QStringList{"8301", "8302", "8303"}));
    EXPECT_EQ(rows(db,
                   "SELECT occurred_at, actor_kind, action_kind, metadata_json FROM "
                   "audit_events WHERE id LIKE '%8303'"),
              QStringList{"2025-03-01T14:05:09.100500Z|user|settingsUpdated|"
                          "{\"operation\":\"save\",\"record_count\":\"3\"}"});
    const auto read = repository().forCorrelation(idOf(correlation));
    EXPECT_EQ(read.value().back(),
              event("01890a5d-ac96-774b-bcce-b302099a8303", "2025-03-01T14:05:09.1005Z"));
}

TEST_F(SqlAuditEventRepositoryTest, EventsOfEveryPortfolioShareTheCorrelation) {
    const char other[] = "01890a5d-ac96-774b-bcce-b302099a8400";
    ok(
        db.run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
               "VALUES (?, 'Other', 0, ?2, ?2)",
               other, createdAt));
    ASSERT_TRUE(repository()
                    .append(event("01890a5d-ac96-774b-bcce-b302099a8311", "2025-03-01T14:05:10Z",
                                  "saved_comparison", other))
                    .isSuccess());
    ASSERT_TRUE(repository()
                    .append(event("01890a5d-ac96-774b-bcce-b302099a8310", "2025-03-01T14:05:09Z"))
                    .isSuccess());
    EXPECT_EQ(readIds(), (QStringList{"8310", "8311"}));
}

TEST_F(SqlAuditEventRepositoryTest, EntityTypeMustBeSnakeCaseOfAtMostFortyCharacters) {
    struct Case {
        QString entityType;
        bool accepted;
    };
    const Case cases[] = {
        {"Expense", false},
        {"1expense", false},
        {"_expense", false},
        {"", false},
        {QString(41, u'a'), false},
        {"expense-line", false},
        {"saved_comparison", true},
        {QString(40, u'a'), true},
        {"x9", true},
    };
    int next = 0;
    for (const Case& item : cases) {
        const QString id =
            QStringLiteral("01890a5d-ac96-774b-bcce-b302099a85%1").arg(next++, 2, 10, QChar(u'0'));
        const auto appended = repository().append(
            event(id.toLatin1().constData(), "2025-03-01T14:05:09Z", item.entityType));
        if (item.accepted) {
            EXPECT_TRUE(appended.isSuccess()) << item.entityType.toStdString();
        } else {
            EXPECT_EQ(appended.failure(), failures::auditEventInvalid())
                << item.entityType.toStdString();
        }
    }
    EXPECT_EQ(rows(db, "SELECT count(*) FROM audit_events"), QStringList{"3"});
}

TEST_F(SqlAuditEventRepositoryTest, UnknownPortfolioIsARelationshipFailure) {
    const auto appended =
        repository().append(event("01890a5d-ac96-774b-bcce-b302099a8320", "2025-03-01T14:05:09Z",
                                  "portfolio", "01890a5d-ac96-774b-bcce-b302099a8999"));
    EXPECT_EQ(appended.failure(), failures::relationshipInvalid());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM audit_events"), QStringList{"0"});
}

TEST_F(SqlAuditEventRepositoryTest, RowsThatDoNotDecodeFailTheWholeRead) {
    struct Case {
        const char* action;
        const char* metadata;
        const domain::PersistenceFailure& expected;
    };
    const Case cases[] = {
        {"lifecycleCommitSucceeded", "{}", failures::internalFailure()},
        {"settingsUpdated", "{\"operation\":\"x\",\"count\":3}", failures::metadataInvalid()},
        {"settingsUpdated", "[\"operation\"]", failures::metadataInvalid()},
        {"settingsUpdated", "{\"password\":\"x\"}", failures::metadataInvalid()},
    };
    // Rows are cleared between cases, which the append-only trigger would refuse.
    ok(db.exec("DROP TRIGGER audit_events_reject_delete"));
    for (const Case& item : cases) {
        ok(db.exec("DELETE FROM audit_events"));
        ASSERT_TRUE(
            repository()
                .append(event("01890a5d-ac96-774b-bcce-b302099a8330", "2025-03-01T14:05:08Z"))
                .isSuccess());
        insertRaw("01890a5d-ac96-774b-bcce-b302099a8331", item.action, item.metadata);
        EXPECT_EQ(repository().forCorrelation(idOf(correlation)).failure(), item.expected)
            << item.action << " " << item.metadata;
    }
}

}  // namespace
}  // namespace corvel::data
