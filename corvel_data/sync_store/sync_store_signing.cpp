#include "corvel_data/sync_store/journal_rows.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_store.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/trust_sync_authority.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace corvel::data {

// One signing run: the callers that arrive while it runs wait for its outcome.
struct SyncStore::State::SigningRun {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;

    void finish(std::exception_ptr outcome) {
        {
            std::lock_guard lock(mutex);
            done = true;
            failure = std::move(outcome);
        }
        ended.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return done; });
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
};

namespace {

using namespace Qt::Literals::StringLiterals;

struct SigningRow {
    QString id;
    QByteArray unsignedBytes;
};

// The id stored unsigned bytes hash to; none when they are no canonical value at all.
QString signingStoredId(const QByteArray& unsignedBytes) {
    try {
        return SyncStore::storedUnsignedDigest(unsignedBytes);
    } catch (const sync::ProtocolFormatError&) {
        return {};
    }
}

}  // namespace

void SyncStore::signPending(const OwnerCallContext& context) {
    requireSync(!context.carries(d_->ownedKey) && !context.carries(d_->signingKey),
                "reentrant_command");
    if (!d_->signer) {
        throw std::logic_error("this sync store was attached without a signer");
    }
    std::shared_ptr<State::SigningRun> run;
    bool leading = false;
    {
        std::lock_guard lock(d_->signingMutex);
        if (d_->signInFlight) {
            // A peer's request never waits, not even for a run it could share.
            requireSync(!syncStoreIncomingRequest(context, d_->ownedKey), "replica_busy");
            run = d_->signInFlight;
        } else {
            run = std::make_shared<State::SigningRun>();
            d_->signInFlight = run;
            leading = true;
        }
    }
    if (!leading) {
        run->wait();
        return;
    }

    const OwnerCallContext inside = context.entering(d_->signingKey);
    std::exception_ptr failure;
    try {
        QString generation;
        QList<SigningRow> rows;
        ownedSection(inside, [&](const OwnerCallContext&) {
            requireCurrentDataset();
            generation = datasetGeneration();
            for (const SqlRow& row :
                 query("SELECT id,unsigned FROM bw_sync_operations WHERE state='sign_pending' "
                       "ORDER BY length(seq),seq")) {
                rows.append(SigningRow{row.text(u"id"), row.bytes(u"unsigned")});
            }
        });

        QList<QByteArray> unsignedBytes;
        unsignedBytes.reserve(rows.size());
        for (const SigningRow& row : std::as_const(rows)) {
            unsignedBytes.append(row.unsignedBytes);
        }
        const QList<sync::ProtocolOperation> commands =
            journal::decodeCommittedCommands(unsignedBytes);

        // Other store calls may run between the steps of the run: a detach or a dataset
        // replacement meanwhile ends it.
        const auto stillCurrent = [&] {
            requireSync(!d_->closed.load(), "store_closed");
            requireSync(datasetGeneration() == generation, "dataset_replacement_required");
        };
        // The signer refuses with the trust layer's codes, which are no codes of the store: the run
        // reports them as "transaction_failed" and keeps the cause.
        const auto signatureOf = [&](const sync::CanonicalMap& operation) {
            try {
                return d_->signer->signSyncProof(u"operation"_s, operation);
            } catch (const sync::SyncFailure& refusal) {
                d_->remember(u"signer: "_s + refusal.code);
                failSync("transaction_failed");
            }
        };
        for (const sync::ProtocolOperation& command : commands) {
            stillCurrent();
            const QList<sync::ProtocolOperation> members =
                command.isCommand() ? command.members() : QList<sync::ProtocolOperation>{command};
            std::vector<PreparedIncomingOperation> prepared;
            prepared.reserve(std::size_t(members.size()));
            for (const sync::ProtocolOperation& member : members) {
                stillCurrent();
                const QString signature = signatureOf(member.value());
                stillCurrent();
                prepared.push_back(prepareIncomingOperation(
                    identity(), sync::CanonicalMap{{u"operation"_s, member.value()},
                                                   {u"signature"_s, signature}}));
                stillCurrent();
                verifyOperation(prepared.back().signedOperation);
            }
            transaction(inside, [&](const OwnerCallContext&) {
                requireDataset(generation);
                for (const PreparedIncomingOperation& operation : std::as_const(prepared)) {
                    const QString& id = operation.op.id();
                    const QList<SqlRow> stored =
                        query("SELECT * FROM bw_sync_operations WHERE id=?", {id});
                    requireSync(stored.size() == 1 &&
                                    stored.front().text(u"state") == u"sign_pending" &&
                                    signingStoredId(stored.front().bytes(u"unsigned")) == id,
                                "journal_corrupt");
                    verifyOperation(operation.signedOperation);
                    sql("UPDATE bw_sync_operations SET signed=?,state='applied' WHERE id=?",
                        {operation.signedBytes, id});
                }
                requireDataset(generation);
            });
        }
    } catch (const sync::SyncFailure&) {
        failure = std::current_exception();
    } catch (...) {
        d_->remember(syncStoreFailureCause(std::current_exception()));
        failure = std::make_exception_ptr(sync::SyncFailure{u"transaction_failed"_s});
    }
    {
        std::lock_guard lock(d_->signingMutex);
        d_->signInFlight.reset();
    }
    run->finish(failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace corvel::data
