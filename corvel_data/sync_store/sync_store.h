#pragma once

#include "corvel_data/owner/owner_call_context.h"
#include "corvel_data/sync_store/clock_commit.h"
#include "corvel_data/sync_store/journal_view.h"
#include "corvel_data/sync_store/mutation_commit.h"
#include "corvel_data/sync_store/owned_sync_store.h"
#include "corvel_data/sync_store/projection_commit.h"
#include "corvel_data/sync_store/retained_sync_journal.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_data/sync_store/sync_identity.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/ops/protocol_operation.h"
#include "corvel_sync_protocol/reconcile/dataset_replacement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvel::data {

class PortfolioDatabase;
class RetainedSyncReceive;
class SyncProofSigner;
class SyncTransaction;
class TrustSyncAuthority;
class VerifiedBlobFiles;

// The replica journal of one workspace database, kept in its "bw_sync_*" tables. One store per
// database object; the store never closes the database.
//
// Every call runs on the caller's thread. All database work of a store runs in one
// first-in-first-out chain of owned sections: a section entered from inside one of this store's
// own sections fails "reentrant_command" at once (the section's context carries the store's key),
// a store that was detached refuses queued sections with "store_closed", and every failure inside
// a section that is not a sync::SyncFailure reaches the caller as "transaction_failed" (its cause
// is kept in diagnostics()). Failures are thrown: sync::SyncFailure for the store's codes, and
// sync::ProtocolFormatError for a value the protocol layer refused before any section began.
class SyncStore final {
public:
    // Registers a store for the database ("owner_exists" while another is attached), creates or
    // upgrades the extension tables and checks them, the scope row and the installed dataset
    // certificate, and refreshes the peers, all in one transaction. A failure leaves the database
    // as it was and nothing registered.
    static std::unique_ptr<SyncStore> attach(const OwnerCallContext& context,
                                             std::shared_ptr<TrustSyncAuthority> authority,
                                             std::shared_ptr<VerifiedBlobFiles> files,
                                             std::shared_ptr<OriginSyncClock> clock,
                                             PortfolioDatabase& database, SyncIdentity identity);
    SyncStore(const SyncStore&) = delete;
    SyncStore& operator=(const SyncStore&) = delete;
    // Unregisters the store when it was not detached.
    ~SyncStore();

    // After every earlier section: closes the store and unregisters it. Sections still queued
    // fail "store_closed". The database stays open.
    void detach(const OwnerCallContext& context);

    const SyncIdentity& identity() const;
    PortfolioDatabase& database() const;
    // The key the contexts of this store's owned sections carry.
    OwnerCallContext::Key ownedKey() const;

    // The work in the chain with exclusive use of the database connection and no transaction.
    void maintenance(const OwnerCallContext& context,
                     const std::function<void(const OwnerCallContext&)>& work);

    // The installed dataset certificate's replacement, or none.
    std::optional<sync::DatasetReplacement> datasetReplacement() const;
    // Its id, or the initial dataset of the identity's environment and "production".
    QString datasetGeneration() const;
    // "store_closed" once detached; "dataset_replacement_required" for another generation.
    void requireDataset(const QString& generation) const;
    // The peer rows and their missing deliveries, from the authority's active peers.
    void refreshPeers(const OwnerCallContext& context);

    // Payload-free change events; an empty listener stops them.
    void setChangeListener(std::function<void()> listener);
    // The causes of the latest "transaction_failed" refusals, newest last (a few at most).
    QStringList diagnostics() const;

    // --- status, inventory, incoming admission
    sync::CanonicalMap syncStatus(const OwnerCallContext& context);
    QList<SqlRow> inventory(const OwnerCallContext& context, const QString& name);
    std::optional<sync::CanonicalMap> localClock(const OwnerCallContext& context);
    // Runs the handling of one peer message: every store call made with the context it receives
    // runs at once on an idle store or fails "replica_busy", and fails "replica_request_expired"
    // once `isCurrent` says the peer's session ended or the handling returned.
    void runIncomingRequest(const OwnerCallContext& context,
                            const std::function<void(const OwnerCallContext&)>& action,
                            std::function<bool()> isCurrent);

