#include "corvel_data/snapshot/portfolio_snapshot_projection.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/diagnostics/sql_integrity_diagnostic_repository.h"
#include "corvel_data/migrations/portfolio_schema_migration.h"
#include "corvel_data/schema/portfolio_schema_snapshot.h"
#include "corvel_data/sqlite/connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace corvel::data {

namespace {

using Failure = PortfolioSnapshotFailure;

std::unexpected<Failure> fail(const char* code) {
    return std::unexpected(Failure(QString::fromLatin1(code)));
}

// The two columns of document_server_results that hold raw OCR bytes.
bool isPrivatePayload(const QString& table, const QString& column) {
    return table == u"document_server_results" &&
           (column == u"response_bytes" || column == u"upload_bytes");
}

QString quotedTableName(const QString& identifier) {
    return u'"' + identifier + u'"';
}

bool plainIdentifier(const QString& name) {
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]*")));
    return shape.match(name).hasMatch();
}

struct SchemaObject {
    QString type;
    QString sql;
};

// The underlying cause of a persistence error, in words, for a failure's detail.
QString describe(const PersistenceError& error) {
    return std::visit(
        [](const auto& alternative) -> QString {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, sqlite::SqliteError>) {
                return alternative.message();
            } else if constexpr (std::is_same_v<T, CorruptPortfolioMetadata>) {
                return QStringLiteral("corrupt metadata: ") + alternative.code();
            } else if constexpr (std::is_same_v<T, InternalPersistenceError>) {
                return alternative.detail();
            } else if constexpr (std::is_same_v<T, UnsupportedPortfolioSchema>) {
                return QStringLiteral("unsupported schema version");
            } else {
                return QStringLiteral("cancelled");
            }
        },
        error);
}

std::unexpected<Failure> captureFailed(const QString& detail) {
    return std::unexpected(Failure(QStringLiteral("snapshot_capture_failed"), detail));
}

// Schema 61 exactly as this build creates it, read from a new in-memory database. Only a
// fingerprint that differs from the reviewed one means the schema changed; failing to build the
// reference at all is a capture failure with its cause.
std::expected<QList<SchemaObject>, Failure> trustedSchema() {
    auto connection = sqlite::Connection::open(QStringLiteral(":memory:"));
    if (!connection) {
        return captureFailed(connection.error().message());
    }
    PortfolioDatabase database(std::move(*connection),
                               std::make_shared<PortfolioSchemaMigration>());
    if (auto opened = database.ensureOpen(); !opened) {
        return captureFailed(describe(opened.error()));
    }
    auto snapshot = capturePortfolioSchemaSnapshot(database.connection());
    if (!snapshot) {
        return captureFailed(describe(snapshot.error()));
    }
    if (snapshot->schemaVersion() != PortfolioSnapshotProjection::expectedSchemaVersion ||
        snapshot->fingerprint() != QLatin1String(reviewedPortfolioSchemaFingerprint)) {
        return std::unexpected(Failure(QStringLiteral("snapshot_canonical_schema_changed"),
                                       QStringLiteral("schema %1, fingerprint %2")
                                           .arg(snapshot->schemaVersion())
                                           .arg(snapshot->fingerprint())));
    }
    auto statement = database.connection().prepare(
        "SELECT type, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND sql IS NOT NULL "
        "ORDER BY type, name");
    if (!statement) {
        return captureFailed(statement.error().message());
    }
    QList<SchemaObject> objects;
    auto read = statement->forEach([&objects](const sqlite::Statement& row) {
        objects.append({row.columnText(0), row.columnText(1)});
    });
    if (!read) {
        return captureFailed(read.error().message());
    }
    return objects;
}

std::expected<std::int64_t, sqlite::SqliteError> integerPragma(sqlite::Connection& connection,
                                                               QByteArrayView sql) {
    auto value = connection.scalar<std::int64_t>(sql);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return value->value_or(0);
}

