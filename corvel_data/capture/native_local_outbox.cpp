#include "corvel_data/capture/native_local_outbox.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/sqlite/connection.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>

namespace corvel::data {

namespace {

std::unexpected<CaptureSchemaError> outboxFailure(const char* code) {
    return std::unexpected(CaptureSchemaError(sync::SyncFailure{QString::fromLatin1(code)}));
}

std::unexpected<CaptureSchemaError> outboxReadFailure(sqlite::SqliteError error) {
    return std::unexpected(CaptureSchemaError(PersistenceError(std::move(error))));
}

NativeSqlValue outboxColumnValue(const sqlite::Statement& row, int column) {
    switch (row.columnType(column)) {
        case sqlite::ColumnType::Integer:
            return row.columnInt64(column);
        case sqlite::ColumnType::Real:
            return row.columnDouble(column);
        case sqlite::ColumnType::Text:
            return row.columnText(column);
        case sqlite::ColumnType::Blob:
            return row.columnBlob(column);
        case sqlite::ColumnType::Null:
            break;
    }
    return nullptr;
}

std::optional<std::int64_t> outboxInteger(const NativeSqlRow& row, const QString& column) {
    const auto value = row.constFind(column);
    if (value == row.constEnd()) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) {
        return *integer;
    }
    return std::nullopt;
}

const QString* outboxText(const NativeSqlRow& row, const QString& column) {
    const auto value = row.constFind(column);
    return value == row.constEnd() ? nullptr : std::get_if<QString>(&*value);
}

QString registrationOf(const QString& dataset, const QList<NativeTableV1>& tables,
                       const QSet<QString>& readOnlyTables) {
    QList<const NativeTableV1*> sorted;
    for (const NativeTableV1& table : tables) {
        sorted.append(&table);
    }
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const NativeTableV1* a, const NativeTableV1* b) { return a->name() < b->name(); });
    base::JsonArray tableList;
    for (const NativeTableV1* table : sorted) {
        base::JsonArray key;
        for (const QString& column : table->key()) {
            key.append(column);
        }
        base::JsonArray columns;
        for (const NativeColumnV1& column : table->columns()) {
            // Wrapped, since appending a list to a list would splice its items in.
            columns.append(base::JsonValue(base::JsonArray{
                column.name(), nativeStorageName(column.storage()), column.nullable()}));
        }
        tableList.append(base::JsonObject{
            {QStringLiteral("name"), table->name()},
            {QStringLiteral("key"), key},
            {QStringLiteral("columns"), columns},
        });
    }
    QStringList readOnly(readOnlyTables.cbegin(), readOnlyTables.cend());
    std::sort(readOnly.begin(), readOnly.end());
    base::JsonArray readOnlyList;
    for (const QString& name : readOnly) {
        readOnlyList.append(name);
    }
    const base::JsonObject document{
        {QStringLiteral("dataset"), dataset},
        {QStringLiteral("tables"), tableList},
        {QStringLiteral("read_only"), readOnlyList},
    };
    return base::Sha256::hexDigest(base::writeCompactJson(document));
}

}  // namespace

