#pragma once

#include "corvel_domain/contracts/persistence/repository_query_cursor.h"

#include <QList>

#include <optional>
#include <utility>

namespace corvel::domain {

// One page of a bounded query, in the query's order; the last page has no next cursor.
template <typename T>
class BoundedQueryPage {
public:
    BoundedQueryPage(QList<T> items, std::optional<RepositoryQueryCursor> nextCursor)
        : items_(std::move(items)), nextCursor_(std::move(nextCursor)) {}

    const QList<T>& items() const { return items_; }
    const std::optional<RepositoryQueryCursor>& nextCursor() const { return nextCursor_; }

private:
    QList<T> items_;
    std::optional<RepositoryQueryCursor> nextCursor_;
};

}  // namespace corvel::domain