// The database is exactly the reviewed schema 61 with the expected tables and no view.
std::expected<PortfolioSchemaSnapshot, Failure> checkedSchema(sqlite::Connection& connection,
                                                              const QSet<QString>& tables) {
    auto snapshot = capturePortfolioSchemaSnapshot(connection);
    if (!snapshot) {
        return fail("snapshot_schema_not_reviewed");
    }
    auto views =
        connection.scalar<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE type = 'view'");
    auto userVersion = integerPragma(connection, "PRAGMA user_version");
    if (!views || !userVersion) {
        return fail("snapshot_schema_not_reviewed");
    }
    QSet<QString> present;
    for (const SchemaTableColumns& table : snapshot->columns()) {
        present.insert(table.first);
    }
    if (*userVersion != PortfolioSnapshotProjection::expectedSchemaVersion ||
        snapshot->schemaVersion() != PortfolioSnapshotProjection::expectedSchemaVersion ||
        snapshot->fingerprint() != QLatin1String(reviewedPortfolioSchemaFingerprint) ||
        present != tables || views->value_or(0) != 0) {
        return fail("snapshot_schema_not_reviewed");
    }
    return std::move(*snapshot);
}

// The row map's compact JSON, bounded in characters of text and in bytes.
std::expected<QByteArray, Failure> boundedEncoding(const base::JsonObject& row) {
    qsizetype characters = 0;
    for (const auto& [column, value] : row.members()) {
        if (const QString* text = value.toString()) {
            characters += text->size();
        } else if (!value.isNull() && !value.isInteger() && !value.isReal()) {
            return fail("snapshot_non_scalar_column");
        }
    }
    if (characters > PortfolioSnapshotProjection::rowCharacterLimit) {
        return fail("snapshot_row_limit");
    }
    QByteArray bytes = base::writeCompactJson(base::JsonValue(row));
    if (bytes.size() > PortfolioSnapshotProjection::rowByteLimit) {
        return fail("snapshot_row_limit");
    }
    return bytes;
}

using VisitListener =
    std::function<std::expected<void, Failure>(const QString&, const base::JsonObject&)>;

std::expected<base::JsonValue, Failure> readValue(const sqlite::Statement& row, int column) {
    switch (row.columnType(column)) {
        case sqlite::ColumnType::Null:
            return base::JsonValue();
        case sqlite::ColumnType::Integer:
            return base::JsonValue(row.columnInt64(column));
        case sqlite::ColumnType::Real: {
            const double value = row.columnDouble(column);
            if (!std::isfinite(value)) {
                return fail("snapshot_non_scalar_column");
            }
            return base::JsonValue(value);
        }
        case sqlite::ColumnType::Text:
            return base::JsonValue(row.columnText(column));
        case sqlite::ColumnType::Blob:
            break;
    }
    return fail("snapshot_non_scalar_column");
}

