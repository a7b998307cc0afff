#include "corvel_data/schema/portfolio_schema_snapshot.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/sqlite/connection.h"

#include <QRegularExpression>

namespace corvel::data {

namespace {

std::unexpected<PersistenceError> snapshotFailed(sqlite::SqliteError error) {
    return std::unexpected(PersistenceError(std::move(error)));
}

std::unexpected<PersistenceError> internal(const char* detail) {
    return std::unexpected(PersistenceError(InternalPersistenceError(QString::fromLatin1(detail))));
}

// The whitespace of the normalisation is that of ECMAScript's \s, which reaches beyond ASCII;
// PCRE's \s does not, so the class is spelled out.
constexpr char16_t spaceClass[] =
    u"[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    u"\\x{205F}\\x{3000}\\x{FEFF}]";

// Keywords match without regard to ASCII case only: PCRE's caseless mode in UTF mode would also
// fold a few non-ASCII letters (the Kelvin sign, the long s) onto ASCII ones.
QString caseless(QStringView word) {
    QString pattern;
    for (const QChar letter : word) {
        pattern += u'[' + letter.toUpper() + letter.toLower() + u']';
    }
    return pattern;
}

QRegularExpression compiled(const QString& pattern) {
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

struct Normalisation {
    QRegularExpression ifNotExists;
    QRegularExpression quotes;
    QRegularExpression tablePrimaryKey;
    QRegularExpression columnPrimaryKey;
    QRegularExpression typeNull;
    QRegularExpression spaces;
    QRegularExpression punctuation;

    Normalisation() {
        const QString space = QString::fromUtf16(spaceClass);
        ifNotExists =
            compiled(QStringLiteral("\\b") + caseless(u"if") + space + u'+' + caseless(u"not") +
                     space + u'+' + caseless(u"exists") + QStringLiteral("\\b"));
        quotes = compiled(QStringLiteral("[\"`]"));
        tablePrimaryKey = compiled(QStringLiteral("\\b") + caseless(u"primary") + space + u'+' +
                                   caseless(u"key") + space + QStringLiteral("*\\([^)]*\\)"));
        columnPrimaryKey = compiled(QStringLiteral("\\b") + caseless(u"primary") + space + u'+' +
                                    caseless(u"key") + QStringLiteral("\\b"));
        typeNull =
            compiled(QStringLiteral("\\b(") + caseless(u"text") + u'|' + caseless(u"integer") +
                     u'|' + caseless(u"real") + u'|' + caseless(u"blob") + u')' + space + u'+' +
                     caseless(u"null") + QStringLiteral("\\b"));
        spaces = compiled(space + u'+');
        punctuation = compiled(space + QStringLiteral("*([(),])") + space + u'*');
    }
};

const Normalisation& normalisation() {
    static const Normalisation instance;
    return instance;
}

bool isTrimmedSpace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isTrimmedSpace(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

base::JsonValue objectJson(const SchemaObjectEntry& object) {
    return base::JsonObject{
        {QStringLiteral("type"), object.type},
        {QStringLiteral("name"), object.name},
        {QStringLiteral("table"), object.table},
        {QStringLiteral("sql"), object.sql ? base::JsonValue(*object.sql) : base::JsonValue()},
    };
}

base::JsonValue columnJson(const SchemaColumnEntry& column) {
    return base::JsonObject{
        {QStringLiteral("position"), base::JsonValue(column.position)},
        {QStringLiteral("name"), column.name},
        {QStringLiteral("type"), column.type},
        {QStringLiteral("not_null"), column.notNull},
        {QStringLiteral("primary_key_position"), base::JsonValue(column.primaryKeyPosition)},
    };
}

base::JsonArray objectsJson(const QList<SchemaObjectEntry>& objects) {
    base::JsonArray list;
    for (const SchemaObjectEntry& object : objects) {
        list.append(objectJson(object));
    }
    return list;
}

base::JsonObject columnsJson(const QList<SchemaTableColumns>& tables) {
    base::JsonObject map;
    for (const auto& [table, columns] : tables) {
        base::JsonArray list;
        for (const SchemaColumnEntry& column : columns) {
            list.append(columnJson(column));
        }
        map.insert(table, list);
    }
    return map;
}

base::JsonObject indexColumnsJson(const QList<SchemaIndexColumns>& indexes) {
    base::JsonObject map;
    for (const auto& [index, columns] : indexes) {
        base::JsonArray list;
        for (const QString& column : columns) {
            list.append(column);
        }
        map.insert(index, list);
    }
    return map;
}

std::expected<std::pair<std::int64_t, QString>, PersistenceError> readMetadata(
    sqlite::Connection& connection) {
    auto statement =
        connection.prepare("SELECT schema_version, migration_checksum FROM schema_metadata");
    if (!statement) {
        return snapshotFailed(std::move(statement.error()));
    }
    int rows = 0;
    bool typed = false;
    std::int64_t version = 0;
    QString checksum;
    auto read = statement->forEach([&](const sqlite::Statement& row) {
        ++rows;
        typed = row.columnType(0) == sqlite::ColumnType::Integer &&
                row.columnType(1) == sqlite::ColumnType::Text;
        version = row.columnInt64(0);
        checksum = row.columnText(1);
    });
    if (!read) {
        return snapshotFailed(std::move(read.error()));
    }
    if (rows != 1) {
        return internal("schema_metadata must hold exactly one row");
    }
    if (!typed) {
        return internal("schema_metadata row has unexpected types");
    }
    return std::pair{version, checksum};
}

}  // namespace

std::optional<QString> normalizeSchemaSql(const std::optional<QString>& sql) {
    if (!sql) {
        return std::nullopt;
    }
    const Normalisation& rules = normalisation();
    QString text = *sql;
    text.remove(rules.ifNotExists);
    text.remove(rules.quotes);
    text.remove(rules.tablePrimaryKey);
    text.remove(rules.columnPrimaryKey);
    text.replace(rules.typeNull, QStringLiteral("\\1"));
    text.replace(rules.spaces, QStringLiteral(" "));
    text.replace(rules.punctuation, QStringLiteral("\\1"));
    text.replace(QStringLiteral(",,"), QStringLiteral(","));
    return trimmed(text).toLower();
}

PortfolioSchemaSnapshot::PortfolioSchemaSnapshot(std::int64_t schemaVersion,
                                                 QString migrationChecksum,
                                                 QList<SchemaObjectEntry> objects,
                                                 QList<SchemaTableColumns> columns,
                                                 QList<SchemaIndexColumns> indexColumns)
    : schemaVersion_(schemaVersion),
      migrationChecksum_(std::move(migrationChecksum)),
      objects_(std::move(objects)),
      columns_(std::move(columns)),
      indexColumns_(std::move(indexColumns)) {
    fingerprint_ = base::Sha256::hexDigest(base::writeCompactJson(fingerprintInput()));
}

qsizetype PortfolioSchemaSnapshot::countOf(const QString& type) const {
    qsizetype count = 0;
    for (const SchemaObjectEntry& object : objects_) {
        count += object.type == type ? 1 : 0;
    }
    return count;
}

const QList<SchemaColumnEntry>* PortfolioSchemaSnapshot::columnsOf(const QString& table) const {
    for (const auto& entry : columns_) {
        if (entry.first == table) {
            return &entry.second;
        }
    }
    return nullptr;
}

base::JsonObject PortfolioSchemaSnapshot::fingerprintInput() const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), base::JsonValue(schemaVersion_)},
        {QStringLiteral("migration_checksum"), migrationChecksum_},
        {QStringLiteral("objects"), objectsJson(objects_)},
        {QStringLiteral("columns"), columnsJson(columns_)},
        {QStringLiteral("index_columns"), indexColumnsJson(indexColumns_)},
    };
}

