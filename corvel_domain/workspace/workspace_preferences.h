#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

// The owner's order of the workspace destinations and the ones hidden, stored per portfolio.
class WorkspacePreferences {
public:
    static constexpr int kMaxIds = 256;

    // Repeated ids in the order keep their first place.
    WorkspacePreferences(const QList<QString>& order, const QSet<QString>& hidden, int version = 1);

    static WorkspacePreferences defaults();
    // nullopt (no stored text) gives the defaults. Ids added to the catalog since the text
    // was written are appended in catalog order.
    static std::expected<WorkspacePreferences, DomainError> decode(
        const std::optional<QByteArray>& text);

    // Compact JSON: version, order as held, hidden sorted by code unit.
    QByteArray encode() const;

    int version() const { return version_; }
    const QList<QString>& order() const { return order_; }
    const QSet<QString>& hidden() const { return hidden_; }

    friend bool operator==(const WorkspacePreferences&, const WorkspacePreferences&) = default;

private:
    int version_;
    QList<QString> order_;
    QSet<QString> hidden_;
};

}  // namespace corvel::domain