std::expected<void, Failure> visitTable(sqlite::Connection& connection, const QString& table,
                                        const QList<SchemaColumnEntry>& columns,
                                        base::Sha256& digest, const VisitListener& listener,
                                        bool inspectPrivatePayloads) {
    QList<SchemaColumnEntry> keys;
    for (const SchemaColumnEntry& column : columns) {
        if (column.primaryKeyPosition > 0) {
            keys.append(column);
        }
    }
    if (keys.isEmpty()) {
        return fail("snapshot_stable_order_missing");
    }
    std::sort(keys.begin(), keys.end(), [](const SchemaColumnEntry& a, const SchemaColumnEntry& b) {
        return a.primaryKeyPosition < b.primaryKeyPosition;
    });
    if (!plainIdentifier(table)) {
        return fail("snapshot_identifier_rejected");
    }
    QStringList select;
    QList<int> keyIndexes;
    for (const SchemaColumnEntry& column : columns) {
        if (!plainIdentifier(column.name)) {
            return fail("snapshot_identifier_rejected");
        }
        select << (isPrivatePayload(table, column.name) && !inspectPrivatePayloads
                       ? QStringLiteral("NULL AS ") + quotedTableName(column.name)
                       : quotedTableName(column.name));
    }
    QStringList keyNames;
    QStringList placeholders;
    for (const SchemaColumnEntry& key : keys) {
        keyNames << quotedTableName(key.name);
        placeholders << QStringLiteral("?");
        keyIndexes << static_cast<int>(columns.indexOf(key));
    }
    const QString base = QStringLiteral("SELECT %1 FROM %2")
                             .arg(select.join(QStringLiteral(", ")), quotedTableName(table));
    const QString order = QStringLiteral(" ORDER BY %1 LIMIT %2")
                              .arg(keyNames.join(QStringLiteral(", ")))
                              .arg(PortfolioSnapshotProjection::pageSize);
    const QString after = keys.size() == 1 ? QStringLiteral(" WHERE %1 > ?").arg(keyNames.first())
                                           : QStringLiteral(" WHERE (%1) > (%2)")
                                                 .arg(keyNames.join(QStringLiteral(", ")),
                                                      placeholders.join(QStringLiteral(", ")));
    const QByteArray firstPage = (base + order).toUtf8();
    const QByteArray nextPage = (base + after + order).toUtf8();

    digest.update(table.toUtf8());
    digest.update("\n");
    QList<base::JsonValue> last;
    for (bool first = true;; first = false) {
        auto statement = connection.prepare(first ? firstPage : nextPage);
        if (!statement) {
            return fail("snapshot_capture_failed");
        }
        for (qsizetype i = 0; i < last.size(); ++i) {
            const base::JsonValue& value = last.at(i);
            if (const QString* text = value.toString()) {
                statement->bind(static_cast<int>(i + 1), QStringView(*text));
            } else {
                statement->bind(static_cast<int>(i + 1), *value.toInteger());
            }
        }
        qsizetype rows = 0;
        std::optional<Failure> failure;
        auto read = statement->forEach([&](const sqlite::Statement& row) {
            ++rows;
            base::JsonObject map;
            for (int column = 0; column < columns.size(); ++column) {
                auto value = readValue(row, column);
                if (!value) {
                    failure = value.error();
                    return false;
                }
                map.insert(columns.at(column).name, std::move(*value));
            }
            last.clear();
            for (const int index : keyIndexes) {
                const base::JsonValue& key = map.members().at(index).second;
                if (!key.isString() && !key.isInteger()) {
                    failure = Failure(QStringLiteral("snapshot_stable_order_invalid"));
                    return false;
                }
                last.append(key);
            }
            auto encoded = boundedEncoding(map);
            if (!encoded) {
                failure = encoded.error();
                return false;
            }
            digest.update(*encoded);
            digest.update("\n");
            if (listener) {
                if (auto heard = listener(table, map); !heard) {
                    failure = heard.error();
                    return false;
                }
            }
            return true;
        });
        if (failure) {
            return std::unexpected(*failure);
        }
        if (!read) {
            return fail("snapshot_capture_failed");
        }
        if (rows < PortfolioSnapshotProjection::pageSize) {
            return {};
        }
    }
}

// The revision over every row of every table, in table-name and key order.
std::expected<QString, Failure> visitRows(sqlite::Connection& connection,
                                          const PortfolioSchemaSnapshot& snapshot,
                                          const VisitListener& listener,
                                          bool inspectPrivatePayloads = false) {
    base::Sha256 digest;
    digest.update(snapshot.fingerprint().toUtf8());
    digest.update("\n");
    QList<SchemaTableColumns> tables = snapshot.columns();
    std::sort(
        tables.begin(), tables.end(),
        [](const SchemaTableColumns& a, const SchemaTableColumns& b) { return a.first < b.first; });
    for (const auto& [table, columns] : tables) {
        if (auto visited =
                visitTable(connection, table, columns, digest, listener, inspectPrivatePayloads);
            !visited) {
            return std::unexpected(visited.error());
        }
    }
    return base::toLowerHex(digest.finish());
}

bool syncPath(const QString& path, int flags) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && synced;
}

