#include "corvel_data/owner/desktop_database_owner.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include "corvel_base/concurrency/serial_executor.h"
#include "corvel_data/database/portfolio_database_gateway.h"
#include "corvel_data/documents/attachment_reconciliation_source.h"
#include "corvel_data/imports/import_startup_repairs.h"
#include "corvel_data/migrations/portfolio_file_migration_runner.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/owner/canonical_replica_seed.h"
#include "corvel_data/owner/canonical_schema_fingerprint.h"
#include "corvel_data/owner/database_file_lease.h"
#include "corvel_data/owner/desktop_sqlite_settings.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/schema/portfolio_schema_snapshot.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace corvel::data {

// Named, not anonymous: the owner's private data holds it.
namespace owner_detail {

// A broadcast stream: listeners are copied out before they are called, so one may subscribe or
// cancel from inside a call.
template <class... Args>
class OwnerStream {
public:
    std::uint64_t add(std::function<void(Args...)> listener, std::function<void()> ended) {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return 0;
        }
        listeners_.emplace(next_, Listener{std::move(listener), std::move(ended)});
        return next_++;
    }

    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        listeners_.erase(id);
    }

    void publish(Args... values) {
        std::vector<std::function<void(Args...)>> calls;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, listener] : listeners_) {
                if (listener.on) {
                    calls.push_back(listener.on);
                }
            }
        }
        for (const auto& call : calls) {
            call(values...);
        }
    }

    void end() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return;
            }
            closed_ = true;
            for (const auto& [id, listener] : listeners_) {
                if (listener.ended) {
                    calls.push_back(listener.ended);
                }
            }
            listeners_.clear();
        }
        for (const auto& call : calls) {
            call();
        }
    }

private:
    struct Listener {
        std::function<void(Args...)> on;
        std::function<void()> ended;
    };
    std::mutex mutex_;
    std::map<std::uint64_t, Listener> listeners_;
    std::uint64_t next_ = 1;
    bool closed_ = false;
};

}  // namespace owner_detail

namespace {

using owner_detail::OwnerStream;

constexpr char ownerDatabaseName[] = "brimwell.sqlite3";
constexpr char ownerMigrationMarker[] = "brimwell.sqlite3.migration-";

[[noreturn]] void ownerRefuse(const char* code) {
    throw DatabaseOwnerFailure(QString::fromLatin1(code));
}

std::exception_ptr ownerRefusal(const char* code) {
    return std::make_exception_ptr(DatabaseOwnerFailure(QString::fromLatin1(code)));
}

// lstat: links are judged, never followed.
enum class OwnerEntry { absent, regular, other };

OwnerEntry ownerEntryAt(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return errno == ENOENT ? OwnerEntry::absent : OwnerEntry::other;
    }
    return S_ISREG(status.st_mode) ? OwnerEntry::regular : OwnerEntry::other;
}

bool ownerExists(const QString& path) {
    return ownerEntryAt(path) != OwnerEntry::absent;
}

void ownerSyncDirectory(const QString& directory) {
    const int descriptor =
        ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)::fsync(descriptor);
        ::close(descriptor);
    }
}

// A rename that never replaces what is at the target.
bool ownerRenameNoReplace(const QString& from, const QString& to) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

class OwnerAlwaysRoom final : public domain::StorageCapacityProbe {
public:
    bool hasCapacityForDatabaseOpen() const override { return true; }
};

template <class Stream, class Listener>
OwnerSubscription ownerSubscribe(const std::shared_ptr<Stream>& stream, Listener listener,
                                 std::function<void()> ended) {
    const std::uint64_t id = stream->add(std::move(listener), std::move(ended));
    if (id == 0) {
        return {};
    }
    return OwnerSubscription([weak = std::weak_ptr<Stream>(stream), id] {
        if (auto held = weak.lock()) {
            held->remove(id);
        }
    });
}

// A transaction of the gateway's database inside the store's maintenance section: the work's
// result commits it, a failure of the work rolls it back.
void ownerInTransaction(PortfolioDatabaseGateway& gateway, const std::function<void()>& work) {
    auto transaction = gateway.database().connection().beginTransaction();
    if (!transaction) {
        throw DatabaseOwnerFailure(classifyPersistenceFailure(transaction.error()).code());
    }
    work();
    if (auto committed = transaction->commit(); !committed) {
        throw DatabaseOwnerFailure(classifyPersistenceFailure(committed.error()).code());
    }
}

