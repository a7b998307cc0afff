#include "corvel_data/sync_store/sync_store.h"

#include <QScopeGuard>

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_extension_schema.h"
#include "corvel_data/sync_store/sync_store_state.h"
#include "corvel_data/sync_store/trust_sync_authority.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"
#include "corvel_sync_protocol/reconcile/initial_dataset.h"
#include "corvel_sync_protocol/wire/wire_schema.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace corvel::data {

namespace {

// The workspace schema version the journal is made for.
constexpr qint64 storeFinancialSchemaVersion = 61;
// Causes of "transaction_failed" kept for diagnostics.
constexpr qsizetype storeKeptCauses = 8;

// At most one attached store per database object; the map never owns either.
std::mutex& storeRegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

QHash<const PortfolioDatabase*, const SyncStore*>& storeRegistry() {
    static QHash<const PortfolioDatabase*, const SyncStore*> owners;
    return owners;
}

void storeUnregister(const PortfolioDatabase& database, const SyncStore* store) {
    std::lock_guard lock(storeRegistryMutex());
    auto found = storeRegistry().find(&database);
    if (found != storeRegistry().end() && found.value() == store) {
        storeRegistry().erase(found);
    }
}

}  // namespace

QString syncStoreFailureCause(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const sync::ProtocolFormatError& error) {
        return QStringLiteral("protocol: ") + error.code;
    } catch (const sqlite::SqliteError& error) {
        return QStringLiteral("sqlite: ") + error.toString();
    } catch (const std::exception& error) {
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// --- the line of callers

std::uint64_t SyncStoreLine::take(bool incoming) {
    std::lock_guard lock(mutex);
    requireSync(!incoming || holders == 0, "replica_busy");
    ++holders;
    return next++;
}

SyncStoreLine::Place::~Place() {
    std::unique_lock lock(line_->mutex);
    line_->turn.wait(lock, [&] { return line_->serving == ticket_; });
    ++line_->serving;
    --line_->holders;
    line_->turn.notify_all();
}

void SyncStoreLine::Place::wait() {
    std::unique_lock lock(line_->mutex);
    line_->turn.wait(lock, [&] { return line_->serving == ticket_; });
}

// --- state

std::optional<sync::CanonicalMap> SyncStore::State::certificate() const {
    std::lock_guard lock(certificateMutex_);
    return certificate_;
}

void SyncStore::State::setCertificate(std::optional<sync::CanonicalMap> certificate) {
    std::lock_guard lock(certificateMutex_);
    certificate_ = std::move(certificate);
}

void SyncStore::State::changed() {
    std::lock_guard lock(listenerMutex_);
    if (listener_ && !closed.load()) {
        listener_();
    }
}

void SyncStore::State::setListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

void SyncStore::State::remember(const QString& cause) {
    std::lock_guard lock(causesMutex_);
    causes_.append(cause);
    while (causes_.size() > storeKeptCauses) {
        causes_.removeFirst();
    }
}

QStringList SyncStore::State::causes() const {
    std::lock_guard lock(causesMutex_);
    return causes_;
}

// --- lifecycle

SyncStore::SyncStore(std::shared_ptr<TrustSyncAuthority> authority,
                     std::shared_ptr<VerifiedBlobFiles> files,
                     std::shared_ptr<OriginSyncClock> clock, PortfolioDatabase& database,
                     SyncIdentity identity)
    : d_(std::make_unique<State>(std::move(authority), std::move(files), std::move(clock), database,
                                 std::move(identity))) {}

SyncStore::~SyncStore() {
    storeUnregister(d_->database, this);
}

std::unique_ptr<SyncStore> SyncStore::attach(const OwnerCallContext& context,
                                             std::shared_ptr<TrustSyncAuthority> authority,
                                             std::shared_ptr<VerifiedBlobFiles> files,
                                             std::shared_ptr<OriginSyncClock> clock,
                                             PortfolioDatabase& database, SyncIdentity identity) {
    if (!authority || !files || !clock) {
        throw std::invalid_argument("a sync store needs its authority, blob files and clock");
    }
    std::unique_ptr<SyncStore> store(new SyncStore(
        std::move(authority), std::move(files), std::move(clock), database, std::move(identity)));
    {
        std::lock_guard lock(storeRegistryMutex());
        requireSync(!storeRegistry().contains(&database), "owner_exists");
        storeRegistry().insert(&database, store.get());
    }
    // A failure destroys the store, which unregisters it.
    store->initialize(context);
    store->d_->attached = true;
    return store;
}

void SyncStore::initialize(const OwnerCallContext& context) {
    transaction(context, [&](const OwnerCallContext&) {
        sqlite::Connection& connection = d_->database.connection();
        requireSync(sqlValue(connection.userVersion()) == storeFinancialSchemaVersion,
                    "unsupported_financial_schema");
        const auto foreignKeys = sqlValue(connection.scalar<qint64>("PRAGMA foreign_keys"));
        const auto synchronous = sqlValue(connection.scalar<qint64>("PRAGMA synchronous"));
        requireSync(foreignKeys.value_or(0) == 1 && synchronous.value_or(0) >= 2,
                    "unsafe_database_configuration");

        createOrUpgradeSyncSchema(connection, d_->identity);

        const QList<SqlRow> scope = query("SELECT * FROM bw_sync_scope");
        requireSync(scope.size() == 1 &&
                        scope.first().text(u"environment") == d_->identity.environment() &&
                        scope.first().text(u"channel") == QStringLiteral("production") &&
                        scope.first().text(u"device") == d_->identity.device() &&
                        scope.first().text(u"origin") == d_->identity.origin(),
                    "wrong_environment_or_origin");

        const QList<SqlRow> dataset = query("SELECT certificate FROM bw_sync_dataset");
        requireSync(dataset.size() <= 1, "dataset_state_invalid");
        if (dataset.size() == 1) {
            const sync::CanonicalMap certificate = object(dataset.first().bytes(u"certificate"));
            verifyDatasetCertificate(certificate);
            d_->setCertificate(certificate);
        }

        // The development-only pending and queued local saves are never switched on here.
        requireSync(
            query("SELECT name FROM sqlite_master WHERE name GLOB 'bw_pending_local_*'").isEmpty(),
            "pending_local_development_only");
        requireSync(
            query("SELECT name FROM sqlite_master WHERE name='bw_local_outbox_state'").isEmpty(),
            "queued_local_development_only");

        refreshPeersInside();
    });
}

void SyncStore::detach(const OwnerCallContext& context) {
    ownedSection(context, [&](const OwnerCallContext&) {
        d_->closed = true;
        storeUnregister(d_->database, this);
    });
    // Outside the section: a listener still running may itself be waiting for the chain. Once
    // this returns no listener call runs any more.
    d_->setListener({});
}

const SyncIdentity& SyncStore::identity() const {
    return d_->identity;
}

PortfolioDatabase& SyncStore::database() const {
    return d_->database;
}

OwnerCallContext::Key SyncStore::ownedKey() const {
    return d_->ownedKey;
}

TrustSyncAuthority& SyncStore::authority() const {
    return *d_->authority;
}

VerifiedBlobFiles& SyncStore::files() const {
    return *d_->files;
}

OriginSyncClock& SyncStore::clock() const {
    return *d_->clock;
}

// --- the owned chain

void SyncStore::ownedSection(const OwnerCallContext& context,
                             const std::function<void(const OwnerCallContext&)>& action) {
    checkIncomingAdmission(context);
    ownedInside(context, action);
}

void SyncStore::ownedInside(const OwnerCallContext& context,
                            const std::function<void(const OwnerCallContext&)>& action) {
    requireSync(!context.carries(d_->ownedKey), "reentrant_command");
    checkIncomingAdmission(context);
    SyncStoreLine& line = d_->chain;
    const std::uint64_t ticket = line.take(syncStoreIncomingRequest(context, d_->ownedKey));
    SyncStoreLine::Place place(line, ticket);
    place.wait();
    try {
        requireSync(!d_->closed.load(), "store_closed");
        action(context.entering(d_->ownedKey));
    } catch (const sync::SyncFailure&) {
        throw;
    } catch (...) {
        d_->remember(syncStoreFailureCause(std::current_exception()));
        failSync("transaction_failed");
    }
}

void SyncStore::transaction(const OwnerCallContext& context,
                            const std::function<void(const OwnerCallContext&)>& action) {
    ownedSection(context, [&](const OwnerCallContext& inner) {
        requireCurrentDataset();
        sqlite::Transaction transaction = sqlValue(
            d_->database.connection().beginTransaction(sqlite::TransactionKind::Immediate));
        d_->transactionStartChanges = d_->database.connection().totalChanges();
        const auto ended = qScopeGuard([this] { d_->transactionStartChanges.reset(); });
        action(inner);
        requireCurrentDataset();
        sqlValue(transaction.commit());
    });
}

void SyncStore::maintenance(const OwnerCallContext& context,
                            const std::function<void(const OwnerCallContext&)>& work) {
    ownedSection(context, work);
}

void SyncStore::requireCurrentDataset() {
    if (d_->attached.load()) {
        d_->authority->requireCurrentDataset(datasetGeneration());
    }
}

// --- dataset

std::optional<sync::DatasetReplacement> SyncStore::datasetReplacement() const {
    const std::optional<sync::CanonicalMap> certificate = d_->certificate();
    if (!certificate) {
        return std::nullopt;
    }
    return protocolValue(
        sync::DatasetReplacement::create(certificate->value(QStringLiteral("replacement"))));
}

QString SyncStore::datasetGeneration() const {
    if (const auto replacement = datasetReplacement()) {
        return replacement->id();
    }
    return protocolValue(
        sync::initialDataset(d_->identity.environment(), QStringLiteral("production")));
}

void SyncStore::requireDataset(const QString& generation) const {
    requireSync(!d_->closed.load(), "store_closed");
    requireSync(generation == datasetGeneration(), "dataset_replacement_required");
}

void SyncStore::scope(const sync::ProtocolOperation& operation) const {
    requireSync(operation.environment() == d_->identity.environment() &&
                    operation.channel() == QStringLiteral("production"),
                "wrong_scope");
    requireSync(operation.generation() == datasetGeneration(), "dataset_replacement_required");
}

QString SyncStore::verifyDatasetCertificate(const sync::CanonicalMap& certificate) {
    protocolCheck(sync::exactKeys(certificate, u"replacement signature commit"));
    const sync::DatasetReplacement replacement = protocolValue(
        sync::DatasetReplacement::create(certificate.value(QStringLiteral("replacement"))));
    protocolCheck(
        sync::validateWireType(u"signature", certificate.value(QStringLiteral("signature"))));
    const sync::CanonicalMap commit =
        protocolValue(sync::object(certificate.value(QStringLiteral("commit"))));
    protocolCheck(sync::validateWireType(u"hex", commit.value(QStringLiteral("baseline_sha256"))));
    requireSync(replacement.environment() == d_->identity.environment() &&
                    replacement.channel() == QStringLiteral("production"),
                "dataset_scope_mismatch");
    const QString origin = d_->authority->verifyReplacement(certificate);
    protocolCheck(sync::validateWireType(u"hex", sync::CanonicalValue(origin)));
    return origin;
}

// --- helpers

QList<SqlRow> SyncStore::query(QByteArrayView sql, const QVariantList& arguments) {
    return selectRows(d_->database.connection(), sql, arguments);
}

void SyncStore::sql(QByteArrayView sql, const QVariantList& arguments) {
    runStatement(d_->database.connection(), sql, arguments);
}

sync::CanonicalMap SyncStore::object(QByteArrayView bytes) {
    return protocolValue(sync::object(protocolValue(sync::decodeCanonical(bytes))));
}

QByteArray SyncStore::bytes(const sync::CanonicalValue& value) {
    return protocolValue(sync::canonicalBytes(value));
}

sync::CanonicalMap SyncStore::freeze(const sync::CanonicalMap& map) {
    return protocolValue(
        sync::object(protocolValue(sync::freezeCanonical(sync::CanonicalValue(map)))));
}

// --- events and diagnostics

void SyncStore::setChangeListener(std::function<void()> listener) {
    d_->setListener(std::move(listener));
}

QStringList SyncStore::diagnostics() const {
    return d_->causes();
}

}  // namespace corvel::data