std::expected<sqlite::Connection, sqlite::SqliteError> openReadOnly(const QString& file) {
    sqlite::OpenOptions options;
    options.mode = sqlite::OpenMode::ReadOnly;
    options.defensive = true;
    options.foreignKeys = false;
    return sqlite::Connection::open(file, options);
}

std::expected<void, sqlite::SqliteError> runSnapshotSql(sqlite::Connection& connection,
                                                        const QString& sql) {
    return connection.exec(sql.toUtf8());
}

// Any expense, recurring template or occurrence whose category is missing or belongs to another
// portfolio.
std::expected<bool, sqlite::SqliteError> categoriesConsistent(sqlite::Connection& connection) {
    auto inconsistent = connection.scalar<std::int64_t>(
        "SELECT EXISTS (SELECT 1 FROM expenses r WHERE NOT EXISTS (SELECT 1 FROM "
        "expense_categories c WHERE c.id = r.category_id AND c.portfolio_id = r.portfolio_id)) "
        "OR EXISTS (SELECT 1 FROM recurring_expense_templates r WHERE NOT EXISTS (SELECT 1 FROM "
        "expense_categories c WHERE c.id = r.category_id AND c.portfolio_id = r.portfolio_id)) "
        "OR EXISTS (SELECT 1 FROM recurring_expense_occurrences r WHERE NOT EXISTS (SELECT 1 "
        "FROM expense_categories c WHERE c.id = r.category_id AND c.portfolio_id = "
        "r.portfolio_id))");
    if (!inconsistent) {
        return std::unexpected(std::move(inconsistent.error()));
    }
    return inconsistent->value_or(1) == 0;
}

class Savepoint {
public:
    explicit Savepoint(sqlite::Connection& connection) : savepoint_(connection.savepoint()) {}
    bool ok() const { return savepoint_.has_value(); }
    ~Savepoint() {
        if (savepoint_) {
            (void)savepoint_->rollback();
        }
    }

private:
    std::expected<sqlite::Savepoint, sqlite::SqliteError> savepoint_;
};

// A capture's target from its creation on: closed and deleted unless committed.
class CaptureTarget {
public:
    explicit CaptureTarget(QString path) : path_(std::move(path)) {}
    CaptureTarget(const CaptureTarget&) = delete;
    CaptureTarget& operator=(const CaptureTarget&) = delete;

    bool create() {
        const int descriptor = ::open(QFile::encodeName(path_).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            return false;
        }
        created_ = true;
        return ::close(descriptor) == 0;
    }

    std::optional<sqlite::Connection>& connection() { return connection_; }
    const QString& path() const { return path_; }
    void committed() { committed_ = true; }

    // Closes and deletes an uncommitted target; false when the file could not be removed.
    bool discard() {
        if (connection_) {
            connection_->close();
            connection_.reset();
        }
        if (!created_ || committed_) {
            return true;
        }
        bool removed = true;
        for (const QString& file : {path_ + QStringLiteral("-journal"), path_}) {
            if (QFileInfo::exists(file) && !QFile::remove(file)) {
                removed = false;
            }
        }
        created_ = !removed;
        return removed;
    }

