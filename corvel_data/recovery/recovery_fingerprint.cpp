#include "corvel_data/recovery/recovery_fingerprint.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_base/json/json.h"
#include "corvel_data/recovery/recovery_disk.h"
#include "corvel_data/recovery/recovery_files.h"
#include "corvel_data/sqlite/connection.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace corvel::data {

namespace {

// Lines are collected here and handed to the hash in large blocks.
constexpr std::size_t kLogicalHashFlushBytes = 1 << 20;

// True when any byte of the word is below 0x20, '"' or '\\' (bit tricks on eight bytes at once).
constexpr bool logicalHashNeedsEscape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
    return (below | hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\'))) != 0;
}

class LogicalHashSink {
public:
    void flushIfFull() {
        if (buffer_.size() >= kLogicalHashFlushBytes) {
            flush();
        }
    }
    void flush() {
        sha_.update(QByteArrayView(buffer_.data(), static_cast<qsizetype>(buffer_.size())));
        buffer_.clear();
    }
    QString finish() {
        flush();
        return base::toLowerHex(sha_.finish());
    }

    void put(char c) { buffer_.push_back(c); }
    void put(std::string_view text) { buffer_.append(text); }

    // The inside and quotes of a JSON string of UTF-8 bytes: only '"', '\' and the bytes
    // below 0x20 are escaped; everything else is copied as it is.
    void string(const unsigned char* bytes, std::size_t length) {
        static constexpr char kHex[] = "0123456789abcdef";
        buffer_.push_back('"');
        std::size_t runStart = 0;
        std::size_t i = 0;
        while (i < length) {
            // Eight bytes at a time while none of them needs an escape.
            if (i + 8 <= length) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, sizeof word);
                if (!logicalHashNeedsEscape(word)) {
                    i += 8;
                    continue;
                }
            }
            const unsigned char c = bytes[i++];
            if (c >= 0x20 && c != '"' && c != '\\') {
                continue;
            }
            buffer_.append(reinterpret_cast<const char*>(bytes) + runStart, i - 1 - runStart);
            runStart = i;
            buffer_.push_back('\\');
            switch (c) {
                case '"':
                    buffer_.push_back('"');
                    break;
                case '\\':
                    buffer_.push_back('\\');
                    break;
                case '\b':
                    buffer_.push_back('b');
                    break;
                case '\t':
                    buffer_.push_back('t');
                    break;
                case '\n':
                    buffer_.push_back('n');
                    break;
                case '\f':
                    buffer_.push_back('f');
                    break;
                case '\r':
                    buffer_.push_back('r');
                    break;
                default:
                    buffer_.append("u00");
                    buffer_.push_back(kHex[c >> 4]);
                    buffer_.push_back(kHex[c & 0xf]);
            }
        }
        buffer_.append(reinterpret_cast<const char*>(bytes) + runStart, length - runStart);
        buffer_.push_back('"');
    }

    void string(std::string_view text) {
        string(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }

    void integer(sqlite3_int64 value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        buffer_.append(digits, static_cast<std::size_t>(end - digits));
    }

    // Reals as Python's repr writes them (the compact writer of corvel_base does the same);
    // the infinities, which SQLite can hold, as Python's json module writes them.
    void real(double value) {
        if (std::isinf(value)) {
            buffer_.append(value < 0 ? "-Infinity" : "Infinity");
            return;
        }
        if (std::isnan(value)) {
            buffer_.append("NaN");
            return;
        }
        const QByteArray text = base::writeCompactJson(base::JsonValue(value));
        buffer_.append(text.constData(), static_cast<std::size_t>(text.size()));
    }

    // {"sqlite_blob":"<standard base64, padded>"}
    void blob(const unsigned char* bytes, std::size_t length) {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        buffer_.append(R"({"sqlite_blob":")");
        const std::size_t start = buffer_.size();
        buffer_.resize(start + (length + 2) / 3 * 4);
        char* out = buffer_.data() + start;
        std::size_t i = 0;
        for (; i + 3 <= length; i += 3) {
            const unsigned v =
                (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | unsigned(bytes[i + 2]);
            *out++ = kAlphabet[(v >> 18) & 63];
            *out++ = kAlphabet[(v >> 12) & 63];
            *out++ = kAlphabet[(v >> 6) & 63];
            *out++ = kAlphabet[v & 63];
        }
        if (i < length) {
            unsigned v = unsigned(bytes[i]) << 16;
            if (i + 1 < length) {
                v |= unsigned(bytes[i + 1]) << 8;
            }
            *out++ = kAlphabet[(v >> 18) & 63];
            *out++ = kAlphabet[(v >> 12) & 63];
            *out++ = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
            *out++ = '=';
        }
        buffer_.append("\"}");
    }

    void value(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                integer(sqlite3_column_int64(statement, column));
                break;
            case SQLITE_FLOAT:
                real(sqlite3_column_double(statement, column));
                break;
            case SQLITE_TEXT: {
                const unsigned char* text = sqlite3_column_text(statement, column);
                string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
                break;
            }
            case SQLITE_BLOB: {
                const auto* bytes =
                    static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                blob(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
                break;
            }
            default:
                buffer_.append("null");
        }
    }

private:
    base::Sha256 sha_;
    std::string buffer_;
};

class LogicalHashStatement {
public:
    LogicalHashStatement() = default;
    LogicalHashStatement(const LogicalHashStatement&) = delete;
    LogicalHashStatement& operator=(const LogicalHashStatement&) = delete;
    ~LogicalHashStatement() { sqlite3_finalize(statement_); }
    sqlite3_stmt* get() const { return statement_; }
    sqlite3_stmt** out() { return &statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

RecoveryFileFailure logicalHashDatabaseError(sqlite3* handle) {
    const char* file = sqlite3_db_filename(handle, "main");
    return RecoveryFileFailure::database(QString::fromUtf8(file != nullptr ? file : ""),
                                         sqlite3_extended_errcode(handle),
                                         QString::fromUtf8(sqlite3_errmsg(handle)));
}

// Runs one statement; rowFn(statement) for each row.
template <class RowFn>
RecoveryResult<void> logicalHashEach(sqlite3* handle, const QByteArray& sql, RowFn&& rowFn) {
    LogicalHashStatement statement;
    if (sqlite3_prepare_v2(handle, sql.constData(), static_cast<int>(sql.size()), statement.out(),
                           nullptr) != SQLITE_OK) {
        return std::unexpected(logicalHashDatabaseError(handle));
    }
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) {
            return {};
        }
        if (rc != SQLITE_ROW) {
            return std::unexpected(logicalHashDatabaseError(handle));
        }
        if (auto handled = rowFn(statement.get()); !handled) {
            return handled;
        }
    }
}

// One row as a JSON object keyed by the result's column names, in column order.
void logicalHashRowObject(LogicalHashSink& sink, sqlite3_stmt* statement) {
    sink.put('{');
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        if (column > 0) {
            sink.put(',');
        }
        sink.string(sqlite3_column_name(statement, column));
        sink.put(':');
        sink.value(statement, column);
    }
    sink.put('}');
}

