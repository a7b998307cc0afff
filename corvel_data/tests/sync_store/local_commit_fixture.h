#pragma once

// A store attached as member 0 of a test trust group with a signer, and the workflow of a save:
// rows written into the workspace's portfolio table through the SyncTransaction, one change map
// per row.

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/sync_store/mutation_commit.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/sync_store/test_proof_signer.h"
#include "corvel_data/tests/sync_store/trusted_store_fixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace corvel::data::testing {

// Member 0's origin clock, or a reading the test sets in its place.
class ScriptedClock final : public OriginSyncClock {
public:
    explicit ScriptedClock(std::shared_ptr<TestOriginClock> inner) : inner_(std::move(inner)) {}

    // Every later reading is `reading`; none returns to the test clock.
    void replace(std::optional<ClockCommit> reading) {
        std::lock_guard lock(mutex_);
        reading_ = std::move(reading);
    }

    ClockCommit next(const std::optional<sync::CanonicalMap>& clock,
                     const std::optional<sync::CanonicalMap>& continuity) override {
        {
            std::lock_guard lock(mutex_);
            if (reading_) {
                return *reading_;
            }
        }
        return inner_->next(clock, continuity);
    }

private:
    std::shared_ptr<TestOriginClock> inner_;
    std::mutex mutex_;
    std::optional<ClockCommit> reading_;
};

class LocalCommitTest : public TrustedStoreTest {
protected:
    void SetUp() override {
        TrustedStoreTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        store.reset();
        store = attachSigning(*database);
    }

    std::unique_ptr<SyncStore> attachSigning(PortfolioDatabase& on) {
        return SyncStore::attach({}, trust, files, scripted, signer, on, trustedIdentity());
    }

    static QString commandOf(int save) {
        return base::Sha256::hexDigest("command " + QByteArray::number(save));
    }

    // A portfolio id (a version-7 layout) of one row of one save.
    static QString recordOf(int save, int row) {
        return QStringLiteral("01920000-0000-7000-8%1-%2")
            .arg(row, 3, 10, QLatin1Char('0'))
            .arg(save, 12, 10, QLatin1Char('0'));
    }

    static sync::CanonicalMap metadataOf(
        const QString& workflow = QStringLiteral("portfolio_rows")) {
        return sync::CanonicalMap{{QStringLiteral("workflow"), workflow}};
    }

    static ProjectionCommit saveProjection(char digit = 'd') {
        return ProjectionCommit{QStringLiteral("canonical_replica_v1"), sync::testing::hex(digit),
                                std::nullopt};
    }

    // The workflow of save `save`: `rows` portfolio rows whose name is the save's command id, one
    // change each; counts its runs.
    SyncStore::Mutate workflow(int save, int rows) {
        return [this, save, rows](const OwnerCallContext&, SyncTransaction& transaction) {
            ++workflowRuns;
            MutationCommit commit{{}, saveProjection()};
            for (int row = 0; row < rows; ++row) {
                const QString id = recordOf(save, row);
                transaction.execute(
                    QStringLiteral("INSERT INTO portfolios (id, display_name, is_active, "
                                   "created_at, updated_at, archived_at) VALUES (?, ?, 0, "
                                   "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', NULL)"),
                    {id, commandOf(save)});
                commit.changes.append(sync::testing::change(QStringLiteral("portfolio"), id));
            }
            return commit;
        };
    }

    QString save(int number, int rows = 1) {
        return store->commitLocal({}, commandOf(number), metadataOf(), workflow(number, rows));
    }

    // The operation document stored for the id.
    sync::CanonicalMap documentOf(const QString& id) {
        const QList<SqlRow> rows =
            selectRows(connection(), "SELECT unsigned FROM bw_sync_operations WHERE id=?", {id});
        return rows.isEmpty() ? sync::CanonicalMap()
                              : SyncStore::object(rows.front().bytes(u"unsigned"));
    }

    // What `sqlite3 FILE .dump` prints for the workspace file.
    QString sqliteDump() {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {path(), QStringLiteral(".dump")});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            ADD_FAILURE() << "sqlite3 .dump failed";
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    std::shared_ptr<ScriptedClock> scripted = std::make_shared<ScriptedClock>(clock);
    std::shared_ptr<TestProofSigner> signer = std::make_shared<TestProofSigner>(trust);
    int workflowRuns = 0;
};

}  // namespace corvel::data::testing
