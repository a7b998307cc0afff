#include "corvel_data/portfolio_queries/query_cursor_position.h"

#include "corvel_base/crypto/base64url.h"
#include "corvel_base/json/json.h"
#include "corvel_domain/core/domain_id.h"

namespace corvel::data {

domain::RepositoryQueryCursor QueryCursorPosition::encode(const QString& fingerprint) const {
    const base::JsonObject token{
        {QStringLiteral("v"), base::JsonValue(1)},
        {QStringLiteral("q"), base::JsonValue(fingerprint)},
        {QStringLiteral("s"), base::JsonValue(sortKey)},
        {QStringLiteral("i"), base::JsonValue(id)},
    };
    return domain::RepositoryQueryCursor(
        QString::fromLatin1(base::encodeBase64Url(base::writeCompactJson(base::JsonValue(token)))));
}

std::optional<QueryCursorPosition> QueryCursorPosition::decode(
    const domain::RepositoryQueryCursor& cursor, const QString& fingerprint) {
    // Padding may come back on a token that passed through other hands: up to two "=" that
    // complete the last group of four.
    QStringView text = cursor.text();
    qsizetype padding = 0;
    while (text.endsWith(u'=') && padding < 3) {
        text.chop(1);
        ++padding;
    }
    if (padding > 2 || (padding > 0 && (text.size() + padding) % 4 != 0)) {
        return std::nullopt;
    }
    const auto bytes = base::decodeBase64Url(text);
    if (!bytes) {
        return std::nullopt;
    }
    const auto json = base::readJson(*bytes);
    const base::JsonObject* token = json ? json->toObject() : nullptr;
    if (token == nullptr) {
        return std::nullopt;
    }
    const base::JsonValue* version = token->find(QStringLiteral("v"));
    const base::JsonValue* query = token->find(QStringLiteral("q"));
    const base::JsonValue* sortKey = token->find(QStringLiteral("s"));
    const base::JsonValue* id = token->find(QStringLiteral("i"));
    if (version == nullptr || version->toInteger() != std::optional<std::int64_t>(1) ||
        query == nullptr || query->toString() == nullptr || *query->toString() != fingerprint ||
        sortKey == nullptr || sortKey->toString() == nullptr || id == nullptr ||
        id->toString() == nullptr || !domain::DomainId::tryParse(*id->toString())) {
        return std::nullopt;
    }
    return QueryCursorPosition{*sortKey->toString(), *id->toString()};
}

}  // namespace corvel::data
