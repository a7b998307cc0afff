#pragma once

#include "corvel_data/owner/database_owner_failure.h"
#include "corvel_data/owner/database_owner_state.h"
#include "corvel_data/owner/database_sync_binding.h"
#include "corvel_data/owner/owner_call_context.h"
#include "corvel_data/sync_store/owned_sync_store.h"
#include "corvel_domain/core/domain_id.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvel::domain {
class DomainIdGenerator;
}

namespace corvel::data {

class AttachmentReconciliationSource;
class CanonicalReplicaSeed;
class DatabaseFileLease;
class PortfolioDatabaseGateway;

// Ends a listener's subscription to one of the owner's streams when destroyed or reset.
class OwnerSubscription {
public:
    OwnerSubscription() = default;
    explicit OwnerSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    OwnerSubscription(OwnerSubscription&& other) noexcept
        : cancel_(std::exchange(other.cancel_, {})) {}
    OwnerSubscription& operator=(OwnerSubscription&& other) noexcept;
    OwnerSubscription(const OwnerSubscription&) = delete;
    OwnerSubscription& operator=(const OwnerSubscription&) = delete;
    ~OwnerSubscription() { reset(); }

    void reset();

private:
    std::function<void()> cancel_;
};

struct DatabaseOwnerOpenOptions {
    bool createIfMissing = false;
    // Development-only modes; every open refuses them.
    bool nativeChangeCapture = false;
    bool pendingLocalSave = false;
    bool queuedLocalSave = false;
    // The rows of a brand-new workspace (its first copy); needs createIfMissing and no
    // database file.
    std::shared_ptr<const CanonicalReplicaSeed> replicaSeed;
    // Makes the document repository bound to the opened gateway's database; it lives as long as
    // the gateway and is what document-draft work receives. Without it every document-draft
    // write fails its check.
    std::function<std::unique_ptr<AttachmentReconciliationSource>(PortfolioDatabaseGateway&)>
        documents;
};

// The one way into the workspace database "brimwell.sqlite3" of a workspace directory. Open takes
// the directory's owner lease, settles a workspace replacement an earlier run left, refuses
// half-built files, seeds a brand-new workspace when asked, migrates the file, opens the gateway,
// proves the schema by its fingerprint and attaches the sync store. From then on every read,
// commit and apply runs on the owner's one chain: strictly one after another, in call order, on
// the owner's database worker thread (the gateway and its connection are used there only).
//
// Every entry point takes the caller's OwnerCallContext and every piece of work receives the
// context it runs in; a call made with a context that already holds this owner (from inside its
// own work) fails "owner_reentrant" at once instead of waiting for itself. Work must not wait for
// a later operation of the same owner.
//
// Failures reach the caller through the futures: DatabaseOwnerFailure for the owner's own
// refusals, sync::SyncFailure from the sync store, RecoveryFileFailure from the settling of an
// interrupted replacement. The futures finish on the owner's worker thread; a caller may block on
// them from any other thread.
class DesktopDatabaseOwner {
public:
    using Pointer = std::shared_ptr<DesktopDatabaseOwner>;

    using OpenOptions = DatabaseOwnerOpenOptions;

    using ReadWork = std::function<void(const OwnerCallContext&, PortfolioDatabaseGateway&)>;
    // The workflow of a save: writes its rows, returns its changes and projection commit.
    using CommitCapture = std::function<MutationCommit(
        const OwnerCallContext&, PortfolioDatabaseGateway&, SyncTransaction&)>;
    using CommitResolve =
        std::function<ProjectionCommit(const OwnerCallContext&, PortfolioDatabaseGateway&,
                                       SyncTransaction&, const sync::ProtocolOperation&)>;
    // Writes an incoming operation given its unit resolutions; returns its projection commit.
    using IncomingApply = std::function<ProjectionCommit(
        const OwnerCallContext&, PortfolioDatabaseGateway&, SyncTransaction&,
        const sync::ProtocolOperation&, const QList<UnitResolution>&)>;
    using DraftWork = std::function<void(const OwnerCallContext&, AttachmentReconciliationSource&)>;

    // A ready owner, or the first failure; after a failure the lease is free again and no file
    // of the workspace was changed but by settling a replacement, by a seeding whose own files
    // are removed again, or by a migration that keeps the file until its copy is verified.
    static QFuture<Pointer> open(QString directory,
                                 std::shared_ptr<domain::DomainIdGenerator> generator,
                                 DatabaseSyncBinding binding, OpenOptions options = {});

    DesktopDatabaseOwner(const DesktopDatabaseOwner&) = delete;
    DesktopDatabaseOwner& operator=(const DesktopDatabaseOwner&) = delete;
    // Waits for the work still queued; an owner not closed lets its lease go with it.
    ~DesktopDatabaseOwner();

