#include "corvel_data/sqlite/connection.h"

#include "corvel_data/sqlite/connection_state.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace corvel::data::sqlite {

namespace {

constexpr std::array<const char*, 6> journalModeNames = {"delete", "truncate", "persist",
                                                         "memory", "wal",      "off"};
constexpr std::array<const char*, 4> synchronousNames = {"OFF", "NORMAL", "FULL", "EXTRA"};

SqliteError settingError(const QString& operation, const QString& message) {
    return SqliteError(SQLITE_ERROR, message, operation);
}

}  // namespace

Connection::Connection(std::shared_ptr<detail::ConnectionState> state) : state_(std::move(state)) {}

Connection::Connection(Connection&& other) noexcept : state_(std::move(other.state_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

Connection::~Connection() {
    close();
}

std::expected<Connection, SqliteError> Connection::open(const QString& path,
                                                        const OpenOptions& options) {
    const QString operation = QStringLiteral("open");
    if (path.contains(QChar(u'\0'))) {
        return std::unexpected(SqliteError(
            SQLITE_CANTOPEN, QStringLiteral("the path contains a NUL character"), operation));
    }
    int flags = SQLITE_OPEN_EXRESCODE;
    switch (options.mode) {
        case OpenMode::ReadWriteCreate:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        case OpenMode::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case OpenMode::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
    }
    if (options.uri) {
        flags |= SQLITE_OPEN_URI;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite hands out a handle even on failure, to carry the message.
        SqliteError error = db != nullptr
                                ? SqliteError(sqlite3_extended_errcode(db),
                                              QString::fromUtf8(sqlite3_errmsg(db)), operation)
                                : SqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)), operation);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    Connection connection(
        std::make_shared<detail::ConnectionState>(db, options.statementCacheCapacity));

    if (auto set = connection.setBusyTimeout(options.busyTimeout); !set) {
        return std::unexpected(std::move(set.error()));
    }
    if (options.defensive) {
        if (auto set = connection.enableDefensive(); !set) {
            return std::unexpected(std::move(set.error()));
        }
    }
    if (auto set = connection.setForeignKeys(options.foreignKeys); !set) {
        return std::unexpected(std::move(set.error()));
    }
    if (options.journalMode) {
        if (auto set = connection.setJournalMode(*options.journalMode); !set) {
            return std::unexpected(std::move(set.error()));
        }
    }
    if (options.synchronous) {
        if (auto set = connection.setSynchronous(*options.synchronous); !set) {
            return std::unexpected(std::move(set.error()));
        }
    }
    return connection;
}

bool Connection::isOpen() const {
    return state_ && state_->isOpen();
}

void Connection::close() {
    if (state_) {
        state_->close();
        state_.reset();
    }
}

QString Connection::path() const {
    if (!isOpen()) {
        return {};
    }
    const char* file = sqlite3_db_filename(state_->db(), "main");
    return file == nullptr ? QString() : QString::fromUtf8(file);
}

bool Connection::isReadOnly() const {
    return isOpen() && sqlite3_db_readonly(state_->db(), "main") == 1;
}

bool Connection::inTransaction() const {
    return isOpen() && sqlite3_get_autocommit(state_->db()) == 0;
}

std::int64_t Connection::lastInsertRowId() const {
    return isOpen() ? sqlite3_last_insert_rowid(state_->db()) : 0;
}

std::int64_t Connection::changes() const {
    return isOpen() ? sqlite3_changes64(state_->db()) : 0;
}

std::int64_t Connection::totalChanges() const {
    return isOpen() ? sqlite3_total_changes64(state_->db()) : 0;
}

std::expected<void, SqliteError> Connection::exec(QByteArrayView sql) {
    if (!isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(QStringLiteral("exec")));
    }
    if (auto admitted = admit(GatedStatement{sql, 0, true}); !admitted) {
        return admitted;
    }
    return state_->exec(sql);
}