    ~CaptureTarget() { (void)discard(); }

private:
    QString path_;
    std::optional<sqlite::Connection> connection_;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace

PortfolioSnapshotProjection::PortfolioSnapshotProjection(
    sqlite::Connection& source, QSet<QString> tables,
    std::shared_ptr<const PortfolioSnapshotRowPolicy> policy,
    std::shared_ptr<const PortfolioSnapshotDomainChecks> checks)
    : source_(source),
      tables_(std::move(tables)),
      policy_(std::move(policy)),
      checks_(std::move(checks)) {}

std::expected<PortfolioProjectedSnapshot, PortfolioSnapshotFailure>
PortfolioSnapshotProjection::capture(const QString& target, const CancellationTest& cancelled,
                                     const RowListener& listener) const {
    const auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    if (isCancelled()) {
        return fail("snapshot_cancelled");
    }
    CaptureTarget output(target);
    if (!output.create()) {
        return fail("snapshot_capture_failed");
    }

    auto attempt = [&]() -> std::expected<PortfolioProjectedSnapshot, Failure> {
        auto trusted = trustedSchema();
        if (!trusted) {
            return std::unexpected(trusted.error());
        }
        if (isCancelled()) {
            return fail("snapshot_cancelled");
        }
        sqlite::OpenOptions options;
        options.mode = sqlite::OpenMode::ReadWrite;
        options.foreignKeys = false;
        auto opened = sqlite::Connection::open(target, options);
        if (!opened) {
            return fail("snapshot_capture_failed");
        }
        output.connection().emplace(std::move(*opened));
        sqlite::Connection& copy = *output.connection();
        if (!copy.exec("PRAGMA foreign_keys = ON") || !copy.exec("PRAGMA journal_mode = DELETE") ||
            !copy.exec("BEGIN IMMEDIATE") || !copy.exec("PRAGMA defer_foreign_keys = ON")) {
            return fail("snapshot_capture_failed");
        }
        for (const QString& type : {QStringLiteral("table"), QStringLiteral("index")}) {
            for (const SchemaObject& object : *trusted) {
                if (object.type == type && !runSnapshotSql(copy, object.sql)) {
                    return fail("snapshot_capture_failed");
                }
            }
        }
        if (!copy.exec("CREATE INDEX snapshot_rental_nightly_lookup ON "
                       "rental_use_result_source_stays (nightly_value_id)")) {
            return fail("snapshot_capture_failed");
        }

        PortfolioProjectedSnapshot projected;
        {
            Savepoint reading(source_);
            if (!reading.ok()) {
                return fail("snapshot_capture_failed");
            }
            auto schema = checkedSchema(source_, tables_);
            if (!schema) {
                return std::unexpected(schema.error());
            }
            for (const SchemaTableColumns& table : schema->columns()) {
                projected.tableCounts.insert(table.first, 0);
            }
            const VisitListener insert =
                [&](const QString& table,
                    const base::JsonObject& row) -> std::expected<void, Failure> {
                if (isCancelled()) {
                    return fail("snapshot_cancelled");
                }
                auto minimised = policy_->project(table, row);
                if (!minimised) {
                    return fail("snapshot_capture_failed");
                }
                if (minimised->size() != row.size()) {
                    return fail("snapshot_projection_shape");
                }
                for (const QString& column : row.keys()) {
                    if (!minimised->contains(column)) {
                        return fail("snapshot_projection_shape");
                    }
                }
                if (auto bounded = boundedEncoding(*minimised); !bounded) {
                    return std::unexpected(bounded.error());
                }
                QStringList names;
                QStringList parameters;
                for (const QString& column : row.keys()) {
                    names << quotedTableName(column);
                    parameters << QStringLiteral("?");
                }
                auto statement = copy.prepareCached(
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(quotedTableName(table), names.join(QStringLiteral(", ")),
                             parameters.join(QStringLiteral(", ")))
                        .toUtf8());
                if (!statement) {
                    return fail("snapshot_capture_failed");
                }
                int index = 0;
                for (const QString& column : row.keys()) {
                    const base::JsonValue value = minimised->value(column);
                    ++index;
                    if (const QString* text = value.toString()) {
                        statement->bind(index, QStringView(*text));
                    } else if (auto integer = value.toInteger()) {
                        statement->bind(index, *integer);
                    } else if (auto real = value.toReal()) {
                        statement->bind(index, *real);
                    } else {
                        statement->bindNull(index);
                    }
                }
                if (!statement->run()) {
                    return fail("snapshot_capture_failed");
                }
                ++projected.tableCounts[table];
                if (listener) {
                    listener(table, *minimised);
                }
                return {};
            };
            auto revision = visitRows(source_, *schema, insert);
            if (!revision) {
                return std::unexpected(revision.error());
            }
            projected.revision = *revision;
            projected.databaseSchemaFingerprint = schema->fingerprint();
            projected.databaseSchemaVersion = schema->schemaVersion();
        }

        if (isCancelled()) {
            return fail("snapshot_cancelled");
        }
        if (!copy.exec("DROP INDEX snapshot_rental_nightly_lookup")) {
            return fail("snapshot_capture_failed");
        }
        for (const SchemaObject& object : *trusted) {
            if (object.type == u"table" || object.type == u"index") {
                continue;
            }
            if (isCancelled()) {
                return fail("snapshot_cancelled");
            }
            if (!runSnapshotSql(copy, object.sql)) {
                return fail("snapshot_capture_failed");
            }
        }
        if (!copy.exec("PRAGMA user_version = 61")) {
            return fail("snapshot_capture_failed");
        }
        auto violations =
            copy.scalar<std::int64_t>("SELECT count(*) FROM pragma_foreign_key_check");
        auto damaged = copy.scalar<std::int64_t>(
            "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'");
        if (!violations || !damaged || violations->value_or(1) != 0 || damaged->value_or(1) != 0) {
            return fail("snapshot_integrity_failed");
        }
        for (auto count = projected.tableCounts.cbegin(); count != projected.tableCounts.cend();
             ++count) {
            auto stored = copy.scalar<std::int64_t>(QStringLiteral("SELECT count(*) AS n FROM %1")
                                                        .arg(quotedTableName(count.key()))
                                                        .toUtf8());
            if (!stored || stored->value_or(-1) != count.value()) {
                return fail("snapshot_inventory_mismatch");
            }
        }
        if (tables_.contains(QStringLiteral("platform_annual_revisions")) &&
            !checks_->requirePlatformAnnualSnapshotIntegrity(copy)) {
            return fail("snapshot_capture_failed");
        }
        if (!copy.exec("COMMIT")) {
            return fail("snapshot_capture_failed");
        }
        output.connection()->close();
        output.connection().reset();
        // Committed means on disk: the file's bytes, then its directory entry.
        if (!syncPath(target, O_RDONLY) ||
            !syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY)) {
            return fail("snapshot_capture_failed");
        }
        output.committed();
        return projected;
    };

