#include "corvel_data/sqlite/statement.h"

#include "corvel_data/sqlite/connection_state.h"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace corvel::data::sqlite {

namespace {

// A valid pointer for zero-length values: SQLite binds NULL for a null pointer.
constexpr char emptyBytes[] = "";

}  // namespace

Statement::Statement(std::shared_ptr<detail::ConnectionState> state, sqlite3_stmt* statement,
                     QByteArray cacheKey)
    : state_(std::move(state)), statement_(statement), cacheKey_(std::move(cacheKey)) {}

Statement::Statement(Statement&& other) noexcept
    : state_(std::move(other.state_)),
      statement_(std::exchange(other.statement_, nullptr)),
      cacheKey_(std::move(other.cacheKey_)),
      hasRow_(std::exchange(other.hasRow_, false)),
      bindErrors_(std::move(other.bindErrors_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        statement_ = std::exchange(other.statement_, nullptr);
        cacheKey_ = std::move(other.cacheKey_);
        hasRow_ = std::exchange(other.hasRow_, false);
        bindErrors_ = std::move(other.bindErrors_);
    }
    return *this;
}

Statement::~Statement() {
    release();
}

void Statement::release() noexcept {
    if (statement_ == nullptr) {
        return;
    }
    if (!cacheKey_.isEmpty() && state_->isOpen()) {
        state_->giveBack(cacheKey_, statement_);
    } else {
        sqlite3_finalize(statement_);
    }
    statement_ = nullptr;
    hasRow_ = false;
    // Finishing a half-read write statement (RETURNING) in autocommit mode commits it.
    state_->settle();
}

void Statement::requireStatement() const {
    if (statement_ == nullptr) {
        throw std::logic_error("use of a moved-from sqlite::Statement");
    }
}

void Statement::requireColumn(int column) const {
    requireStatement();
    if (!hasRow_) {
        throw std::logic_error("sqlite::Statement: column read without a current row");
    }
    if (column < 0 || column >= sqlite3_column_count(statement_)) {
        throw std::out_of_range("sqlite::Statement: column index out of range");
    }
}

std::expected<StepResult, SqliteError> Statement::step() {
    requireStatement();
    const QString operation = QStringLiteral("step");
    if (!state_->isOpen()) {
        return std::unexpected(detail::ConnectionState::closedError(operation));
    }
    if (!bindErrors_.empty()) {
        return std::unexpected(bindErrors_.front().second);
    }
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        hasRow_ = true;
        return StepResult::Row;
    }
    hasRow_ = false;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(statement_);
        state_->settle();
        return StepResult::Done;
    }
    SqliteError error = state_->lastError(rc, operation, sql());
    sqlite3_reset(statement_);
    state_->settle();
    return std::unexpected(std::move(error));
}

std::expected<void, SqliteError> Statement::run() {
    for (;;) {
        auto stepped = step();
        if (!stepped) {
            return std::unexpected(std::move(stepped.error()));
        }
        if (*stepped == StepResult::Done) {
            return {};
        }
    }
}

void Statement::reset() {
    requireStatement();
    hasRow_ = false;
    sqlite3_reset(statement_);
    state_->settle();
}

Statement& Statement::record(int index, int rc) {
    std::erase_if(bindErrors_, [index](const auto& entry) { return entry.first == index; });
    if (rc != SQLITE_OK) {
        bindErrors_.emplace_back(index, state_->lastError(rc, QStringLiteral("bind"), sql()));
    }
    return *this;
}

Statement& Statement::refuse(int index, int code, const QString& message) {
    std::erase_if(bindErrors_, [index](const auto& entry) { return entry.first == index; });
    bindErrors_.emplace_back(index, SqliteError(code, message, QStringLiteral("bind"), sql()));
    return *this;
}

Statement& Statement::bindNull(int index) {
    requireStatement();
    return record(index, sqlite3_bind_null(statement_, index));
}

Statement& Statement::bindInt64(int index, std::int64_t value) {
    requireStatement();
    return record(index, sqlite3_bind_int64(statement_, index, value));
}

Statement& Statement::bindUnsigned(int index, std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        requireStatement();
        return refuse(
            index, SQLITE_RANGE,
            QStringLiteral("integer %1 does not fit in a signed 64-bit value").arg(value));
    }
    return bindInt64(index, static_cast<std::int64_t>(value));
}

Statement& Statement::bind(int index, double value) {
    requireStatement();
    if (std::isnan(value)) {
        // SQLite would store NULL in its place.
        return refuse(index, SQLITE_MISMATCH, QStringLiteral("NaN cannot be stored"));
    }
    return record(index, sqlite3_bind_double(statement_, index, value));
}

