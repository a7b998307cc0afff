#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/signed_journal_fixture.h"
#include "corvel_sync_protocol/ops/unit_key.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

using namespace Qt::Literals::StringLiterals;

using sync::CanonicalMap;
using sync::ProtocolOperation;

constexpr const char* kRebuildPortfolio =
    "INSERT OR REPLACE INTO portfolios (id, display_name, is_active, created_at, updated_at) "
    "VALUES "
    "('01890a5d-ac96-774b-bcce-b302099a8001', 'Rebuilt', 0, '2025-03-01T14:05:09.000Z', "
    "'2025-03-01T14:05:09.000Z')";

class JournalRebuildTest : public SignedJournalTest {
protected:
    void SetUp() override {
        SignedJournalTest::SetUp();
        for (int member = 0; member < 4; ++member) {
            retainProof(member);
        }
    }

    // The three index tables, each sorted.
    QStringList indexes() {
        QStringList rows;
        for (const char* table : {"bw_sync_units", "bw_sync_revisions", "bw_sync_tombstones"}) {
            QStringList lines = journalRows(QByteArray("SELECT * FROM ") + table);
            lines.sort();
            rows << QString::fromLatin1(table) << lines;
        }
        return rows;
    }

    QString unitRow(const QString& record) {
        const QString unit =
            sync::changeUnitKey(sync::testing::change(u"listing"_s, record)).value();
        return journalRows("SELECT operation_id,frontier FROM bw_sync_units WHERE unit='" +
                           unit.toLatin1() + "'")
            .value(0);
    }

    static QString frontier(QStringList ids) {
        ids.sort();
        return u"[\""_s + ids.join(u"\",\""_s) + u"\"]"_s;
    }

    // Rebuilds with a projection that writes one portfolio row and keeps the ids it was given.
    QString rebuildOutcome(const std::function<void(SyncTransaction&)>& more = {}) {
        return failureCode([&] {
            store->rebuild({}, [&](const OwnerCallContext&, SyncTransaction& transaction,
                                   const QList<ProtocolOperation>& operations) {
                projected = QStringList{};
                for (const ProtocolOperation& operation : operations) {
                    projected->append(operation.id());
                }
                transaction.execute(QString::fromLatin1(kRebuildPortfolio));
                if (more) {
                    more(transaction);
                }
            });
        });
    }

    std::optional<QStringList> projected;
};

TEST_F(JournalRebuildTest, AnEmptyJournalProjectsNothingAndKeepsNoIndexRows) {
    EXPECT_EQ(rebuildOutcome(), u"ok"_s);
    EXPECT_EQ(projected, QStringList{});
    EXPECT_EQ(indexes(),
              (QStringList{u"bw_sync_units"_s, u"bw_sync_revisions"_s, u"bw_sync_tombstones"_s}));
    EXPECT_EQ(count("portfolios WHERE display_name='Rebuilt'"), 1);
}

