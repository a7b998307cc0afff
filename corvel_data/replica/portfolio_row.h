#pragma once

#include <QString>

#include <optional>

namespace corvel::data {

// One row of `portfolios` as stored: the instants are the stored texts, unread.
struct PortfolioRow {
    QString id;
    QString displayName;
    bool isActive = false;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> archivedAt;
};

}  // namespace corvel::data
