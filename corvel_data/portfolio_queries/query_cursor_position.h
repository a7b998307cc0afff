#pragma once

#include "corvel_domain/contracts/persistence/repository_query_cursor.h"

#include <QString>

#include <optional>

namespace corvel::data {

// Where a keyset page ended: the sort key text and the id text of its last row. Travels to the
// caller as an opaque cursor token, the URL-safe base64 (padding removed) of the compact JSON
// {"v":1,"q":<query fingerprint>,"s":<sort key>,"i":<id>}, so that a cursor only continues the
// query whose fingerprint it carries.
struct QueryCursorPosition {
    QString sortKey;
    QString id;

    domain::RepositoryQueryCursor encode(const QString& fingerprint) const;

    // The position of a token made for the query with this fingerprint; nullopt for anything
    // else: a token that does not decode, is not such an object, has another version or
    // fingerprint, or an id that is not a record id. Padding "=" is accepted.
    static std::optional<QueryCursorPosition> decode(const domain::RepositoryQueryCursor& cursor,
                                                     const QString& fingerprint);
};

}  // namespace corvel::data
