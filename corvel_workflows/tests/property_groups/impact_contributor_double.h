#pragma once

#include "corvel_workflows/property_groups/property_group_impact_contributor.h"

#include <functional>
#include <memory>
#include <utility>

namespace corvel::workflows::testing {

// A contributor of the test's own: answers through the given function.
class AnsweringContributor final : public PropertyGroupImpactContributor {
public:
    using Answer = std::function<PropertyGroupContributorAssessment(
        const PropertyGroupImpactRequest&, const base::CancellationToken&)>;

    AnsweringContributor(QString key, Answer answer)
        : key_(std::move(key)), answer_(std::move(answer)) {}

    QString contributorKey() const override { return key_; }
    PropertyGroupContributorAssessment assess(const PropertyGroupImpactRequest& request,
                                              const base::CancellationToken& token) override {
        return answer_(request, token);
    }

private:
    QString key_;
    Answer answer_;
};

inline std::shared_ptr<PropertyGroupImpactContributor> answering(
    const QString& key, PropertyGroupContributorAssessment answer) {
    return std::make_shared<AnsweringContributor>(
        key, [answer](const auto&, const auto&) { return answer; });
}

// The six required keys, each resolved with a count of 0 under its own key.
inline QList<std::shared_ptr<PropertyGroupImpactContributor>> quietContributors(
    const QString& revision = QStringLiteral("r1")) {
    QList<std::shared_ptr<PropertyGroupImpactContributor>> out;
    for (const QString& key : {QStringLiteral("comparisons"), QStringLiteral("dashboards"),
                               QStringLiteral("defaults"), QStringLiteral("recurring_templates"),
                               QStringLiteral("reports"), QStringLiteral("shared_expenses")}) {
        out.append(
            answering(key, PropertyGroupContributorAssessment::resolved({{key, 0}}, revision)));
    }
    return out;
}

}  // namespace corvel::workflows::testing