TEST_F(JournalRebuildTest, RecomputesTheIndexesFromTheCommittedOperationsAlone) {
    // Two concurrent edits of one unit, the later stamp recorded first; a delete beside a set;
    // a save of this desktop still waiting for its signature.
    const ProtocolOperation later = apply(2, body(2, 1, std::nullopt, {}, 2000, {u"shared"_s}));
    const ProtocolOperation earlier = apply(1, body(1, 1, std::nullopt, {}, 1500, {u"shared"_s}));
    sync::testing::OperationRecipe recipe = trust->recipe(3);
    recipe.clock = clockUnder(proofOf(3), 1700);
    recipe.changes = {sync::testing::change(u"listing"_s, u"kept"_s),
                      sync::testing::change(u"listing"_s, u"gone"_s, u"record"_s, u"delete"_s)};
    const ProtocolOperation removal = apply(3, recipe.body());
    const ProtocolOperation pending = commitPending(body(0, 1, std::nullopt, {}, 1800, {u"own"_s}));
    const QStringList applied = indexes();
    ASSERT_EQ(unitRow(u"shared"_s), later.id() + u'|' + frontier({later.id(), earlier.id()}));

    // Indexes that no longer match the journal.
    rawSql("DELETE FROM bw_sync_units");
    rawSql("DELETE FROM bw_sync_tombstones");
    rawSql(
        "DELETE FROM bw_sync_revisions WHERE rowid IN (SELECT rowid FROM bw_sync_revisions "
        "LIMIT 2)");
    ASSERT_NE(indexes(), applied);

    EXPECT_EQ(rebuildOutcome(), u"ok"_s);
    QStringList ids{later.id(), earlier.id(), removal.id(), pending.id()};
    ids.sort();
    EXPECT_EQ(projected, ids);
    EXPECT_EQ(indexes(), applied);
    EXPECT_EQ(unitRow(u"shared"_s), later.id() + u'|' + frontier({later.id(), earlier.id()}));
    EXPECT_EQ(journalRows("SELECT t.proof=r.change FROM bw_sync_tombstones t JOIN "
                          "bw_sync_revisions r USING (unit,operation_id)"),
              QStringList{u"1"_s});
    EXPECT_EQ(count("portfolios WHERE display_name='Rebuilt'"), 1);

    // An edit that observes both concurrent ones leaves it alone in the frontier.
    const ProtocolOperation merged =
        apply(1, body(1, 2, earlier.id(), journalPoints({{originOf(2), 1}}), 2100, {u"shared"_s}));
    rawSql("DELETE FROM bw_sync_units");
    EXPECT_EQ(rebuildOutcome(), u"ok"_s);
    EXPECT_EQ(unitRow(u"shared"_s), merged.id() + u'|' + frontier({merged.id()}));
    EXPECT_EQ(verifiedOutcome(), u"ok"_s);
}

TEST_F(JournalRebuildTest, AFailingRebuildLeavesRecordsAndIndexesAsTheyWere) {
    const ProtocolOperation first = apply(1, body(1, 1, std::nullopt, {}, 1500, {u"a"_s}));
    apply(2, body(2, 1, std::nullopt, {}, 1600, {u"a"_s}));
    // A state a rebuild would change: the unit rows are gone.
    rawSql("DELETE FROM bw_sync_units");

    const struct {
        const char* name;
        std::function<void(SyncTransaction&)> more;
        QString code;
        bool projects;
    } cases[] = {
        {"projection fails", [](SyncTransaction&) { throw std::runtime_error("no projection"); },
         u"transaction_failed"_s, true},
        {"projection refuses with a code",
         [](SyncTransaction&) { failSync("history_rebase_required"); },
         u"history_rebase_required"_s, true},
        {"projection leaves a dangling reference",
         [](SyncTransaction& transaction) {
             transaction.deferForeignKeyChecks();
             transaction.execute(
                 u"INSERT INTO audit_events VALUES ('01890a5d-ac96-774b-bcce-b302099a8002', "
                 "'01890a5d-ac96-774b-bcce-b302099a9999', '2025-03-01T14:05:09.000Z', 'user', "
                 "'settingsUpdated', 'portfolio', '01890a5d-ac96-774b-bcce-b302099a9999', "
                 "'01890a5d-ac96-774b-bcce-b302099a9999', '{}')"_s);
         },
         u"foreign_key_violation"_s, true},
    };
    const QStringList before = dump(connection());
    for (const auto& c : cases) {
        projected.reset();
        EXPECT_EQ(rebuildOutcome(c.more), c.code) << c.name;
        EXPECT_EQ(projected.has_value(), c.projects) << c.name;
        EXPECT_EQ(dump(connection()), before) << c.name;
    }

    // A journal that no longer verifies is not projected at all.
    runStatement(connection(), "UPDATE bw_sync_operations SET signed=? WHERE id=?",
                 {sync::canonicalBytes(signedOf(2, first.value())).value(), first.id()});
    const QStringList tampered = dump(connection());
    projected.reset();
    EXPECT_EQ(rebuildOutcome(), u"operation_not_authorized"_s);
    EXPECT_FALSE(projected.has_value());
    EXPECT_EQ(dump(connection()), tampered);
}

}  // namespace
}  // namespace corvel::data::testing