const QStringList& nativeLocalOutboxStatementsV1() {
    static const QStringList statements{
        QStringLiteral(
            "CREATE TABLE bw_local_outbox_state (singleton INTEGER NOT NULL PRIMARY KEY "
            "CHECK(singleton=1), version INTEGER NOT NULL CHECK(version=3), binding TEXT NOT NULL, "
            "incarnation TEXT NOT NULL, last_sequence INTEGER NOT NULL CHECK(last_sequence>=0), "
            "published_sequence INTEGER NOT NULL CHECK(published_sequence>=0 AND "
            "published_sequence<=last_sequence), pending_bytes INTEGER NOT NULL "
            "CHECK(pending_bytes>=0), checkpoint_reference TEXT, checkpoint_digest TEXT, "
            "CHECK((checkpoint_reference IS NULL)=(checkpoint_digest IS NULL))) WITHOUT ROWID"),
        QStringLiteral(
            "CREATE TABLE bw_local_outbox_commands (sequence INTEGER NOT NULL PRIMARY KEY "
            "CHECK(sequence>0), command_id TEXT NOT NULL UNIQUE, intent TEXT NOT NULL, result TEXT "
            "NOT NULL, context TEXT NOT NULL, context_digest TEXT NOT NULL, digest TEXT NOT NULL, "
            "byte_count INTEGER NOT NULL CHECK(byte_count>0)) WITHOUT ROWID"),
        QStringLiteral("CREATE TABLE bw_local_outbox_payloads (sequence INTEGER NOT NULL PRIMARY "
                       "KEY REFERENCES bw_local_outbox_commands(sequence), payload BLOB NOT NULL) "
                       "WITHOUT ROWID"),
        QStringLiteral("CREATE TRIGGER bw_local_outbox_commands_no_update BEFORE UPDATE ON "
                       "bw_local_outbox_commands BEGIN SELECT "
                       "RAISE(ABORT,'local_outbox_immutable'); END"),
        QStringLiteral("CREATE TRIGGER bw_local_outbox_commands_no_delete BEFORE DELETE ON "
                       "bw_local_outbox_commands BEGIN SELECT "
                       "RAISE(ABORT,'local_outbox_immutable'); END"),
        QStringLiteral("CREATE TRIGGER bw_local_outbox_payloads_no_update BEFORE UPDATE ON "
                       "bw_local_outbox_payloads BEGIN SELECT "
                       "RAISE(ABORT,'local_outbox_immutable'); END"),
        QStringLiteral("CREATE TRIGGER bw_local_outbox_payloads_no_delete BEFORE DELETE ON "
                       "bw_local_outbox_payloads WHEN OLD.sequence>(SELECT published_sequence FROM "
                       "bw_local_outbox_state WHERE singleton=1) BEGIN SELECT "
                       "RAISE(ABORT,'local_outbox_unpublished'); END"),
    };
    return statements;
}

std::expected<QSet<QString>, CaptureSchemaError> verifyNativeLocalOutboxSchemaV1(
    sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT name,sql FROM sqlite_schema WHERE name GLOB 'bw_local_outbox_*' ORDER BY name");
    if (!statement) {
        return outboxReadFailure(std::move(statement.error()));
    }
    const QStringList& expected = nativeLocalOutboxStatementsV1();
    QSet<QString> names;
    QSet<QString> statements;
    int rows = 0;
    bool matches = true;
    auto read = statement->forEach([&](const sqlite::Statement& row) {
        ++rows;
        names.insert(row.columnText(0));
        // Exact text: a change of case or spacing is drift here.
        const QString sql = row.columnText(1);
        if (row.isNull(1) || !expected.contains(sql) || statements.contains(sql)) {
            matches = false;
        }
        statements.insert(sql);
    });
    if (!read) {
        return outboxReadFailure(std::move(read.error()));
    }
    if (rows != expected.size() || !matches) {
        return outboxFailure("local_outbox_schema_drift");
    }
    return names;
}

std::expected<NativeLocalOutboxV1, sync::SyncFailure> NativeLocalOutboxV1::create(
    QString dataset, sqlite::Connection& connection, QSet<QString> readOnlyTables,
    QList<NativeTableV1> tables) {
    if (dataset.isEmpty() || dataset.size() > 1024) {
        return std::unexpected(sync::SyncFailure{QStringLiteral("local_outbox_configuration")});
    }
    return NativeLocalOutboxV1(std::move(dataset), connection, std::move(readOnlyTables),
                               std::move(tables));
}

NativeLocalOutboxV1::NativeLocalOutboxV1(QString dataset, sqlite::Connection& connection,
                                         QSet<QString> readOnlyTables, QList<NativeTableV1> tables)
    : dataset_(std::move(dataset)),
      connection_(&connection),
      readOnlyTables_(std::move(readOnlyTables)),
      tables_(std::move(tables)),
      registration_(registrationOf(dataset_, tables_, readOnlyTables_)) {}

QString NativeLocalOutboxV1::queueBinding(const QString& incarnation) const {
    return base::Sha256::hexDigest(
        (QStringLiteral("local_outbox_v1:") + registration_ + u':' + incarnation).toUtf8());
}

