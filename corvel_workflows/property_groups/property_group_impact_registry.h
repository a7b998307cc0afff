#pragma once

#include "corvel_workflows/property_groups/property_group_impact_contributor.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace corvel::workflows {

struct PropertyGroupContributorStatus {
    QString key;
    PropertyGroupImpactAvailability availability = PropertyGroupImpactAvailability::resolved;
    QString revision;

    friend bool operator==(const PropertyGroupContributorStatus&,
                           const PropertyGroupContributorStatus&) = default;
};

struct PropertyGroupImpactAssessment {
    // Summed over the contributors, in key order.
    QMap<QString, qint64> counts;
    // One per asked key, in key order.
    QList<PropertyGroupContributorStatus> contributors;
    // Ascending.
    QStringList blockingCodes;

    // Compact JSON of the blocking codes, the statuses and the counts: two assessments are the
    // same exactly when their signatures are. Kept in memory only.
    QByteArray stableSignature() const;
};

// The contributors that find a group's links outside the reference scan, under stable keys.
// Six keys are required; a required key without a contributor, and a contributor that fails,
// is too slow, answers invalidly or declares itself blocking-unavailable, becomes a blocking code
// ("impact_contributor_<key>_missing", "_timeout", "_failed", "_invalid", "_unavailable"),
// never an exception.
class PropertyGroupImpactRegistry {
public:
    static constexpr std::chrono::milliseconds defaultContributorTimeout{2000};

    // "comparisons", "dashboards", "defaults", "recurring_templates", "reports",
    // "shared_expenses".
    static const QStringList& requiredContributorKeys();

    // Registers the contributors in list order (see registerContributor).
    explicit PropertyGroupImpactRegistry(
        const QList<std::shared_ptr<PropertyGroupImpactContributor>>& contributors = {},
        std::chrono::milliseconds contributorTimeout = defaultContributorTimeout);

    // Throws ArgumentError (contributorKey, "invalid stable key") for a key that is not a
    // lower-case letter followed by at most 47 lower-case letters, digits or underscores, and
    // StateError for a key already registered: mistakes of the code that builds the registry.
    void registerContributor(std::shared_ptr<PropertyGroupImpactContributor> contributor);

    // Asks the required and the registered keys at once, each with the contributor time-out,
    // and returns once every contributor it started has returned.
    PropertyGroupImpactAssessment assess(const PropertyGroupImpactRequest& request) const;

private:
    QMap<QString, std::shared_ptr<PropertyGroupImpactContributor>> contributors_;
    std::chrono::milliseconds contributorTimeout_;
};

}  // namespace corvel::workflows