// A query's rows as one line: the JSON list of the row objects.
RecoveryResult<void> logicalHashObjectsLine(LogicalHashSink& sink, sqlite3* handle,
                                            const QByteArray& sql) {
    sink.put('[');
    bool first = true;
    auto listed =
        logicalHashEach(handle, sql, [&](sqlite3_stmt* statement) -> RecoveryResult<void> {
            if (!first) {
                sink.put(',');
            }
            first = false;
            logicalHashRowObject(sink, statement);
            return {};
        });
    if (!listed) {
        return listed;
    }
    sink.put("]\n");
    return {};
}

QByteArray logicalHashQuoted(const QByteArray& name) {
    QByteArray quoted;
    quoted.reserve(name.size() + 2);
    quoted.append('"');
    for (const char c : name) {
        if (c == '"') {
            quoted.append('"');
        }
        quoted.append(c);
    }
    quoted.append('"');
    return quoted;
}

}  // namespace

QString RecoveryFingerprint::digest() const {
    return base::Sha256::hexDigest((databaseHash + QLatin1Char(':') + documentsHash).toUtf8());
}

QString recoveryQuoteIdentifier(QStringView name) {
    return QString::fromUtf8(logicalHashQuoted(name.toUtf8()));
}

RecoveryResult<QString> recoveryLogicalHash(sqlite::Connection& connection) {
    sqlite3* handle = connection.nativeHandle();
    if (handle == nullptr) {
        return std::unexpected(RecoveryFileFailure::database(
            {}, SQLITE_MISUSE, QStringLiteral("connection is closed")));
    }
    LogicalHashSink sink;

    if (auto line = logicalHashObjectsLine(sink, handle, "PRAGMA user_version"); !line) {
        return std::unexpected(line.error());
    }

    // The escape keeps the filter to SQLite's own reserved "sqlite_" names: a bare "_" would
    // match any character and leave out the rows of a table called, say, "sqlite1".
    static const QByteArray kSchemaSql = QByteArrayLiteral(
        "SELECT type,name,tbl_name,sql FROM sqlite_master "
        "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type,name");
    QList<QByteArray> tables;
    sink.put('[');
    bool first = true;
    auto schema =
        logicalHashEach(handle, kSchemaSql, [&](sqlite3_stmt* statement) -> RecoveryResult<void> {
            if (!first) {
                sink.put(',');
            }
            first = false;
            logicalHashRowObject(sink, statement);
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (type != nullptr && std::string_view(type) == "table") {
                tables.append(
                    QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                               sqlite3_column_bytes(statement, 1)));
            }
            return {};
        });
    if (!schema) {
        return std::unexpected(schema.error());
    }
    sink.put("]\n");

    for (const QByteArray& table : tables) {
        const QByteArray quotedTable = logicalHashQuoted(table);
        QByteArray columnList;
        int columnCount = 0;
        auto columns = logicalHashEach(
            handle, "PRAGMA table_info(" + quotedTable + ")",
            [&](sqlite3_stmt* statement) -> RecoveryResult<void> {
                const int nameColumn = 1;  // cid, name, type, notnull, dflt_value, pk
                if (columnCount > 0) {
                    columnList.append(',');
                }
                columnList.append(logicalHashQuoted(QByteArray(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, nameColumn)),
                    sqlite3_column_bytes(statement, nameColumn))));
                ++columnCount;
                return {};
            });
        if (!columns) {
            return std::unexpected(columns.error());
        }
        if (columnCount == 0) {
            return std::unexpected(RecoveryFileFailure::check(QStringLiteral("recovery_schema"),
                                                              QString::fromUtf8(table)));
        }
        sink.string(std::string_view(table.constData(), static_cast<std::size_t>(table.size())));
        sink.put('\n');
        // The listed columns in their table order: the same values, in the same order, as the
        // row maps of "SELECT *" read by column name.
        const QByteArray rowsSql =
            "SELECT " + columnList + " FROM " + quotedTable + " ORDER BY " + columnList;
        auto rows =
            logicalHashEach(handle, rowsSql, [&](sqlite3_stmt* statement) -> RecoveryResult<void> {
                sink.put('[');
                for (int column = 0; column < columnCount; ++column) {
                    if (column > 0) {
                        sink.put(',');
                    }
                    sink.value(statement, column);
                }
                sink.put("]\n");
                sink.flushIfFull();
                return {};
            });
        if (!rows) {
            return std::unexpected(rows.error());
        }
    }
    return sink.finish();
}

RecoveryResult<RecoveryDocumentHash> recoveryDocumentHash(const QString& directory) {
    auto entries = RecoveryFiles::tree(directory);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    base::JsonArray list;
    RecoveryDocumentHash result;
    const qsizetype prefix = directory.size() + (directory.endsWith(QLatin1Char('/')) ? 0 : 1);
    for (const RecoveryTreeEntry& entry : *entries) {
        if (entry.kind != RecoveryEntityKind::file) {
            continue;
        }
        auto hashed = recovery_disk::hashFile(entry.path);
        if (!hashed) {
            return std::unexpected(hashed.error());
        }
        // Kept exactly: on Linux a backslash is part of a name, and folding it into "/" would
        // give "a\b" and "a/b" the same entry.
        const QString relative = entry.path.mid(prefix);
        result.bytes += hashed->bytes;
        list.append(base::JsonValue(
            base::JsonArray{relative, static_cast<std::int64_t>(hashed->bytes), hashed->hash}));
    }
    result.hash = base::Sha256::hexDigest(base::writeCompactJson(base::JsonValue(std::move(list))));
    return result;
}

}  // namespace corvel::data
