#pragma once

#include "corvel_base/concurrency/cancellation_token.h"
#include "corvel_domain/core/domain_id.h"

#include <QMap>
#include <QString>

#include <utility>

namespace corvel::workflows {

struct PropertyGroupImpactRequest {
    domain::DomainId portfolioId;
    domain::DomainId groupId;
};

enum class PropertyGroupImpactAvailability { resolved, safeUnavailable, blockingUnavailable };

// "resolved", "safeUnavailable" or "blockingUnavailable".
QString propertyGroupImpactAvailabilityName(PropertyGroupImpactAvailability availability);

// A contributor's answer: how many of its records link to the group, by count key, and a
// revision that changes whenever any record it read changes, linked or not.
class PropertyGroupContributorAssessment {
public:
    PropertyGroupContributorAssessment(PropertyGroupImpactAvailability availability,
                                       QString revision, QMap<QString, qint64> counts = {})
        : availability_(availability), revision_(std::move(revision)), counts_(std::move(counts)) {}

    static PropertyGroupContributorAssessment resolved(QMap<QString, qint64> counts,
                                                       QString revision) {
        return {PropertyGroupImpactAvailability::resolved, std::move(revision), std::move(counts)};
    }
    static PropertyGroupContributorAssessment blockingUnavailable() {
        return {PropertyGroupImpactAvailability::blockingUnavailable,
                QStringLiteral("blocking_unavailable")};
    }

    PropertyGroupImpactAvailability availability() const { return availability_; }
    const QString& revision() const { return revision_; }
    // In key order.
    const QMap<QString, qint64>& counts() const { return counts_; }

private:
    PropertyGroupImpactAvailability availability_;
    QString revision_;
    QMap<QString, qint64> counts_;
};

// Finds a group's links inside records that the lifecycle reference scan cannot see (JSON
// selections, scope defaults, templates and the like), under one stable key.
class PropertyGroupImpactContributor {
public:
    virtual ~PropertyGroupImpactContributor() = default;

    virtual QString contributorKey() const = 0;

    // Runs on a thread of its own, at the same time as the other contributors. Once
    // `cancellation` is cancelled (the time-out has passed) the answer is dropped, and the
    // registry answers only after this call has returned, so that no late contributor still
    // reads the caller's database when the caller moves on: stop promptly when cancelled.
    // Throwing blocks the deletion like any other failure.
    virtual PropertyGroupContributorAssessment assess(
        const PropertyGroupImpactRequest& request, const base::CancellationToken& cancellation) = 0;
};

}  // namespace corvel::workflows