    // Runs after every operation queued before it and before none queued after it (those fail
    // "owner_closed"): folds the write-ahead log into the file, closes the database, releases the
    // lease and ends both streams. Every call gets the first call's future; a failed close
    // leaves the owner `failed` with its lease held and is not retried.
    QFuture<void> close(const OwnerCallContext& context);
    // Closes like close but keeps the lease and hands it over, still held, to the workspace reset,
    // which releases it after deleting the workspace. "owner_unavailable" from inside the owner or
    // once closing began.
    QFuture<std::shared_ptr<DatabaseFileLease>> drainForReset(const OwnerCallContext& context);

    DatabaseOwnerState state() const;
    // The workspace directory as the lease resolved it.
    QString directory() const;
    // The active portfolio read when the gateway opened; none while no gateway is open.
    std::optional<QString> portfolioId() const;

    // Each state as it is set, on the thread that sets it, while it is set; `ended` once the
    // owner closed.
    OwnerSubscription onState(std::function<void(DatabaseOwnerState)> listener,
                              std::function<void()> ended = {});
    // A payload-free event after every change of the workspace (each store change and each entry
    // into `ready`), called outside any work; `ended` once the owner closed.
    OwnerSubscription onChange(std::function<void()> listener, std::function<void()> ended = {});

    // work(gateway) inside a transaction of the gateway's database, under the store's exclusive
    // maintenance access. The transaction commits when the work returns and rolls back when it
    // throws.
    template <class T>
    QFuture<T> read(const OwnerCallContext& context,
                    std::function<T(const OwnerCallContext&, PortfolioDatabaseGateway&)> work);
    // A local change journaled by the store in one transaction; the id of the recorded operation.
    QFuture<QString> commit(const OwnerCallContext& context, QString mutationId,
                            sync::CanonicalMap metadata, CommitCapture capture,
                            CommitResolve resolve = {});
    // An incoming operation, applied by the store when it can be.
    QFuture<ApplyResult> apply(const OwnerCallContext& context, QString operationId,
                               IncomingApply apply);
    // work(gateway, transaction, journal view) in the store's read view.
    template <class T>
    QFuture<T> readSyncView(const OwnerCallContext& context,
                            std::function<T(const OwnerCallContext&, PortfolioDatabaseGateway&,
                                            SyncTransaction&, const JournalView&)>
                                work);
    // Writes a document draft that was never saved outside the sync journal, and nothing else:
    // work(document repository) in one transaction of the gateway's database, under the store's
    // exclusive maintenance access, between two checks of the portfolio's attachments. Before the
    // work the attachment `draftId` must be an unsaved document draft, or absent when `creating`;
    // after it, it must be an unsaved document draft. The transaction commits only when both
    // checks pass. The owner refuses with "draft_snapshot_unavailable" when the attachments
    // cannot be read and "saved_document_requires_journal" otherwise; raised inside the store's
    // section, both reach the caller as the store reports them ("transaction_failed").
    template <class T>
    QFuture<T> documentDraft(
        const OwnerCallContext& context,
        std::function<T(const OwnerCallContext&, AttachmentReconciliationSource&)> work,
        domain::DomainId draftId, bool creating, domain::DomainId portfolioId);
    // work(gateway) from inside a transaction the given store already holds (a commit's or an
    // apply's callback): not chained, but checked against the owner's current binding. Throws the
    // sync failures "projection_binding_expired", "transaction_ended" and
    // "wrong_projection_owner". Runs on the owner's worker thread only.
    template <class T>
    T projectSync(const OwnedSyncStore& store, SyncTransaction& transaction,
                  const std::function<T(PortfolioDatabaseGateway&)>& work);

    // For the owner's library (development modes, recovery): the chain itself. Refuses at once
    // with "owner_closed" once closing began and "owner_reentrant" from inside this owner's work;
    // otherwise waits for every earlier link, fails "owner_unavailable" unless `ready`, and runs
    // the work with this owner entered into its context. A failing link never blocks the chain.
    template <class T>
    QFuture<T> run(const OwnerCallContext& context, std::function<T(const OwnerCallContext&)> work);
    // Whether the context was made inside this owner's work.
    bool isInside(const OwnerCallContext& context) const { return context.carries(key_); }

private:
    struct OpenRequest;
    struct Streams;
    // A link of the chain: called once, on the worker, with the context to run in, or with the
    // refusal that ends it.
    using Link = std::move_only_function<void(const OwnerCallContext&, std::exception_ptr)>;

    DesktopDatabaseOwner(std::shared_ptr<domain::DomainIdGenerator> generator,
                         DatabaseSyncBinding binding, OpenOptions options);
    static void destroy(DesktopDatabaseOwner* owner);