base::JsonObject PortfolioSchemaSnapshot::toJson() const {
    return base::JsonObject{
        {QStringLiteral("schema_version"), base::JsonValue(schemaVersion_)},
        {QStringLiteral("migration_checksum"), migrationChecksum_},
        {QStringLiteral("fingerprint_sha256"), fingerprint_},
        {QStringLiteral("object_count"), base::JsonValue(objects_.size())},
        {QStringLiteral("table_count"), base::JsonValue(countOf(QStringLiteral("table")))},
        {QStringLiteral("index_count"), base::JsonValue(countOf(QStringLiteral("index")))},
        {QStringLiteral("trigger_count"), base::JsonValue(countOf(QStringLiteral("trigger")))},
        {QStringLiteral("objects"), objectsJson(objects_)},
        {QStringLiteral("columns"), columnsJson(columns_)},
        {QStringLiteral("index_columns"), indexColumnsJson(indexColumns_)},
    };
}

std::expected<PortfolioSchemaSnapshot, PersistenceError> capturePortfolioSchemaSnapshot(
    sqlite::Connection& connection) {
    auto metadata = readMetadata(connection);
    if (!metadata) {
        return std::unexpected(std::move(metadata.error()));
    }

    auto catalog = connection.prepare(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND "
        "type IN ('table', 'index', 'trigger') ORDER BY type, name");
    if (!catalog) {
        return snapshotFailed(std::move(catalog.error()));
    }
    QList<SchemaObjectEntry> objects;
    auto read = catalog->forEach([&objects](const sqlite::Statement& row) {
        std::optional<QString> sql;
        if (!row.isNull(3)) {
            sql = row.columnText(3);
        }
        objects.append(
            {row.columnText(0), row.columnText(1), row.columnText(2), normalizeSchemaSql(sql)});
    });
    if (!read) {
        return snapshotFailed(std::move(read.error()));
    }

    // The names travel as bound values, never spliced into the pragma text, so a name from a
    // file made elsewhere cannot change the statement; the rows are those of the quoted pragma.
    QList<SchemaTableColumns> columns;
    QList<SchemaIndexColumns> indexColumns;
    for (const SchemaObjectEntry& object : objects) {
        if (object.type == u"table") {
            auto statement = connection.query(
                "SELECT cid, name, type, \"notnull\", pk FROM pragma_table_info(?, 'main') ORDER "
                "BY cid",
                object.name);
            if (!statement) {
                return snapshotFailed(std::move(statement.error()));
            }
            QList<SchemaColumnEntry> entries;
            auto rows = statement->forEach([&entries](const sqlite::Statement& row) {
                entries.append({row.columnInt64(0), row.columnText(1), row.columnText(2).toUpper(),
                                row.columnInt64(3) == 1, row.columnInt64(4)});
            });
            if (!rows) {
                return snapshotFailed(std::move(rows.error()));
            }
            columns.append({object.name, entries});
        }
    }
    for (const SchemaObjectEntry& object : objects) {
        if (object.type == u"index") {
            auto statement = connection.query(
                "SELECT seqno, name FROM pragma_index_info(?, 'main') ORDER BY seqno", object.name);
            if (!statement) {
                return snapshotFailed(std::move(statement.error()));
            }
            QStringList names;
            auto rows = statement->forEach([&names](const sqlite::Statement& row) {
                names << (row.isNull(1) ? QStringLiteral("<expression:%1>").arg(row.columnInt64(0))
                                        : row.columnText(1));
            });
            if (!rows) {
                return snapshotFailed(std::move(rows.error()));
            }
            indexColumns.append({object.name, names});
        }
    }
    return PortfolioSchemaSnapshot(metadata->first, metadata->second, std::move(objects),
                                   std::move(columns), std::move(indexColumns));
}

}  // namespace corvel::data