// One side of a document-draft write: the draft may be absent only before the work of a draft
// being created; otherwise it must exist and still be an unsaved document draft.
void ownerCheckDraft(const AttachmentReconciliationSource* documents,
                     const domain::DomainId& draftId, bool creating,
                     const domain::DomainId& portfolioId, bool before) {
    if (documents == nullptr) {
        ownerRefuse("draft_snapshot_unavailable");
    }
    const auto snapshot = documents->reconciliationSnapshot(portfolioId);
    if (!snapshot.isSuccess()) {
        ownerRefuse("draft_snapshot_unavailable");
    }
    const auto& attachments = snapshot.value().attachments();
    const auto draft = std::ranges::find_if(
        attachments, [&](const auto& attachment) { return attachment.fields().id == draftId; });
    if (draft == attachments.end()) {
        if (before && creating) {
            return;
        }
        ownerRefuse("saved_document_requires_journal");
    }
    if (!draft->isUnsavedDocumentDraft()) {
        ownerRefuse("saved_document_requires_journal");
    }
}

QFuture<DesktopDatabaseOwner::Pointer> ownerRefusedOpen(const char* code) {
    QPromise<DesktopDatabaseOwner::Pointer> promise;
    QFuture<DesktopDatabaseOwner::Pointer> future = promise.future();
    promise.start();
    promise.setException(ownerRefusal(code));
    promise.finish();
    return future;
}

template <class T>
QFuture<T> ownerFailedFuture(std::exception_ptr failure) {
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(std::move(failure));
    promise.finish();
    return future;
}

}  // namespace