    void submitLink(const OwnerCallContext& context, Link link);
    void runRead(const OwnerCallContext& context, const ReadWork& work);
    void runDocumentDraft(const OwnerCallContext& context, const domain::DomainId& draftId,
                          bool creating, const domain::DomainId& portfolioId,
                          const DraftWork& work);
    void openInside(const QString& directory);
    void undoOpen();
    void checkPaths() const;
    void settleSeedLeftovers() const;
    void settleMigrationLeftovers() const;
    void initializeReplica() const;
    QString fingerprint(sqlite::Connection& connection) const;
    static void checkpoint(sqlite::Connection& connection);
    void setState(DatabaseOwnerState state);
    void openGateway();
    void disposeGateway();
    QFuture<void> startClose(bool keepLease,
                             std::shared_ptr<QPromise<std::shared_ptr<DatabaseFileLease>>> drained);
    void checkProjectionBinding(const OwnedSyncStore& store, SyncTransaction& transaction) const;
    static void checkProjectionActive(SyncTransaction& transaction);
    PortfolioDatabaseGateway& requireGateway() const;
    OwnedSyncStore& requireStore() const;

    struct Data;
    std::unique_ptr<Data> d_;
    const OwnerCallContext::Key key_;
};

template <class T>
QFuture<T> DesktopDatabaseOwner::run(const OwnerCallContext& context,
                                     std::function<T(const OwnerCallContext&)> work) {
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    submitLink(context, [promise = std::move(promise), work = std::move(work)](
                            const OwnerCallContext& inner, std::exception_ptr refusal) mutable {
        try {
            if (refusal) {
                std::rethrow_exception(refusal);
            }
            if constexpr (std::is_void_v<T>) {
                work(inner);
            } else {
                promise.addResult(work(inner));
            }
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    });
    return future;
}

template <class T>
QFuture<T> DesktopDatabaseOwner::read(
    const OwnerCallContext& context,
    std::function<T(const OwnerCallContext&, PortfolioDatabaseGateway&)> work) {
    return run<T>(context, [this, work = std::move(work)](const OwnerCallContext& inner) -> T {
        if constexpr (std::is_void_v<T>) {
            runRead(inner, [&](const OwnerCallContext& section, PortfolioDatabaseGateway& gateway) {
                work(section, gateway);
            });
        } else {
            std::optional<T> result;
            runRead(inner, [&](const OwnerCallContext& section, PortfolioDatabaseGateway& gateway) {
                result.emplace(work(section, gateway));
            });
            return std::move(*result);
        }
    });
}

template <class T>
QFuture<T> DesktopDatabaseOwner::readSyncView(
    const OwnerCallContext& context,
    std::function<T(const OwnerCallContext&, PortfolioDatabaseGateway&, SyncTransaction&,
                    const JournalView&)>
        work) {
    return run<T>(context, [this, work = std::move(work)](const OwnerCallContext& inner) -> T {
        PortfolioDatabaseGateway& gateway = requireGateway();
        if constexpr (std::is_void_v<T>) {
            requireStore().readView(
                inner, [&](const OwnerCallContext& section, SyncTransaction& transaction,
                           const JournalView& view) { work(section, gateway, transaction, view); });
        } else {
            std::optional<T> result;
            requireStore().readView(
                inner, [&](const OwnerCallContext& section, SyncTransaction& transaction,
                           const JournalView& view) {
                    result.emplace(work(section, gateway, transaction, view));
                });
            return std::move(*result);
        }
    });
}

template <class T>
QFuture<T> DesktopDatabaseOwner::documentDraft(
    const OwnerCallContext& context,
    std::function<T(const OwnerCallContext&, AttachmentReconciliationSource&)> work,
    domain::DomainId draftId, bool creating, domain::DomainId portfolioId) {
    return run<T>(context,
                  [this, work = std::move(work), draftId = std::move(draftId), creating,
                   portfolioId = std::move(portfolioId)](const OwnerCallContext& inner) -> T {
                      if constexpr (std::is_void_v<T>) {
                          runDocumentDraft(inner, draftId, creating, portfolioId,
                                           [&](const OwnerCallContext& section,
                                               AttachmentReconciliationSource& documents) {
                                               work(section, documents);
                                           });
                      } else {
                          std::optional<T> result;
                          runDocumentDraft(inner, draftId, creating, portfolioId,
                                           [&](const OwnerCallContext& section,
                                               AttachmentReconciliationSource& documents) {
                                               result.emplace(work(section, documents));
                                           });
                          return std::move(*result);
                      }
                  });
}

template <class T>
T DesktopDatabaseOwner::projectSync(const OwnedSyncStore& store, SyncTransaction& transaction,
                                    const std::function<T(PortfolioDatabaseGateway&)>& work) {
    checkProjectionBinding(store, transaction);
    if constexpr (std::is_void_v<T>) {
        work(requireGateway());
        checkProjectionActive(transaction);
    } else {
        T result = work(requireGateway());
        checkProjectionActive(transaction);
        return result;
    }
}

}  // namespace corvel::data
