#pragma once

#include <QString>

#include <utility>

namespace corvel::domain {

// An opaque position that only the repository that made it reads back; callers pass it on
// unchanged to ask for the next page.
class RepositoryQueryCursor {
public:
    explicit RepositoryQueryCursor(QString text) : text_(std::move(text)) {}

    const QString& text() const { return text_; }

    friend bool operator==(const RepositoryQueryCursor&, const RepositoryQueryCursor&) = default;

private:
    QString text_;
};

}  // namespace corvel::domain