OwnerSubscription& OwnerSubscription::operator=(OwnerSubscription&& other) noexcept {
    if (this != &other) {
        reset();
        cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
}

void OwnerSubscription::reset() {
    if (auto cancel = std::exchange(cancel_, {})) {
        cancel();
    }
}

struct DesktopDatabaseOwner::Data {
    std::shared_ptr<domain::DomainIdGenerator> generator;
    DatabaseSyncBinding binding;
    OpenOptions options;

    // Worker only (and the destructor once the worker is gone).
    std::optional<DatabaseFileLease> lease;
    std::unique_ptr<PortfolioDatabaseGateway> gateway;
    std::unique_ptr<OwnedSyncStore> store;
    std::unique_ptr<AttachmentReconciliationSource> documents;
    bool storeListening = false;

    std::atomic<DatabaseOwnerState> state{DatabaseOwnerState::opening};
    std::shared_ptr<owner_detail::OwnerStream<DatabaseOwnerState>> states =
        std::make_shared<owner_detail::OwnerStream<DatabaseOwnerState>>();
    std::shared_ptr<owner_detail::OwnerStream<>> changes =
        std::make_shared<owner_detail::OwnerStream<>>();

    // Guards what other threads read, the closed flag and the order in which links enter the
    // chain.
    mutable std::mutex mutex;
    QString directory;
    std::optional<QString> portfolioId;
    bool closed = false;
    std::optional<QFuture<void>> closeFuture;

    std::thread::id workerThread;
    // Declared last and reset first: its destructor waits for the queued work, which still
    // uses everything above.
    std::unique_ptr<base::SerialExecutor> executor = std::make_unique<base::SerialExecutor>();

    QString databasePath() const { return directory + u'/' + QLatin1String(ownerDatabaseName); }
    QString seedPath() const { return databasePath() + QStringLiteral(".replica-seed"); }
};

DesktopDatabaseOwner::DesktopDatabaseOwner(std::shared_ptr<domain::DomainIdGenerator> generator,
                                           DatabaseSyncBinding binding, OpenOptions options)
    : d_(std::make_unique<Data>()), key_(OwnerCallContext::newKey()) {
    d_->generator = std::move(generator);
    d_->binding = std::move(binding);
    d_->options = std::move(options);
    Data* data = d_.get();
    d_->executor->submit([data] { data->workerThread = std::this_thread::get_id(); })
        .waitForFinished();
}

DesktopDatabaseOwner::~DesktopDatabaseOwner() {
    d_->executor.reset();
    try {
        disposeGateway();
    } catch (...) {
        // The connection is closed either way; nothing is left to report to.
    }
}

void DesktopDatabaseOwner::destroy(DesktopDatabaseOwner* owner) {
    // The last reference may be dropped by a job on the owner's own worker, which cannot wait for
    // itself to finish: the owner is then destroyed from a thread of its own.
    if (std::this_thread::get_id() == owner->d_->workerThread) {
        std::thread([owner] { delete owner; }).detach();
        return;
    }
    delete owner;
}

QFuture<DesktopDatabaseOwner::Pointer> DesktopDatabaseOwner::open(
    QString directory, std::shared_ptr<domain::DomainIdGenerator> generator,
    DatabaseSyncBinding binding, OpenOptions options) {
    // Before anything touches the workspace, so a refused mode leaves the lock free.
    if (options.queuedLocalSave) {
        return ownerRefusedOpen("queued_local_development_only");
    }
    if (options.pendingLocalSave) {
        return ownerRefusedOpen("pending_local_development_only");
    }
    if (options.nativeChangeCapture) {
        return ownerRefusedOpen("native_capture_development_only");
    }
    if (!generator || !binding.store) {
        return ownerFailedFuture<Pointer>(std::make_exception_ptr(
            std::invalid_argument("an owner needs an id generator and a sync store binding")));
    }
    Pointer owner(
        new DesktopDatabaseOwner(std::move(generator), std::move(binding), std::move(options)),
        &DesktopDatabaseOwner::destroy);
    QPromise<Pointer> promise;
    QFuture<Pointer> future = promise.future();
    promise.start();
    DesktopDatabaseOwner* raw = owner.get();
    raw->d_->executor->submit([owner = std::move(owner), directory = std::move(directory),
                               promise = std::move(promise)]() mutable {
        try {
            owner->openInside(directory);
            promise.addResult(owner);
        } catch (...) {
            owner->undoOpen();
            promise.setException(std::current_exception());
        }
        promise.finish();
        owner.reset();
    });
    return future;
}

void DesktopDatabaseOwner::openInside(const QString& directory) {
    auto lease = DatabaseFileLease::acquire(directory);
    if (!lease) {
        throw lease.error();
    }
    {
        std::lock_guard lock(d_->mutex);
        d_->directory = lease->directory();
    }
    d_->lease.emplace(std::move(*lease));

    checkPaths();
    if (auto recovered = RecoveryFiles(d_->directory).recover(); !recovered) {
        throw recovered.error();
    }
    settleSeedLeftovers();
    if (!ownerExists(d_->databasePath())) {
        settleMigrationLeftovers();
    }
    const bool databaseExists = ownerExists(d_->databasePath());
    if (d_->options.replicaSeed && (!d_->options.createIfMissing || databaseExists)) {
        ownerRefuse("replica_seed_requires_new_workspace");
    }
    if (!databaseExists && !d_->options.createIfMissing) {
        ownerRefuse("workspace_missing");
    }
    if (d_->options.replicaSeed) {
        initializeReplica();
    }
    PortfolioFileMigrationRunner runner(d_->databasePath(), d_->generator, &configureDesktopSqlite);
    const MigrationRunResult migrated = runner.migrate();
    if (const auto* failed = std::get_if<MigrationRunFailed>(&migrated)) {
        throw DatabaseOwnerFailure(failed->failure.code);
    }
    openGateway();
    setState(DatabaseOwnerState::ready);
}

void DesktopDatabaseOwner::undoOpen() {
    try {
        disposeGateway();
    } catch (...) {
        // The open's own failure is the one reported.
    }
    if (d_->lease) {
        (void)d_->lease->release();
        d_->lease.reset();
    }
    d_->states->end();
    d_->changes->end();
}

void DesktopDatabaseOwner::checkPaths() const {
    const QString database = d_->databasePath();
    for (const QString& path :
         {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")}) {
        if (ownerEntryAt(path) == OwnerEntry::other) {
            ownerRefuse("database_path_invalid");
        }
    }
}

// A seed file never became the workspace while no database file exists: a seeding died before
// its final rename, and its files are removed so the next first copy can start again. Beside a
// database file, or when any of them is not a plain file, they are left for a person to look at.
void DesktopDatabaseOwner::settleSeedLeftovers() const {
    const QString seed = d_->seedPath();
    QStringList present;
    for (const QString& path : {seed, seed + QStringLiteral("-wal"), seed + QStringLiteral("-shm"),
                                seed + QStringLiteral("-journal")}) {
        switch (ownerEntryAt(path)) {
            case OwnerEntry::absent:
                break;
            case OwnerEntry::regular:
                present << path;
                break;
            case OwnerEntry::other:
                ownerRefuse("replica_initialization_interrupted");
        }
    }
    if (present.isEmpty()) {
        return;
    }
    if (ownerExists(d_->databasePath())) {
        ownerRefuse("replica_initialization_interrupted");
    }
    for (const QString& path : present) {
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
            ownerRefuse("replica_initialization_interrupted");
        }
    }
    ownerSyncDirectory(d_->directory);
}

// The migration runner moves the database to "<file>.migration-original-<stamp>" (with its
// "-wal" and "-shm") just before it renames the migrated copy into place. A process killed in
// between leaves the data intact under the original's name: with no database file and exactly
// one original it is moved back (companions first, so the file never meets a log that is not
// its own) and migrated again. Staged copies and set-aside failures hold nothing of the
// workspace and never block; anything else is left for a person to look at.
void DesktopDatabaseOwner::settleMigrationLeftovers() const {
    static const QRegularExpression original(QRegularExpression::anchoredPattern(
        QStringLiteral("brimwell\\.sqlite3\\.migration-original-(\\d+)(-wal|-shm)?")));
    static const QRegularExpression staged(QRegularExpression::anchoredPattern(QStringLiteral(
        "brimwell\\.sqlite3\\.migration-stage-\\d+(\\.failed)?(-wal|-shm|-journal)?")));
    const QStringList entries =
        QDir(d_->directory)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::optional<QString> stamp;
    QString originalName;
    QStringList companions;
    for (const QString& name : entries) {
        if (!name.contains(QLatin1String(ownerMigrationMarker))) {
            continue;
        }
        if (ownerEntryAt(d_->directory + u'/' + name) != OwnerEntry::regular) {
            ownerRefuse("migration_recovery_required");
        }
        if (staged.match(name).hasMatch()) {
            continue;
        }
        const QRegularExpressionMatch match = original.match(name);
        if (!match.hasMatch() || (stamp && *stamp != match.captured(1))) {
            ownerRefuse("migration_recovery_required");
        }
        stamp = match.captured(1);
        if (match.captured(2).isEmpty()) {
            originalName = name;
        } else {
            companions << match.captured(2);
        }
    }
    if (!stamp) {
        return;
    }
    if (originalName.isEmpty()) {
        ownerRefuse("migration_recovery_required");
    }
    const QString database = d_->databasePath();
    const QString kept = d_->directory + u'/' + originalName;
    for (const QString& suffix : companions) {
        if (!ownerRenameNoReplace(kept + suffix, database + suffix)) {
            ownerRefuse("migration_recovery_required");
        }
    }
    if (!ownerRenameNoReplace(kept, database)) {
        ownerRefuse("migration_recovery_required");
    }
    ownerSyncDirectory(d_->directory);
}

void DesktopDatabaseOwner::initializeReplica() const {
    const QString seed = d_->seedPath();
    std::optional<PortfolioDatabase> database;
    try {
        sqlite::OpenOptions openOptions;
        openOptions.mode = sqlite::OpenMode::ReadWriteCreate;
        auto connection = sqlite::Connection::open(seed, openOptions);
        if (!connection) {
            throw DatabaseOwnerFailure(classifyPersistenceFailure(connection.error()).code());
        }
        if (auto configured = configureDesktopSqlite(*connection); !configured) {
            throw DatabaseOwnerFailure(classifyPersistenceFailure(configured.error()).code());
        }
        database.emplace(std::move(*connection), std::make_shared<PortfolioSchemaMigration>());
        if (auto opened = database->ensureOpen(); !opened) {
            throw DatabaseOwnerFailure(classifyPersistenceFailure(opened.error()).code());
        }
        if (fingerprint(database->connection()) !=
            QLatin1String(reviewedPortfolioSchemaFingerprint)) {
            ownerRefuse("canonical_schema_mismatch");
        }
        d_->options.replicaSeed->initialize(*database);
        auto broken = database->connection().scalar<QString>("PRAGMA foreign_key_check");
        if (!broken) {
            throw DatabaseOwnerFailure(classifyPersistenceFailure(broken.error()).code());
        }
        if (broken->has_value()) {
            ownerRefuse("replica_seed_foreign_keys");
        }
        checkpoint(database->connection());
        database->close();
        database.reset();
        if (!ownerRenameNoReplace(seed, d_->databasePath())) {
            ownerRefuse("replica_seed_requires_new_workspace");
        }
        ownerSyncDirectory(d_->directory);
    } catch (...) {
        if (database) {
            database->close();
        }
        for (const QString& path :
             {seed, seed + QStringLiteral("-wal"), seed + QStringLiteral("-shm"),
              seed + QStringLiteral("-journal")}) {
            if (ownerEntryAt(path) == OwnerEntry::regular) {
                (void)::unlink(QFile::encodeName(path).constData());
            }
        }
        ownerSyncDirectory(d_->directory);
        throw;
    }
}

QString DesktopDatabaseOwner::fingerprint(sqlite::Connection& connection) const {
    std::shared_ptr<const SyncStoreAttacher> attacher = d_->binding.store;
    SyncExtensionSchemaVerifier verifier = [attacher](sqlite::Connection& checked) {
        return attacher->verifySyncExtensionSchema(checked);
    };
    auto value = canonicalSchemaFingerprint(connection, verifier, {});
    if (!value) {
        if (const auto* sync = std::get_if<sync::SyncFailure>(&value.error())) {
            throw *sync;
        }
        throw DatabaseOwnerFailure(
            classifyPersistenceFailure(std::get<PersistenceError>(value.error())).code());
    }
    return *value;
}

void DesktopDatabaseOwner::checkpoint(sqlite::Connection& connection) {
    auto busy = connection.scalar<std::int64_t>("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!busy || busy->value_or(1) != 0) {
        ownerRefuse("checkpoint_busy");
    }
}

void DesktopDatabaseOwner::openGateway() {
    checkPaths();
    const QString path = d_->databasePath();
    switch (ownerEntryAt(path)) {
        case OwnerEntry::absent:
            ownerRefuse("workspace_missing");
        case OwnerEntry::other:
            ownerRefuse("database_path_invalid");
        case OwnerEntry::regular:
            break;
    }
    PortfolioDatabaseOpenArguments arguments;
    arguments.connectionFactory =
        [path]() -> std::expected<sqlite::Connection, sqlite::SqliteError> {
        sqlite::OpenOptions openOptions;
        openOptions.mode = sqlite::OpenMode::ReadWrite;
        auto connection = sqlite::Connection::open(path, openOptions);
        if (!connection) {
            return connection;
        }
        if (auto configured = configureDesktopSqlite(*connection); !configured) {
            return std::unexpected(configured.error());
        }
        return connection;
    };
    arguments.idGenerator = d_->generator;
    arguments.migrationStrategy = std::make_shared<PortfolioSchemaMigration>();
    arguments.capacityProbe = std::make_shared<OwnerAlwaysRoom>();
    arguments.startupRepairs = std::make_shared<ImportStartupRepairs>();
    PortfolioDatabaseOpenResult opened = PortfolioDatabaseGateway::open(std::move(arguments));
    if (const auto* failed = std::get_if<PortfolioDatabaseOpenFailed>(&opened)) {
        throw DatabaseOwnerFailure(failed->failure.code());
    }
    // Kept at once: a later failure of this sequence leaves it for the dispose.
    d_->gateway = std::move(std::get<PortfolioDatabaseReady>(opened).gateway);

    const auto active = d_->gateway->portfolios().activePortfolio();
    if (!active.isSuccess()) {
        ownerRefuse("active_portfolio_unavailable");
    }
    {
        std::lock_guard lock(d_->mutex);
        d_->portfolioId = active.value().portfolioId().text();
    }
    if (fingerprint(d_->gateway->database().connection()) !=
        QLatin1String(reviewedPortfolioSchemaFingerprint)) {
        ownerRefuse("canonical_schema_mismatch");
    }
    d_->store = d_->binding.store->attach(d_->gateway->database());
    std::weak_ptr<OwnerStream<>> changes = d_->changes;
    d_->store->setChangeListener([changes] {
        if (auto stream = changes.lock()) {
            stream->publish();
        }
    });
    d_->storeListening = true;
    if (d_->options.documents) {
        d_->documents = d_->options.documents(*d_->gateway);
    }
}

void DesktopDatabaseOwner::disposeGateway() {
    if (d_->store && d_->storeListening) {
        d_->store->setChangeListener({});
        d_->storeListening = false;
    }
    // Bound to the gateway's connection: it goes first.
    d_->documents.reset();
    std::unique_ptr<OwnedSyncStore> store = std::move(d_->store);
    std::unique_ptr<PortfolioDatabaseGateway> gateway = std::move(d_->gateway);
    {
        std::lock_guard lock(d_->mutex);
        d_->portfolioId.reset();
    }
    std::exception_ptr failure;
    if (store) {
        try {
            store->detach();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (gateway) {
        try {
            checkpoint(gateway->database().connection());
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
        gateway->dispose();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void DesktopDatabaseOwner::setState(DatabaseOwnerState state) {
    d_->state.store(state);
    d_->states->publish(state);
    if (state == DatabaseOwnerState::ready) {
        d_->changes->publish();
    }
}

DatabaseOwnerState DesktopDatabaseOwner::state() const {
    return d_->state.load();
}

QString DesktopDatabaseOwner::directory() const {
    std::lock_guard lock(d_->mutex);
    return d_->directory;
}

std::optional<QString> DesktopDatabaseOwner::portfolioId() const {
    std::lock_guard lock(d_->mutex);
    return d_->portfolioId;
}

OwnerSubscription DesktopDatabaseOwner::onState(std::function<void(DatabaseOwnerState)> listener,
                                                std::function<void()> ended) {
    return ownerSubscribe(d_->states, std::move(listener), std::move(ended));
}

OwnerSubscription DesktopDatabaseOwner::onChange(std::function<void()> listener,
                                                 std::function<void()> ended) {
    return ownerSubscribe(d_->changes, std::move(listener), std::move(ended));
}

void DesktopDatabaseOwner::submitLink(const OwnerCallContext& context, Link link) {
    std::exception_ptr refusal;
    {
        std::lock_guard lock(d_->mutex);
        if (d_->closed) {
            refusal = ownerRefusal("owner_closed");
        } else if (context.carries(key_)) {
            refusal = ownerRefusal("owner_reentrant");
        } else {
            d_->executor->submit(
                [this, link = std::move(link), inner = context.entering(key_)]() mutable {
                    if (state() != DatabaseOwnerState::ready) {
                        link(inner, ownerRefusal("owner_unavailable"));
                        return;
                    }
                    link(inner, nullptr);
                });
            return;
        }
    }
    // Refused before entering the chain: the caller sees it at once.
    link(context, refusal);
}

void DesktopDatabaseOwner::runRead(const OwnerCallContext& context, const ReadWork& work) {
    PortfolioDatabaseGateway& gateway = requireGateway();
    requireStore().maintenance(context, [&](const OwnerCallContext& section) {
        ownerInTransaction(gateway, [&] { work(section, gateway); });
    });
}

void DesktopDatabaseOwner::runDocumentDraft(const OwnerCallContext& context,
                                            const domain::DomainId& draftId, bool creating,
                                            const domain::DomainId& portfolioId,
                                            const DraftWork& work) {
    PortfolioDatabaseGateway& gateway = requireGateway();
    requireStore().maintenance(context, [&](const OwnerCallContext& section) {
        ownerInTransaction(gateway, [&] {
            AttachmentReconciliationSource* documents = d_->documents.get();
            ownerCheckDraft(documents, draftId, creating, portfolioId, true);
            work(section, *documents);
            ownerCheckDraft(documents, draftId, creating, portfolioId, false);
        });
    });
}

QFuture<QString> DesktopDatabaseOwner::commit(const OwnerCallContext& context, QString mutationId,
                                              sync::CanonicalMap metadata, CommitCapture capture,
                                              CommitResolve resolve) {
    return run<QString>(context, [this, mutationId = std::move(mutationId),
                                  metadata = std::move(metadata), capture = std::move(capture),
                                  resolve = std::move(resolve)](const OwnerCallContext& inner) {
        PortfolioDatabaseGateway& gateway = requireGateway();
        OwnedSyncStore::Resolve storeResolve;
        if (resolve) {
            storeResolve = [&](const OwnerCallContext& section, SyncTransaction& transaction,
                               const sync::ProtocolOperation& operation) {
                return resolve(section, gateway, transaction, operation);
            };
        }
        return requireStore().commitLocal(
            inner, mutationId, metadata,
            [&](const OwnerCallContext& section, SyncTransaction& transaction) {
                return capture(section, gateway, transaction);
            },
            storeResolve);
    });
}

QFuture<ApplyResult> DesktopDatabaseOwner::apply(const OwnerCallContext& context,
                                                 QString operationId, IncomingApply apply) {
    return run<ApplyResult>(context, [this, operationId = std::move(operationId),
                                      apply = std::move(apply)](const OwnerCallContext& inner) {
        PortfolioDatabaseGateway& gateway = requireGateway();
        return requireStore().applyIncoming(
            inner, operationId,
            [&](const OwnerCallContext& section, SyncTransaction& transaction,
                const sync::ProtocolOperation& operation,
                const QList<UnitResolution>& resolutions) {
                return apply(section, gateway, transaction, operation, resolutions);
            });
    });
}

void DesktopDatabaseOwner::checkProjectionBinding(const OwnedSyncStore& store,
                                                  SyncTransaction& transaction) const {
    if (state() != DatabaseOwnerState::ready || !d_->gateway || d_->store.get() != &store) {
        throw sync::SyncFailure{QStringLiteral("projection_binding_expired")};
    }
    checkProjectionActive(transaction);
    if (&transaction.connection() != &d_->gateway->database().connection()) {
        throw sync::SyncFailure{QStringLiteral("wrong_projection_owner")};
    }
}

void DesktopDatabaseOwner::checkProjectionActive(SyncTransaction& transaction) {
    if (!transaction.isActive()) {
        throw sync::SyncFailure{QStringLiteral("transaction_ended")};
    }
}

PortfolioDatabaseGateway& DesktopDatabaseOwner::requireGateway() const {
    if (!d_->gateway) {
        ownerRefuse("owner_unavailable");
    }
    return *d_->gateway;
}

OwnedSyncStore& DesktopDatabaseOwner::requireStore() const {
    if (!d_->store) {
        ownerRefuse("owner_unavailable");
    }
    return *d_->store;
}

QFuture<void> DesktopDatabaseOwner::close(const OwnerCallContext& context) {
    if (context.carries(key_)) {
        return ownerFailedFuture<void>(ownerRefusal("owner_reentrant"));
    }
    return startClose(false, nullptr);
}

QFuture<std::shared_ptr<DatabaseFileLease>> DesktopDatabaseOwner::drainForReset(
    const OwnerCallContext& context) {
    using Drained = std::shared_ptr<DatabaseFileLease>;
    if (context.carries(key_)) {
        return ownerFailedFuture<Drained>(ownerRefusal("owner_unavailable"));
    }
    auto drained = std::make_shared<QPromise<Drained>>();
    QFuture<Drained> future = drained->future();
    drained->start();
    (void)startClose(true, drained);
    return future;
}

QFuture<void> DesktopDatabaseOwner::startClose(
    bool keepLease, std::shared_ptr<QPromise<std::shared_ptr<DatabaseFileLease>>> drained) {
    std::lock_guard lock(d_->mutex);
    if (d_->closeFuture) {
        // A drain needs an owner that is still open: the lease may already be gone.
        if (drained) {
            drained->setException(ownerRefusal("owner_unavailable"));
            drained->finish();
        }
        return *d_->closeFuture;
    }
    d_->closed = true;
    QPromise<void> closing;
    d_->closeFuture = closing.future();
    closing.start();
    // Behind every link already queued; no link can be queued after it.
    d_->executor->submit(
        [this, keepLease, drained = std::move(drained), closing = std::move(closing)]() mutable {
            try {
                disposeGateway();
                std::shared_ptr<DatabaseFileLease> kept;
                if (keepLease) {
                    kept = std::make_shared<DatabaseFileLease>(std::move(*d_->lease));
                    d_->lease.reset();
                } else if (d_->lease) {
                    auto released = d_->lease->release();
                    d_->lease.reset();
                    if (!released) {
                        throw released.error();
                    }
                }
                setState(DatabaseOwnerState::closed);
                d_->states->end();
                d_->changes->end();
                if (drained) {
                    drained->addResult(std::move(kept));
                }
            } catch (...) {
                setState(DatabaseOwnerState::failed);
                closing.setException(std::current_exception());
                if (drained) {
                    drained->setException(std::current_exception());
                }
            }
            closing.finish();
            if (drained) {
                drained->finish();
            }
        });
    return *d_->closeFuture;
}

}  // namespace corvel::data