    auto captured = attempt();
    if (!captured) {
        if (!output.discard()) {
            return fail("snapshot_cleanup_required");
        }
        return std::unexpected(captured.error());
    }
    return captured;
}

std::expected<QString, PortfolioSnapshotFailure> PortfolioSnapshotProjection::readCurrentRevision()
    const {
    Savepoint reading(source_);
    if (!reading.ok()) {
        return fail("snapshot_revision_unavailable");
    }
    auto schema = checkedSchema(source_, tables_);
    if (!schema) {
        return std::unexpected(schema.error());
    }
    auto revision = visitRows(source_, *schema, {});
    if (!revision && revision.error().code() == u"snapshot_capture_failed") {
        return fail("snapshot_revision_unavailable");
    }
    return revision;
}

std::expected<PortfolioSnapshotInspection, PortfolioSnapshotFailure>
PortfolioSnapshotProjection::inspectProjected(const QString& file) const {
    auto opened = openReadOnly(file);
    if (!opened) {
        return fail("snapshot_inspection_schema");
    }
    sqlite::Connection& copy = *opened;
    auto snapshot = capturePortfolioSchemaSnapshot(copy);
    auto userVersion = integerPragma(copy, "PRAGMA user_version");
    if (!snapshot || !userVersion || *userVersion != expectedSchemaVersion ||
        snapshot->fingerprint() != QLatin1String(reviewedPortfolioSchemaFingerprint)) {
        return fail("snapshot_inspection_schema");
    }
    QStringList integrityRows;
    {
        auto statement = copy.prepare("PRAGMA integrity_check");
        if (!statement) {
            return fail("snapshot_inspection_failed");
        }
        auto read = statement->forEach(
            [&integrityRows](const sqlite::Statement& row) { integrityRows << row.columnText(0); });
        if (!read) {
            return fail("snapshot_inspection_failed");
        }
    }
    auto violations = copy.scalar<std::int64_t>("SELECT count(*) FROM pragma_foreign_key_check");
    if (!violations) {
        return fail("snapshot_inspection_failed");
    }

    bool domainPassed = true;
    bool relationshipsChecked = false;
    if (tables_.contains(QStringLiteral("mortgage_records"))) {
        if (auto checked = checks_->requireMortgageSnapshotIntegrity(copy); !checked) {
            if (!checked.error().formatError) {
                return fail("snapshot_inspection_failed");
            }
            domainPassed = false;
            relationshipsChecked = true;
        }
    }
    if (!relationshipsChecked && tables_.contains(QStringLiteral("platform_annual_revisions"))) {
        if (auto checked = checks_->requirePlatformAnnualSnapshotIntegrity(copy); !checked) {
            if (!checked.error().formatError) {
                return fail("snapshot_inspection_failed");
            }
            domainPassed = false;
        }
    }
    if (tables_.contains(QStringLiteral("building_rental_use_proofs")) &&
        !checks_->verifyBuildingRentalUseProofs(copy)) {
        domainPassed = false;
    }
    auto categories = categoriesConsistent(copy);
    if (!categories) {
        return fail("snapshot_inspection_failed");
    }
    domainPassed = domainPassed && *categories;

    auto report = SqlIntegrityDiagnosticRepository(copy).diagnose();
    if (!report) {
        return fail("snapshot_inspection_failed");
    }
    copy.close();
    return PortfolioSnapshotInspection{integrityRows == QStringList{QStringLiteral("ok")},
                                       violations->value_or(1) == 0, domainPassed,
                                       std::move(*report)};
}

