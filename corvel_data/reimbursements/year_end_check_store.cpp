#include "corvel_data/reimbursements/year_end_check_store.h"

#include "corvel_data/database/portfolio_database.h"

#include <QSet>

namespace corvel::data {
namespace {

using base::JsonObject;
using base::JsonValue;

ReimbursementStoreError yearEndDatabaseFailure(sqlite::SqliteError error) {
    return ReimbursementStoreError::persistence(std::move(error));
}

ReimbursementStoreError yearEndHistoryBroken() {
    return {ReimbursementStoreError::Kind::state,
            QStringLiteral("year_end_history_must_be_preserved"), std::nullopt};
}

JsonObject yearEndKeyOf(const JsonObject& check) {
    const JsonValue key = check.value(QStringLiteral("key"));
    return key.toObject() ? *key.toObject() : JsonObject{};
}

QString yearEndTextOf(const JsonObject& object, const char* name) {
    const JsonValue value = object.value(QString::fromLatin1(name));
    return value.toString() ? *value.toString() : QString();
}

// portfolio / property / year / currency.
QString yearEndKeyText(const JsonObject& check) {
    const JsonObject key = yearEndKeyOf(check);
    return QStringList{yearEndTextOf(key, "portfolio"), yearEndTextOf(key, "property"),
                       QString::number(key.value(QStringLiteral("year")).toInteger().value_or(0)),
                       yearEndTextOf(key, "currency")}
        .join(u'/');
}

base::JsonArray yearEndItems(const JsonObject& check, const char* name) {
    const JsonValue value = check.value(QString::fromLatin1(name));
    return value.toArray() ? *value.toArray() : base::JsonArray{};
}

template <class... Args>
ReimbursementResult<QList<JsonObject>> yearEndChecksWhere(sqlite::Connection& connection,
                                                          const YearEndCheckReader& reader,
                                                          QByteArrayView sql,
                                                          const Args&... values) {
    auto statement = connection.query(sql, values...);
    if (!statement) {
        return std::unexpected(yearEndDatabaseFailure(std::move(statement.error())));
    }
    QList<JsonObject> checks;
    std::optional<ReimbursementStoreError> failed;
    auto done = statement->forEach([&](const sqlite::Statement& row) {
        const auto parsed = base::readJson(row.columnUtf8(0));
        std::expected<JsonObject, QString> check =
            std::unexpected(QStringLiteral("Invalid year-end reimbursement check"));
        if (parsed && parsed->isObject()) {
            check = reader.read(*parsed->toObject());
        }
        if (!check) {
            failed = ReimbursementStoreError{ReimbursementStoreError::Kind::decode, check.error(),
                                             std::nullopt};
            return false;
        }
        checks.append(std::move(*check));
        return true;
    });
    if (!done) {
        return std::unexpected(yearEndDatabaseFailure(std::move(done.error())));
    }
    if (failed) {
        return std::unexpected(std::move(*failed));
    }
    return checks;
}

}  // namespace

ReimbursementResult<QList<JsonObject>> YearEndCheckStore::latest(const QString& portfolioId) const {
    return yearEndChecksWhere(
        database_->connection(), *reader_,
        "SELECT c.payload_json FROM reimbursement_year_end_checks c WHERE c.portfolio_id = ? AND "
        "c.version = (SELECT max(o.version) FROM reimbursement_year_end_checks o WHERE "
        "o.portfolio_id = c.portfolio_id AND o.property_id = c.property_id AND o.year = c.year "
        "AND o.currency = c.currency)",
        portfolioId);
}

ReimbursementResult<std::optional<JsonObject>> YearEndCheckStore::operation(
    const QString& portfolioId, const QString& operationId) const {
    auto found = yearEndChecksWhere(database_->connection(), *reader_,
                                    "SELECT payload_json FROM reimbursement_year_end_checks "
                                    "WHERE portfolio_id = ? AND operation_id = ?",
                                    portfolioId, operationId);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    return found->isEmpty() ? std::nullopt : std::optional<JsonObject>(found->first());
}

ReimbursementResult<void> YearEndCheckStore::transaction(
    const std::function<ReimbursementResult<void>()>& action) {
    return runReimbursementUnit(*database_, action, [this] {
        if (notifier_) {
            notifier_(QStringLiteral("reimbursement_year_end_checks"));
        }
    });
}

ReimbursementResult<void> YearEndCheckStore::append(const JsonObject& candidate) {
    auto decoded = reader_->read(candidate);
    if (!decoded) {
        return std::unexpected(ReimbursementStoreError{ReimbursementStoreError::Kind::decode,
                                                       decoded.error(), std::nullopt});
    }
    const JsonObject& check = *decoded;
    const JsonObject key = yearEndKeyOf(check);
    auto stored = latest(yearEndTextOf(key, "portfolio"));
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    std::optional<JsonObject> previous;
    for (const JsonObject& candidatePrevious : *stored) {
        if (yearEndKeyText(candidatePrevious) == yearEndKeyText(check)) {
            previous = candidatePrevious;
        }
    }
    const std::int64_t version = check.value(QStringLiteral("version")).toInteger().value_or(0);
    const std::int64_t expected =
        previous ? previous->value(QStringLiteral("version")).toInteger().value_or(0) + 1 : 1;
    if (version != expected) {
        return std::unexpected(yearEndHistoryBroken());
    }
    if (previous) {
        QSet<QString> covered;
        for (const JsonValue& item : yearEndItems(check, "covered_keys")) {
            if (const QString* text = item.toString()) {
                covered.insert(*text);
            }
        }
        for (const JsonValue& item : yearEndItems(*previous, "covered_keys")) {
            if (item.toString() == nullptr || !covered.contains(*item.toString())) {
                return std::unexpected(yearEndHistoryBroken());
            }
        }
        const base::JsonArray before = yearEndItems(*previous, "transfers");
        const base::JsonArray after = yearEndItems(check, "transfers");
        if (after.size() < before.size()) {
            return std::unexpected(yearEndHistoryBroken());
        }
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (base::writeCompactJson(before[i]) != base::writeCompactJson(after[i])) {
                return std::unexpected(yearEndHistoryBroken());
            }
        }
    }
    auto done = database_->connection().run(
        "INSERT INTO reimbursement_year_end_checks (portfolio_id, property_id, year, currency, "
        "version, operation_id, payload_json) VALUES (?, ?, ?, ?, ?, ?, ?)",
        yearEndTextOf(key, "portfolio"), yearEndTextOf(key, "property"),
        key.value(QStringLiteral("year")).toInteger().value_or(0), yearEndTextOf(key, "currency"),
        version, yearEndTextOf(check, "operation_id"),
        QString::fromUtf8(base::writeCompactJson(check)));
    if (!done) {
        return std::unexpected(yearEndDatabaseFailure(std::move(done.error())));
    }
    return {};
}

}  // namespace corvel::data