Statement& Statement::bind(int index, QStringView text) {
    requireStatement();
    if (!text.isValidUtf16()) {
        // SQLite's conversion would mangle the unpaired surrogate and its neighbour.
        return refuse(index, SQLITE_MISMATCH,
                      QStringLiteral("text contains an unpaired UTF-16 surrogate"));
    }
    const QByteArray utf8 = text.toUtf8();
    return record(index, sqlite3_bind_text64(statement_, index,
                                             utf8.isEmpty() ? emptyBytes : utf8.constData(),
                                             static_cast<sqlite3_uint64>(utf8.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind(int index, Utf8Text text) {
    requireStatement();
    if (!text.bytes.isValidUtf8()) {
        return refuse(index, SQLITE_MISMATCH, QStringLiteral("text is not valid UTF-8"));
    }
    return record(index, sqlite3_bind_text64(statement_, index,
                                             text.bytes.isEmpty() ? emptyBytes : text.bytes.data(),
                                             static_cast<sqlite3_uint64>(text.bytes.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind(int index, const char* utf8) {
    if (utf8 == nullptr) {
        return bindNull(index);
    }
    return bind(index, Utf8Text{QByteArrayView(utf8)});
}

Statement& Statement::bind(int index, const QByteArray& blob) {
    requireStatement();
    return record(index, sqlite3_bind_blob64(
                             statement_, index, blob.isEmpty() ? emptyBytes : blob.constData(),
                             static_cast<sqlite3_uint64>(blob.size()), SQLITE_TRANSIENT));
}

Statement& Statement::clearBindings() {
    requireStatement();
    sqlite3_clear_bindings(statement_);
    bindErrors_.clear();
    return *this;
}

int Statement::parameterCount() const {
    requireStatement();
    return sqlite3_bind_parameter_count(statement_);
}

int Statement::parameterIndex(QByteArrayView name) const {
    requireStatement();
    std::string text(name.data(), static_cast<std::size_t>(name.size()));
    int index = sqlite3_bind_parameter_index(statement_, text.c_str());
    if (index == 0 && !text.empty() && text.front() != ':' && text.front() != '@' &&
        text.front() != '$' && text.front() != '?') {
        index = sqlite3_bind_parameter_index(statement_, (":" + text).c_str());
    }
    return index;
}

int Statement::resolve(QByteArrayView name) {
    const int index = parameterIndex(name);
    if (index == 0) {
        refuse(
            0, SQLITE_RANGE,
            QStringLiteral("the statement has no parameter named %1").arg(QString::fromUtf8(name)));
    }
    return index;
}

void Statement::refuseCount(std::size_t given) {
    refuse(0, SQLITE_RANGE,
           QStringLiteral("the statement takes %1 parameters, %2 values were given")
               .arg(parameterCount())
               .arg(given));
}

int Statement::columnCount() const {
    requireStatement();
    return sqlite3_column_count(statement_);
}

QString Statement::columnName(int column) const {
    requireStatement();
    if (column < 0 || column >= sqlite3_column_count(statement_)) {
        throw std::out_of_range("sqlite::Statement: column index out of range");
    }
    return QString::fromUtf8(sqlite3_column_name(statement_, column));
}

ColumnType Statement::columnType(int column) const {
    requireColumn(column);
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return ColumnType::Integer;
        case SQLITE_FLOAT:
            return ColumnType::Real;
        case SQLITE_TEXT:
            return ColumnType::Text;
        case SQLITE_BLOB:
            return ColumnType::Blob;
        default:
            return ColumnType::Null;
    }
}

bool Statement::isNull(int column) const {
    requireColumn(column);
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::columnInt64(int column) const {
    requireColumn(column);
    return sqlite3_column_int64(statement_, column);
}

double Statement::columnDouble(int column) const {
    requireColumn(column);
    return sqlite3_column_double(statement_, column);
}

QString Statement::columnText(int column) const {
    requireColumn(column);
    // Pointer first, then the size, as SQLite asks.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) {
        return {};
    }
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
}

QByteArray Statement::columnUtf8(int column) const {
    requireColumn(column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) {
        return {};
    }
    return QByteArray(text, sqlite3_column_bytes(statement_, column));
}

QByteArray Statement::columnBlob(int column) const {
    requireColumn(column);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    if (data == nullptr) {
        return {};
    }
    return QByteArray(data, sqlite3_column_bytes(statement_, column));
}

QString Statement::sql() const {
    requireStatement();
    return QString::fromUtf8(sqlite3_sql(statement_));
}

}  // namespace corvel::data::sqlite