std::expected<void, PortfolioSnapshotFailure> PortfolioSnapshotProjection::validateRetainedFile(
    const QSet<QString>& tables, const QString& file,
    std::shared_ptr<const PortfolioSnapshotRowPolicy> policy,
    std::shared_ptr<const PortfolioSnapshotDomainChecks> checks) {
    auto opened = openReadOnly(file);
    if (!opened) {
        return fail("snapshot_retention_inspection_failed");
    }
    sqlite::Connection& retained = *opened;
    std::expected<void, Failure> outcome = [&]() -> std::expected<void, Failure> {
        Savepoint reading(retained);
        if (!reading.ok()) {
            return fail("snapshot_retention_inspection_failed");
        }
        auto schema = checkedSchema(retained, tables);
        if (!schema) {
            return std::unexpected(schema.error());
        }
        std::int64_t rows = 0;
        const VisitListener minimised =
            [&](const QString& table, const base::JsonObject& row) -> std::expected<void, Failure> {
            if (++rows > retainedRowLimit) {
                return fail("snapshot_record_limit");
            }
            if (!policy->requireAlreadyMinimized(table, row)) {
                return fail("snapshot_prohibited_content");
            }
            return {};
        };
        auto visited = visitRows(retained, *schema, minimised, true);
        if (!visited) {
            if (visited.error().code() == u"snapshot_capture_failed") {
                return fail("snapshot_retention_inspection_failed");
            }
            return std::unexpected(visited.error());
        }
        const auto judged = [](const std::expected<void, SnapshotCheckError>& checked)
            -> std::expected<void, Failure> {
            if (checked) {
                return {};
            }
            return checked.error().formatError ? fail("snapshot_prohibited_content")
                                               : fail("snapshot_retention_inspection_failed");
        };
        if (tables.contains(QStringLiteral("mortgage_records"))) {
            if (auto checked = judged(checks->requireMortgageSnapshotIntegrity(retained));
                !checked) {
                return checked;
            }
        }
        if (tables.contains(QStringLiteral("platform_annual_revisions"))) {
            if (auto checked = judged(checks->requirePlatformAnnualSnapshotIntegrity(retained));
                !checked) {
                return checked;
            }
        }
        if (tables.contains(QStringLiteral("building_rental_use_proofs"))) {
            if (auto checked = judged(checks->verifyBuildingRentalUseProofs(retained)); !checked) {
                return checked;
            }
        }
        return {};
    }();
    retained.close();
    return outcome;
}

}  // namespace corvel::data
