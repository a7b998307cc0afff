#include "corvel_data/reimbursements/sql_reimbursement_repository.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/persistence/repository_write.h"

#include "corvel_base/text/enum_text.h"

#include <QRegularExpression>

namespace corvel::data {
namespace {

using base::JsonObject;
using domain::ReimbursementClaim;
using domain::ReimbursementSourceKey;

template <class T>
ReimbursementResult<T> claimsFailed(sqlite::SqliteError error) {
    return std::unexpected(ReimbursementStoreError::persistence(std::move(error)));
}

ReimbursementResult<ReimbursementClaim> claimsDecode(const QByteArray& text) {
    const auto parsed = base::readJson(text);
    if (!parsed || !parsed->isObject()) {
        return std::unexpected(
            ReimbursementStoreError{ReimbursementStoreError::Kind::decode,
                                    QStringLiteral("Invalid reimbursement claim"), std::nullopt});
    }
    auto claim = ReimbursementClaim::fromJson(*parsed->toObject());
    if (!claim) {
        return std::unexpected(ReimbursementStoreError{ReimbursementStoreError::Kind::decode,
                                                       claim.error().message(), std::nullopt});
    }
    return std::move(*claim);
}

// Every claim a query selects, decoded in row order.
template <class... Args>
ReimbursementResult<QList<ReimbursementClaim>> claimsWhere(sqlite::Connection& connection,
                                                           QByteArrayView sql,
                                                           const Args&... values) {
    auto statement = connection.query(sql, values...);
    if (!statement) {
        return claimsFailed<QList<ReimbursementClaim>>(std::move(statement.error()));
    }
    QList<ReimbursementClaim> claims;
    std::optional<ReimbursementStoreError> failed;
    auto done = statement->forEach([&](const sqlite::Statement& row) {
        auto claim = claimsDecode(row.columnUtf8(0));
        if (!claim) {
            failed = std::move(claim.error());
            return false;
        }
        claims.append(std::move(*claim));
        return true;
    });
    if (!done) {
        return claimsFailed<QList<ReimbursementClaim>>(std::move(done.error()));
    }
    if (failed) {
        return std::unexpected(std::move(*failed));
    }
    return claims;
}

QString claimsJsonText(const JsonObject& object) {
    return QString::fromUtf8(base::writeCompactJson(object));
}

}  // namespace

ReimbursementStoreError ReimbursementStoreError::persistence(PersistenceError error) {
    QString code;
    if (const auto* sqlite = std::get_if<sqlite::SqliteError>(&error)) {
        // A trigger's RAISE(ABORT, 'code') reaches SQLite's message as the bare code.
        static const QRegularExpression bareCode(QStringLiteral("^[a-z][a-z0-9_]*$"));
        if (bareCode.match(sqlite->message()).hasMatch()) {
            code = sqlite->message();
        }
    }
    if (code.isEmpty()) {
        code = QStringLiteral("reimbursement_persistence_failed");
    }
    return {Kind::persistence, code, std::move(error)};
}

ReimbursementResult<void> runReimbursementUnit(
    PortfolioDatabase& database, const std::function<ReimbursementResult<void>()>& action,
    const std::function<void()>& committed) {
    auto write = RepositoryWrite::begin(database.connection());
    if (!write) {
        return claimsFailed<void>(std::move(write.error()));
    }
    const bool nested = write->isNested();
    auto done = action();
    if (!done) {
        return done;
    }
    if (auto kept = write->commit(); !kept) {
        return claimsFailed<void>(std::move(kept.error()));
    }
    if (!nested && committed) {
        committed();
    }
    return {};
}

ReimbursementResult<QList<ReimbursementClaim>> SqlReimbursementRepository::claims(
    const QString& portfolioId) const {
    return claimsWhere(database_->connection(),
                       "SELECT payload_json FROM reimbursement_claims WHERE portfolio_id = ? "
                       "ORDER BY id",
                       portfolioId);
}

ReimbursementResult<std::optional<ReimbursementClaim>> ReimbursementTransaction::claim(
    const ReimbursementSourceKey& key) {
    auto found = claimsWhere(repository_->database_->connection(),
                             "SELECT payload_json FROM reimbursement_claims WHERE portfolio_id = ? "
                             "AND source_kind = ? AND source_id = ? AND property_id = ? AND "
                             "component = ?",
                             key.portfolioId().text(), base::enumText(key.kind()),
                             key.sourceId().text(), key.propertyId().text(), key.component());
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    return found->isEmpty() ? std::nullopt : std::optional<ReimbursementClaim>(found->first());
}

ReimbursementResult<const QHash<QString, domain::ReimbursementSource>*>
ReimbursementTransaction::sourcesOf(const QString& portfolioId) {
    auto cached = sources_.constFind(portfolioId);
    if (cached == sources_.cend()) {
        auto loaded = repository_->sources_(portfolioId);
        if (!loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
        cached = sources_.insert(portfolioId, std::move(*loaded));
    }
    return &cached.value();
}

ReimbursementResult<std::optional<domain::ReimbursementSource>> ReimbursementTransaction::source(
    const ReimbursementSourceKey& key) {
    auto sources = sourcesOf(key.portfolioId().text());
    if (!sources) {
        return std::unexpected(std::move(sources.error()));
    }
    const auto found = (*sources)->constFind(key.value());
    return found == (*sources)->cend() ? std::nullopt
                                       : std::optional<domain::ReimbursementSource>(*found);
}

ReimbursementResult<QList<ReimbursementClaim>> ReimbursementTransaction::relatedClaims(
    const ReimbursementSourceKey& key) {
    return claimsWhere(repository_->database_->connection(),
                       "SELECT payload_json FROM reimbursement_claims WHERE portfolio_id = ? AND "
                       "source_kind = ? AND source_id = ? AND component = ? ORDER BY id",
                       key.portfolioId().text(), base::enumText(key.kind()), key.sourceId().text(),
                       key.component());
}

ReimbursementResult<QList<domain::ReimbursementSource>> ReimbursementTransaction::relatedSources(
    const ReimbursementSourceKey& key) {
    auto sources = sourcesOf(key.portfolioId().text());
    if (!sources) {
        return std::unexpected(std::move(sources.error()));
    }
    QList<domain::ReimbursementSource> related;
    for (const domain::ReimbursementSource& candidate : **sources) {
        const ReimbursementSourceKey& other = candidate.key();
        if (other.sourceId() == key.sourceId() && other.kind() == key.kind() &&
            other.component() == key.component()) {
            related.append(candidate);
        }
    }
    return related;
}

ReimbursementResult<void> ReimbursementTransaction::insert(const ReimbursementClaim& claim) {
    const ReimbursementSourceKey& key = claim.key();
    auto done = repository_->database_->connection().run(
        "INSERT INTO reimbursement_claims (id, portfolio_id, source_kind, source_id, "
        "property_id, component, version, payload_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        claim.id().text(), key.portfolioId().text(), base::enumText(key.kind()),
        key.sourceId().text(), key.propertyId().text(), key.component(), claim.version(),
        claimsJsonText(claim.toJson()));
    if (!done) {
        return claimsFailed<void>(std::move(done.error()));
    }
    return {};
}

ReimbursementResult<void> ReimbursementTransaction::replace(const ReimbursementClaim& claim,
                                                            std::int64_t expectedVersion) {
    const auto conflict = [](const char* code) -> ReimbursementResult<void> {
        return std::unexpected(
            ReimbursementStoreError::of(ReimbursementConflict(QString::fromLatin1(code))));
    };
    auto stored = this->claim(claim.key());
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    if (!stored->has_value() || (*stored)->version() != expectedVersion ||
        claim.version() != expectedVersion + 1 || (*stored)->id() != claim.id()) {
        return conflict("claim_changed");
    }
    const ReimbursementClaim& before = **stored;
    if (claim.payments().size() < before.payments().size()) {
        return conflict("claim_changed");
    }
    if (claim.corrections().size() < before.corrections().size()) {
        return conflict("correction_history_immutable");
    }
    // Compared as JSON text: what is stored is what must stay.
    const JsonObject beforeJson = before.toJson();
    const JsonObject afterJson = claim.toJson();
    const auto itemsOf = [](const JsonObject& object, const char* key) {
        const base::JsonValue value = object.value(QString::fromLatin1(key));
        return value.toArray() ? *value.toArray() : base::JsonArray{};
    };
    const auto sameLeading = [&](const char* key) {
        const base::JsonArray old = itemsOf(beforeJson, key);
        const base::JsonArray now = itemsOf(afterJson, key);
        if (now.size() < old.size()) {
            return false;
        }
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (base::writeCompactJson(old[i]) != base::writeCompactJson(now[i])) {
                return false;
            }
        }
        return true;
    };
    if (!sameLeading("corrections")) {
        return conflict("correction_history_immutable");
    }
    if (!sameLeading("payments")) {
        return conflict("payment_history_immutable");
    }
    sqlite::Connection& connection = repository_->database_->connection();
    auto done = connection.run(
        "UPDATE reimbursement_claims SET version = ?, payload_json = ? WHERE id = ? AND "
        "version = ?",
        claim.version(), claimsJsonText(afterJson), claim.id().text(), expectedVersion);
    if (!done) {
        return claimsFailed<void>(std::move(done.error()));
    }
    if (connection.changes() != 1) {
        return conflict("claim_changed");
    }
    return {};
}

ReimbursementResult<std::optional<QString>> ReimbursementTransaction::operationFingerprint(
    const QString& portfolioId, const QString& operationId) {
    auto found = repository_->database_->connection().scalar<QString>(
        "SELECT fingerprint FROM reimbursement_operations WHERE operation_id = ? AND "
        "portfolio_id = ?",
        operationId, portfolioId);
    if (!found) {
        return claimsFailed<std::optional<QString>>(std::move(found.error()));
    }
    return *found;
}

ReimbursementResult<void> ReimbursementTransaction::recordOperation(const QString& fingerprint,
                                                                    const QString& operationId,
                                                                    const QString& portfolioId) {
    auto done = repository_->database_->connection().run(
        "INSERT INTO reimbursement_operations (operation_id, portfolio_id, fingerprint) VALUES "
        "(?, ?, ?)",
        operationId, portfolioId, fingerprint);
    if (!done) {
        return claimsFailed<void>(std::move(done.error()));
    }
    return {};
}

}  // namespace corvel::data