std::expected<void, SqliteError> Connection::admit(const GatedStatement& statement) const {
    if (const StatementGate* gate = state_->gate()) {
        if (std::optional<SqliteError> refused = gate->refuse(statement)) {
            return std::unexpected(std::move(*refused));
        }
    }
    return {};
}

std::expected<Statement, SqliteError> Connection::prepareStatement(QByteArrayView sql,
                                                                   bool cached) {
    if (!isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(QStringLiteral("prepare")));
    }
    QByteArray key;
    if (cached) {
        key = sql.toByteArray();
        if (sqlite3_stmt* reused = state_->takeCached(key)) {
            if (auto admitted = admit(GatedStatement{sql, sqlite3_bind_parameter_count(reused)});
                !admitted) {
                state_->giveBack(key, reused);
                return std::unexpected(std::move(admitted.error()));
            }
            return Statement(state_, reused, std::move(key));
        }
    }
    auto prepared = state_->prepare(sql, cached);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    // Checked once prepared: only SQLite knows how many parameters the text has.
    if (auto admitted = admit(GatedStatement{sql, sqlite3_bind_parameter_count(*prepared)});
        !admitted) {
        sqlite3_finalize(*prepared);
        return std::unexpected(std::move(admitted.error()));
    }
    return Statement(state_, *prepared, std::move(key));
}

std::expected<Statement, SqliteError> Connection::prepare(QByteArrayView sql) {
    return prepareStatement(sql, false);
}

std::expected<Statement, SqliteError> Connection::prepareCached(QByteArrayView sql) {
    return prepareStatement(sql, true);
}

std::expected<Transaction, SqliteError> Connection::beginTransaction(TransactionKind kind) {
    const char* begin = "BEGIN DEFERRED";
    if (kind == TransactionKind::Immediate) {
        begin = "BEGIN IMMEDIATE";
    } else if (kind == TransactionKind::Exclusive) {
        begin = "BEGIN EXCLUSIVE";
    }
    if (!isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(QStringLiteral("exec")));
    }
    // The layer's own statement: not gated, like COMMIT and ROLLBACK.
    if (auto begun = state_->exec(begin); !begun) {
        return std::unexpected(std::move(begun.error()));
    }
    return Transaction(state_);
}

std::expected<Savepoint, SqliteError> Connection::savepoint() {
    if (!isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(QStringLiteral("savepoint")));
    }
    QByteArray name = "corvel_sp_" + QByteArray::number(state_->nextSavepointNumber());
    if (auto begun = state_->exec("SAVEPOINT \"" + name + "\""); !begun) {
        return std::unexpected(std::move(begun.error()));
    }
    const std::size_t level = state_->collector().savepointOpened();
    return Savepoint(state_, std::move(name), level);
}

std::expected<void, SqliteError> Connection::setBusyTimeout(std::chrono::milliseconds timeout) {
    if (!isOpen()) {
        return std::unexpected(
            detail::ConnectionState::closedError(QStringLiteral("set busy timeout")));
    }
    const auto milliseconds =
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
    const int rc = sqlite3_busy_timeout(state_->db(), milliseconds);
    if (rc != SQLITE_OK) {
        return std::unexpected(state_->lastError(rc, QStringLiteral("set busy timeout"), {}));
    }
    return {};
}

std::expected<void, SqliteError> Connection::enableDefensive() {
    const QString operation = QStringLiteral("enable defensive mode");
    if (!isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(operation));
    }
    int defensive = 0;
    int rc = sqlite3_db_config(state_->db(), SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive);
    if (rc != SQLITE_OK) {
        return std::unexpected(state_->lastError(rc, operation, {}));
    }
    int trusted = 1;
    rc = sqlite3_db_config(state_->db(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted);
    if (rc != SQLITE_OK) {
        return std::unexpected(state_->lastError(rc, operation, {}));
    }
    if (defensive != 1 || trusted != 0) {
        return std::unexpected(
            settingError(operation, QStringLiteral("SQLite did not accept defensive mode")));
    }
    return {};
}