    // --- staging
    QString stage(const OwnerCallContext& context, const sync::CanonicalMap& signedOperation);
    bool restoreCoveredOperation(const OwnerCallContext& context,
                                 const sync::CanonicalMap& signedOperation);
    // A signed operation checked as one received in an "operations" message of this store.
    struct PreparedIncomingOperation {
        // Content digest "signed_operation" of the signed operation.
        QString digest;
        sync::ProtocolOperation op;
        sync::CanonicalMap signedOperation;
        QByteArray signedBytes;
        QByteArray unsignedBytes;
    };
    // Freezes and validates the signed operation, refuses another environment or channel than
    // the identity's ("wrong_scope"), and proves that it fits one "operations" message.
    static PreparedIncomingOperation prepareIncomingOperation(
        const SyncIdentity& identity, const sync::CanonicalMap& signedOperation);
    // Fails with the wire layer's format failure unless the signed operation fits one
    // "operations" message sent under the identity.
    static void checkTransport(const SyncIdentity& identity,
                               const sync::CanonicalMap& signedOperation);
    void transportable(const sync::CanonicalMap& signedOperation) const;
    // Content digests "signed_operation" / "operation" of stored canonical bytes.
    static QString storedSignedDigest(QByteArrayView signedBytes);
    static QString storedUnsignedDigest(QByteArrayView unsignedBytes);

    // --- clock proofs, coverage, evidence
    struct Coverage {
        sync::CanonicalList applied;
        sync::CanonicalList staged;
    };
    using ResolutionVerifier = std::function<void(const sync::CanonicalMap& record,
                                                  const QList<sync::ProtocolOperation>& inputs)>;
    void retainClockProof(const OwnerCallContext& context, const sync::CanonicalMap& proof);
    QList<sync::CanonicalMap> readClockProofs(const OwnerCallContext& context);
    void installClockCalibration(const OwnerCallContext& context, const ClockCommit& commit);
    Coverage readCoverage(const OwnerCallContext& context);
    void retainEvidence(const OwnerCallContext& context, const sync::CanonicalMap& item,
                        const ResolutionVerifier& verifier);

    // --- journal views
    using ViewReader =
        std::function<void(const OwnerCallContext&, SyncTransaction&, const JournalView&)>;
    void readView(const OwnerCallContext& context, const ViewReader& reader);
    void readVerifiedView(const OwnerCallContext& context, const ViewReader& reader);

    // --- for the journal writers of this library (they run inside a section of this store)
    struct OriginRow {
        QString origin;
        QString applied;
        QString staged;
        std::optional<QString> head;
    };
    // Runs the action in the chain inside one database transaction, with the current dataset
    // required before and after it.
    void transaction(const OwnerCallContext& context,
                     const std::function<void(const OwnerCallContext&)>& action);
    void ownedSection(const OwnerCallContext& context,
                      const std::function<void(const OwnerCallContext&)>& action);
    // "wrong_scope" or "dataset_replacement_required" for an operation of another scope.
    void scope(const sync::ProtocolOperation& operation) const;
    void refreshPeersInside();
    // "foreign_key_violation" when the foreign key check finds rows.
    void foreignKeys();
    QList<SqlRow> query(QByteArrayView sql, const QVariantList& arguments = {});
    void sql(QByteArrayView sql, const QVariantList& arguments = {});
    // Canonical map of stored bytes / canonical bytes of a value (throw format failures).
    static sync::CanonicalMap object(QByteArrayView bytes);
    static QByteArray bytes(const sync::CanonicalValue& value);
    static sync::CanonicalMap freeze(const sync::CanonicalMap& map);

    OriginRow origin(const QString& origin);
    sync::CanonicalList context();
    QList<OriginRow> coverageOrigins();
    void requireClock(const sync::ProtocolOperation& operation);
    void verifyClockStep(const sync::ProtocolOperation& operation);
    void verifyOperation(const sync::CanonicalMap& signedOperation);