std::expected<QList<NativeSqlRow>, CaptureSchemaError> NativeLocalOutboxV1::query(
    const QString& sql, const QList<NativeSqlValue>& values) const {
    auto statement = connection_->prepare(sql.toUtf8());
    if (!statement) {
        return outboxReadFailure(std::move(statement.error()));
    }
    if (values.size() != statement->parameterCount()) {
        // SQLite would run the statement with the missing parameters as NULL.
        constexpr int sqliteRange = 25;
        return outboxReadFailure(sqlite::SqliteError(sqliteRange,
                                                     QStringLiteral("%1 values for %2 parameters")
                                                         .arg(values.size())
                                                         .arg(statement->parameterCount()),
                                                     QStringLiteral("bind"), sql));
    }
    int index = 0;
    for (const NativeSqlValue& value : values) {
        ++index;
        std::visit([&](const auto& bound) { statement->bind(index, bound); }, value);
    }
    QList<NativeSqlRow> rows;
    auto read = statement->forEach([&rows](const sqlite::Statement& row) {
        NativeSqlRow values;
        for (int column = 0; column < row.columnCount(); ++column) {
            values.insert(row.columnName(column), outboxColumnValue(row, column));
        }
        rows.append(std::move(values));
    });
    if (!read) {
        return outboxReadFailure(std::move(read.error()));
    }
    return rows;
}

std::expected<NativeSqlRow, CaptureSchemaError> NativeLocalOutboxV1::verify() const {
    if (auto schema = verifyNativeLocalOutboxSchemaV1(*connection_); !schema) {
        return std::unexpected(std::move(schema.error()));
    }
    auto states = query(QStringLiteral("SELECT * FROM bw_local_outbox_state"));
    if (!states) {
        return std::unexpected(std::move(states.error()));
    }
    if (states->size() != 1) {
        return outboxFailure("local_outbox_binding");
    }
    const NativeSqlRow& state = states->constFirst();
    static const QRegularExpression hex64(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    const QString* incarnation = outboxText(state, QStringLiteral("incarnation"));
    const QString* binding = outboxText(state, QStringLiteral("binding"));
    if (outboxInteger(state, QStringLiteral("version")) != 3 || incarnation == nullptr ||
        !hex64.match(*incarnation).hasMatch() || binding == nullptr ||
        *binding != queueBinding(*incarnation)) {
        return outboxFailure("local_outbox_binding");
    }

    // Counters stored as anything but integers (possible in a file edited by hand, since SQLite's
    // checks compare text above every number) disagree with the payloads like wrong numbers do.
    const auto last = outboxInteger(state, QStringLiteral("last_sequence"));
    const auto published = outboxInteger(state, QStringLiteral("published_sequence"));
    const auto pendingBytes = outboxInteger(state, QStringLiteral("pending_bytes"));
    if (!last || !published || !pendingBytes || *published < 0 || *last < *published) {
        return outboxFailure("local_outbox_frontier_corrupt");
    }
    const std::int64_t pending = *last - *published;
    auto payloads = query(
        QStringLiteral("SELECT count(*) AS n,coalesce(sum(length(payload)),0) AS bytes,"
                       "min(sequence) AS lo,max(sequence) AS hi FROM bw_local_outbox_payloads"));
    if (!payloads) {
        return std::unexpected(std::move(payloads.error()));
    }
    const NativeSqlRow& frontier = payloads->constFirst();
    const auto n = outboxInteger(frontier, QStringLiteral("n"));
    const auto bytes = outboxInteger(frontier, QStringLiteral("bytes"));
    bool sound = n == pending && bytes == *pendingBytes;
    if (sound && pending >= 1) {
        sound = outboxInteger(frontier, QStringLiteral("lo")) == *published + 1 &&
                outboxInteger(frontier, QStringLiteral("hi")) == *last;
    }
    if (!sound) {
        return outboxFailure("local_outbox_frontier_corrupt");
    }
    return state;
}

std::expected<std::int64_t, CaptureSchemaError> NativeLocalOutboxV1::pendingCount() const {
    auto reading = connection_->savepoint();
    if (!reading) {
        return outboxReadFailure(std::move(reading.error()));
    }
    auto state = verify();
    // Nothing was written; the savepoint only holds one read snapshot for the checks.
    if (auto ended = reading->rollback(); !ended && state) {
        return outboxReadFailure(std::move(ended.error()));
    }
    if (!state) {
        return std::unexpected(std::move(state.error()));
    }
    return *outboxInteger(*state, QStringLiteral("last_sequence")) -
           *outboxInteger(*state, QStringLiteral("published_sequence"));
}

}  // namespace corvel::data