std::expected<void, SqliteError> Connection::setForeignKeys(bool enabled) {
    if (auto set = exec(enabled ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF"); !set) {
        return set;
    }
    auto current = foreignKeys();
    if (!current) {
        return std::unexpected(std::move(current.error()));
    }
    if (*current != enabled) {
        return std::unexpected(
            settingError(QStringLiteral("set foreign_keys"),
                         QStringLiteral("foreign_keys cannot change inside a transaction")));
    }
    return {};
}

std::expected<bool, SqliteError> Connection::foreignKeys() {
    auto value = scalar<std::int64_t>("PRAGMA foreign_keys");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return value->value_or(0) != 0;
}

std::expected<void, SqliteError> Connection::setJournalMode(JournalMode mode) {
    const char* wanted = journalModeNames[static_cast<std::size_t>(mode)];
    auto result = scalar<QString>(QByteArray("PRAGMA journal_mode = ") + wanted);
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    const QString kept = result->value_or(QString());
    if (kept.compare(QLatin1StringView(wanted), Qt::CaseInsensitive) != 0) {
        return std::unexpected(
            settingError(QStringLiteral("set journal_mode"),
                         QStringLiteral("journal_mode stayed '%1' instead of '%2'")
                             .arg(kept, QLatin1StringView(wanted))));
    }
    return {};
}

std::expected<JournalMode, SqliteError> Connection::journalMode() {
    auto result = scalar<QString>("PRAGMA journal_mode");
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    const QString name = result->value_or(QString());
    for (std::size_t i = 0; i < journalModeNames.size(); ++i) {
        if (name.compare(QLatin1StringView(journalModeNames[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<JournalMode>(i);
        }
    }
    return std::unexpected(settingError(QStringLiteral("read journal_mode"),
                                        QStringLiteral("unknown journal mode '%1'").arg(name)));
}

std::expected<void, SqliteError> Connection::setSynchronous(Synchronous mode) {
    if (auto set = exec(QByteArray("PRAGMA synchronous = ") +
                        synchronousNames[static_cast<std::size_t>(mode)]);
        !set) {
        return set;
    }
    auto current = synchronous();
    if (!current) {
        return std::unexpected(std::move(current.error()));
    }
    if (*current != mode) {
        return std::unexpected(settingError(QStringLiteral("set synchronous"),
                                            QStringLiteral("synchronous did not change")));
    }
    return {};
}

std::expected<Synchronous, SqliteError> Connection::synchronous() {
    auto value = scalar<std::int64_t>("PRAGMA synchronous");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    const std::int64_t level = value->value_or(-1);
    if (level < 0 || level >= static_cast<std::int64_t>(synchronousNames.size())) {
        return std::unexpected(
            settingError(QStringLiteral("read synchronous"),
                         QStringLiteral("unknown synchronous level %1").arg(level)));
    }
    return static_cast<Synchronous>(level);
}

std::expected<int, SqliteError> Connection::userVersion() {
    auto value = scalar<std::int64_t>("PRAGMA user_version");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return static_cast<int>(value->value_or(0));
}

std::expected<void, SqliteError> Connection::setUserVersion(int version) {
    // PRAGMA takes no bound parameters; an int formats safely.
    return exec("PRAGMA user_version = " + QByteArray::number(version));
}

void Connection::setStatementGate(std::shared_ptr<const StatementGate> gate) {
    if (isOpen()) {
        state_->setGate(std::move(gate));
    }
}

void Connection::setChangedTablesHandler(ChangedTablesHandler handler) {
    if (isOpen()) {
        state_->collector().attach(state_->db(), std::move(handler));
    }
}

sqlite3* Connection::nativeHandle() const {
    return isOpen() ? state_->db() : nullptr;
}

}  // namespace corvel::data::sqlite