    QList<UnitResolution> resolutions(const sync::ProtocolOperation& operation);
    // The rows of one operation entering the local dataset: revisions, tombstones, unit winners
    // and, unless `retainEvidence` is false, its resolution receipt. Calls for the members of one
    // atomic command share `expandedAtomic`.
    void recordResolution(const sync::ProtocolOperation& operation, const ProjectionCommit& commit,
                          const std::optional<QList<UnitResolution>>& resolved = std::nullopt,
                          QHash<QString, QStringList>* expandedAtomic = nullptr,
                          bool retainEvidence = true);
    void retainClockProofInside(const sync::CanonicalMap& proof);

    // The five checks of an installed certificate; returns the issuing member's origin.
    QString verifyDatasetCertificate(const sync::CanonicalMap& certificate);
    // The committed operations, verified as one journal, sorted by id.
    QList<sync::ProtocolOperation> verifiedCommitted();

    TrustSyncAuthority& authority() const;
    VerifiedBlobFiles& files() const;
    OriginSyncClock& clock() const;

    // --- local commit and signing
    using Mutate = std::function<MutationCommit(const OwnerCallContext&, SyncTransaction&)>;
    using Resolve = std::function<ProjectionCommit(const OwnerCallContext&, SyncTransaction&,
                                                   const sync::ProtocolOperation&)>;
    // attach, with the device's signer that signPending uses.
    static std::unique_ptr<SyncStore> attach(const OwnerCallContext& context,
                                             std::shared_ptr<TrustSyncAuthority> authority,
                                             std::shared_ptr<VerifiedBlobFiles> files,
                                             std::shared_ptr<OriginSyncClock> clock,
                                             std::shared_ptr<SyncProofSigner> signer,
                                             PortfolioDatabase& database, SyncIdentity identity);
    // One desktop save journalled in the transaction the workflow writes in: `mutate` runs the
    // workflow and returns its changes, which become one operation of this origin, or the members
    // of one atomic command when they do not fit one "operations" message, all "sign_pending".
    // `resolve`, when given, supplies the projection commit of the resolution records once the
    // operation ids are final. Returns the id of the last operation; a command id already
    // committed with the same metadata returns its operation without running `mutate`
    // ("command_reused" for other metadata). Everything rolls back on any failure. A command id
    // that is not 64 lower-case hex digits is refused ("invalid_digest") before any work.
    QString commitLocal(const OwnerCallContext& context, const QString& commandId,
                        const sync::CanonicalMap& metadata, const Mutate& mutate,
                        const Resolve& resolve = {});
    // Signs every operation pending when the run reads the journal and turns it "applied", one
    // store transaction per command. The signatures are made outside the chain; a caller arriving
    // while a run is in flight waits for that run and shares its outcome.
    void signPending(const OwnerCallContext& context);

