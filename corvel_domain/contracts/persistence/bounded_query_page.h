#pragma once

#include "corvel_domain/contracts/persistence/repository_query_cursor.h"

#include <QList>

#include <optional>
#include <utility>

namespace corvel::domain {

// One page of a bounded query, in the query's order; the last page has no next cursor. A page
// may leave out stored rows that it must not hand out (an audit event whose metadata breaks its
// policy); it says how many, and the cursor still moves past them.
template <typename T>
class BoundedQueryPage {
public:
    BoundedQueryPage(QList<T> items, std::optional<RepositoryQueryCursor> nextCursor,
                     int omittedCount = 0)
        : items_(std::move(items)),
          nextCursor_(std::move(nextCursor)),
          omittedCount_(omittedCount) {}

    const QList<T>& items() const { return items_; }
    const std::optional<RepositoryQueryCursor>& nextCursor() const { return nextCursor_; }
    // Stored rows of this page that were left out.
    int omittedCount() const { return omittedCount_; }

private:
    QList<T> items_;
    std::optional<RepositoryQueryCursor> nextCursor_;
    int omittedCount_;
};

}  // namespace corvel::domain
