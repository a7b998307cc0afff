#pragma once

#include "corvel_domain/contracts/persistence/repository_query_cursor.h"

#include <optional>
#include <utility>

namespace corvel::domain {

// One page request of a bounded query: how many items at most, and where the previous page
// ended (absent for the first page).
class BoundedQueryRequest {
public:
    static constexpr int defaultLimit = 200;

    explicit BoundedQueryRequest(std::optional<RepositoryQueryCursor> cursor = std::nullopt,
                                 int limit = defaultLimit)
        : cursor_(std::move(cursor)), limit_(limit) {}

    const std::optional<RepositoryQueryCursor>& cursor() const { return cursor_; }
    int limit() const { return limit_; }

private:
    std::optional<RepositoryQueryCursor> cursor_;
    int limit_;
};

}  // namespace corvel::domain