    // --- applying incoming operations and the index rebuild
    // What an apply prepared ahead of its transaction proves about itself inside it: that what
    // it captured is still current (before the callback runs), and that the store it was
    // captured on still holds the authority it was captured under (before the apply returns).
    // Either refusal is thrown and rolls the apply back.
    class IncomingApplyCut {
    public:
        virtual ~IncomingApplyCut() = default;
        virtual void requireCurrent(SyncStore& store) = 0;
        virtual void requireAuthority(SyncStore& store) = 0;
    };
    // Writes the operation (or the atomic command) into the record tables through the handle,
    // given the unit resolutions (a command's are its members' lists in member order), and
    // returns the projection commit its resolution records carry.
    using IncomingApply = std::function<ProjectionCommit(const OwnerCallContext&, SyncTransaction&,
                                                         const sync::ProtocolOperation&,
                                                         const QList<UnitResolution>&)>;
    // Applies one staged operation, or the whole atomic batch it belongs to, in one store
    // transaction; fires the change event once when the result is `applied`. A row that is no
    // longer "staged" gives `duplicate`; an operation whose origin predecessor or causal parents
    // are not applied yet (or whose batch is not complete in the journal) `waitingForParents`;
    // one whose blobs are not verified yet `waitingForBlobs`. Those three write nothing but
    // missing origin rows. `preparedCut` and `requirePreparedBinding` (called last, before
    // `applied` is returned) are for an apply whose input was prepared ahead.
    ApplyResult applyIncoming(const OwnerCallContext& context, const QString& operationId,
                              const IncomingApply& apply, IncomingApplyCut* preparedCut = nullptr,
                              const std::function<void()>& requirePreparedBinding = {});
    // True when the operation is next in its origin chain and its causal parents are applied
    // ("origin_chain_mismatch", "clock_regressed", "missing_applied_proof",
    // "partial_atomic_checkpoint", "nontransitive_context"). With `verifiedInitialHistory`, a
    // parent that is the operation's direct predecessor in one atomic batch may be a member
    // other than the last.
    bool parentsReady(const sync::ProtocolOperation& operation,
                      bool verifiedInitialHistory = false);
    // True when both are members of one atomic batch and `parent` directly precedes
    // `operation`.
    static bool internalAtomicPredecessor(const sync::ProtocolOperation& operation,
                                          const sync::ProtocolOperation& parent);
    struct DecodedSignedOperation {
        sync::ProtocolOperation op;
        sync::CanonicalMap signedOperation;
    };
    // A stored signed operation read back: a "signed_operation" whose operation's id and
    // changes are computed (format failures thrown).
    static DecodedSignedOperation decodeStoredSignedOperation(QByteArrayView signedBytes);

    // Rewrites the record tables through the handle from the verified committed operations.
    using JournalProjection = std::function<void(const OwnerCallContext&, SyncTransaction&,
                                                 const QList<sync::ProtocolOperation>&)>;
    // In one store transaction: the projection over the verified committed operations, then
    // the revisions, tombstones and unit winners recomputed from them alone. Any failure leaves
    // record tables and indexes as they were.
    void rebuild(const OwnerCallContext& context, const JournalProjection& project);

    // --- initial replica, retained journal, retried receive
    // Projects the initial operations into the record tables and returns the commit proving it.
    using InitialProjection = std::function<ProjectionCommit(
        const OwnerCallContext&, SyncTransaction&, const QList<sync::ProtocolOperation>&)>;
    // Seeds an empty journal with a first copy's journal of other devices' origins: every
    // operation applied, the projection, the resolutions and the evidence rows written in one
    // transaction. The history is checked whole before the chain is taken.
    ProjectionCommit initializeReplica(const OwnerCallContext& context,
                                       const QList<sync::CanonicalMap>& clockProofs,
                                       const InitialProjection& project,
                                       const QList<sync::CanonicalMap>& signedOperations,
                                       const QList<sync::CanonicalMap>& evidence,
                                       const ResolutionVerifier& verifyResolution);

    using RetainedJournalBody =
        std::function<void(const OwnerCallContext&, SyncTransaction&, const RetainedSyncJournal&)>;
    using ReconstructionBody = std::function<void(const OwnerCallContext&, SyncTransaction&,
                                                  const QList<sync::ProtocolOperation>&)>;
    // Captures the whole journal and runs the body on it in the same transaction; the journal
    // must come out of the body unchanged ("retained_journal_changed").
    void captureRetainedJournal(const OwnerCallContext& context, const RetainedJournalBody& body);
    // On the store of a new, empty database: reinstalls the retained journal row for row and runs
    // the body on its committed operations, all in one transaction.
    void reconstructRetainedJournal(const OwnerCallContext& context,
                                    const RetainedSyncJournal& retained,
                                    const ReconstructionBody& body);
    // "retained_journal_changed" unless the journal is exactly the retained one.
    void verifyRetainedJournal(const OwnerCallContext& context,
                               const RetainedSyncJournal& retained);
    // Proves that this store's journal is the retained one extended by exactly the application
    // of one staged operation (or its atomic batch).
    RetainedSyncReceive captureAppliedExtension(const OwnerCallContext& context,
                                                const RetainedSyncJournal& retained,
                                                const QString& operationId);
    // Inside a section: every journal table's rows, after the schema and owner checks.
    RetainedRows retentionRows();
    // Inside a section: the staged rows and the origins' staged counters are consistent.
    void verifyRetainedStaging();

    // --- deliveries, operation pages, acknowledgement, retries, runs, issues and transfers
    // One signed operation due for delivery to a peer.
    class Delivery {
    public:
        Delivery(QString operationId, sync::CanonicalMap signedOperation)
            : operationId_(std::move(operationId)), signedOperation_(std::move(signedOperation)) {}
        const QString& operationId() const { return operationId_; }
        // {"operation", "signature"}, decoded and frozen.
        const sync::CanonicalMap& signedOperation() const { return signedOperation_; }

    private:
        QString operationId_;
        sync::CanonicalMap signedOperation_;
    };
    // One page of one origin's applied operations, with every retained clock proof.
    struct OperationPage {
        QList<sync::CanonicalMap> clocks;
        bool last = true;
        QList<sync::CanonicalMap> operations;
    };
    // What a retry state saved after an exchange is checked against: the store, peer and
    // dataset generation it began under, and the digest of the peer's completion it saw.
    struct SyncRetryAttempt {
        const SyncStore* store = nullptr;
        QString peer;
        QString generation;
        std::optional<QString> checkpoint;
    };
    using RunStep = ViewReader;
    // At most 64 applied operations the peer has not applied whose retry time is at most `now`
    // (milliseconds), by origin and sequence.
    QList<Delivery> pending(const OwnerCallContext& context, const QString& peer, qint64 now);
    // How many rows `pending` would consider for the peer, due or not, without its cap.
    qint64 pendingCount(const OwnerCallContext& context, const QString& peer);
    // The origin's applied operations after `after` up to `through`: at most 256 and about
    // 1 MiB of signed bytes per page.
    OperationPage readOperationPage(const OwnerCallContext& context, const QString& origin,
                                    std::uint64_t after, std::uint64_t through);
    // Records a peer's signed "checkpoint" message.
    void acknowledge(const OwnerCallContext& context, const QString& peer,
                     const sync::CanonicalMap& checkpoint, bool completedExchange = false);
    SyncRetryAttempt beginRetryAttempt(const OwnerCallContext& context, const QString& peer);
    // False, writing nothing, when an exchange completed after `attempt` began and still covers
    // the peer.
    bool savePeerRetry(const OwnerCallContext& context, const QString& peer, qint64 attempts,
                       qint64 due, const std::optional<QString>& failure,
                       const std::optional<SyncRetryAttempt>& attempt = std::nullopt);
    void recordAttempt(const OwnerCallContext& context, const QString& peer,
                       const QString& operationId, qint64 nextRetryMs,
                       const std::optional<QString>& failure);
    void recordIssue(const OwnerCallContext& context, const QString& operationId,
                     const QString& code);
    void saveRun(const OwnerCallContext& context, const QString& runId,
                 const sync::CanonicalMap& record);
    // Verifies the committed journal, runs the step and keeps the run record, in one
    // transaction.
    void commitVerifiedRun(const OwnerCallContext& context, const QString& runId,
                           const sync::CanonicalMap& record, const RunStep& step);
    // Keeps the received byte ranges of a blob from a peer, merged with those kept before.
    void saveTransfer(const OwnerCallContext& context, const QString& hash, const QString& length,
                      const QString& peer, const sync::CanonicalList& ranges);

private:
    struct State;
    SyncStore(std::shared_ptr<TrustSyncAuthority> authority,
              std::shared_ptr<VerifiedBlobFiles> files, std::shared_ptr<OriginSyncClock> clock,
              PortfolioDatabase& database, SyncIdentity identity);

    void initialize(const OwnerCallContext& context);
    void ownedInside(const OwnerCallContext& context,
                     const std::function<void(const OwnerCallContext&)>& action);
    void checkIncomingAdmission(const OwnerCallContext& context) const;
    void requireCurrentDataset();
    void retainResolutionEvidence(const OwnerCallContext& context, const sync::CanonicalMap& item,
                                  const ResolutionVerifier& verifier);
    JournalView view();

    std::unique_ptr<State> d_;
};

}  // namespace corvel::data
