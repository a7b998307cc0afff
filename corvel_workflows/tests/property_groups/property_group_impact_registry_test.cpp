#include "corvel_workflows/property_groups/property_group_impact_registry.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_workflows/tests/property_groups/impact_contributor_double.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace corvel::workflows {
namespace {

using Availability = PropertyGroupImpactAvailability;
using testing::answering;
using testing::AnsweringContributor;
using testing::quietContributors;

const PropertyGroupImpactRequest impactRequest{
    domain::DomainId::parse(u"01890a5d-ac96-774b-bcce-b302099a80c0").value(),
    domain::DomainId::parse(u"01890a5d-ac96-774b-bcce-b302099a80c1").value()};

// The quiet six with the contributor of one key replaced.
QList<std::shared_ptr<PropertyGroupImpactContributor>> withContributor(
    std::shared_ptr<PropertyGroupImpactContributor> replacement) {
    auto contributors = quietContributors();
    for (auto& contributor : contributors) {
        if (contributor->contributorKey() == replacement->contributorKey()) {
            contributor = replacement;
        }
    }
    return contributors;
}

TEST(PropertyGroupImpactRegistryTest, WithoutContributorsEveryRequiredKeyIsMissingInKeyOrder) {
    const auto assessment = PropertyGroupImpactRegistry().assess(impactRequest);
    const QStringList keys{"comparisons",         "dashboards", "defaults",
                           "recurring_templates", "reports",    "shared_expenses"};
    QStringList codes;
    for (const QString& key : keys) {
        codes.append("impact_contributor_" + key + "_missing");
    }
    EXPECT_EQ(assessment.blockingCodes, codes);
    EXPECT_TRUE(assessment.counts.isEmpty());
    ASSERT_EQ(assessment.contributors.size(), 6);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(
            assessment.contributors[i],
            (PropertyGroupContributorStatus{keys[i], Availability::blockingUnavailable, codes[i]}));
    }
}

TEST(PropertyGroupImpactRegistryTest, EachAnswerBecomesAStatusCountsOrOneBlockingCode) {
    struct Case {
        const char* name;
        std::function<PropertyGroupContributorAssessment()> answer;
        Availability availability;
        QString revision;
        QMap<QString, qint64> counts;
        QStringList codes;
    };
    const QString invalid = QStringLiteral("impact_contributor_reports_invalid");
    const Case cases[]{
        {"resolved",
         [] {
             return PropertyGroupContributorAssessment::resolved({{"reports", 2}}, "v1:a-b.c");
         },
         Availability::resolved,
         "v1:a-b.c",
         {{"reports", 2}},
         {}},
        {"safe unavailable",
         [] { return PropertyGroupContributorAssessment(Availability::safeUnavailable, "s1"); },
         Availability::safeUnavailable,
         "s1",
         {},
         {}},
        {"blocking unavailable",
         [] { return PropertyGroupContributorAssessment::blockingUnavailable(); },
         Availability::blockingUnavailable,
         "impact_contributor_reports_unavailable",
         {},
         {"impact_contributor_reports_unavailable"}},
        {"throws",
         []() -> PropertyGroupContributorAssessment { throw std::runtime_error("read failed"); },
         Availability::blockingUnavailable,
         "impact_contributor_reports_failed",
         {},
         {"impact_contributor_reports_failed"}},
        {"safe unavailable with counts",
         [] {
             return PropertyGroupContributorAssessment(Availability::safeUnavailable, "s1",
                                                       {{"reports", 0}});
         },
         Availability::blockingUnavailable,
         invalid,
         {},
         {invalid}},
        {"upper-case count key",
         [] {
             return PropertyGroupContributorAssessment::resolved({{"Reports", 1}}, "r1");
         },
         Availability::blockingUnavailable,
         invalid,
         {},
         {invalid}},
        {"negative count",
         [] {
             return PropertyGroupContributorAssessment::resolved({{"reports", -1}}, "r1");
         },
         Availability::blockingUnavailable,
         invalid,
         {},
         {invalid}},
        {"empty revision",
         [] {
             return PropertyGroupContributorAssessment::resolved({{"reports", 1}}, "");
         },
         Availability::blockingUnavailable,
         invalid,
         {},
         {invalid}},
        {"revision starting with a dot",
         [] { return PropertyGroupContributorAssessment::resolved({}, ".r1"); },
         Availability::blockingUnavailable,
         invalid,
         {},
         {invalid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = c.answer;
        const PropertyGroupImpactRegistry registry(
            withContributor(std::make_shared<AnsweringContributor>(
                "reports", [answer](const auto&, const auto&) { return answer(); })));
        const auto assessment = registry.assess(impactRequest);
        EXPECT_EQ(assessment.contributors.value(4),
                  (PropertyGroupContributorStatus{"reports", c.availability, c.revision}));
        EXPECT_EQ(assessment.counts.value("reports"), c.counts.value("reports"));
        EXPECT_EQ(assessment.blockingCodes, c.codes);
    }
}

TEST(PropertyGroupImpactRegistryTest, ExtraKeysAreAskedInKeyOrderAndCountsAddUp) {
    auto contributors = quietContributors();
    contributors.append(answering(
        "archive_links", PropertyGroupContributorAssessment::resolved({{"dashboards", 2}}, "x1")));
    contributors.append(answering("zeta", PropertyGroupContributorAssessment::resolved(
                                              {{"dashboards", 1}, {"zeta", 3}}, "z")));
    const auto assessment = PropertyGroupImpactRegistry(contributors).assess(impactRequest);
    QStringList keys;
    for (const auto& status : assessment.contributors) {
        keys.append(status.key);
    }
    EXPECT_EQ(keys, (QStringList{"archive_links", "comparisons", "dashboards", "defaults",
                                 "recurring_templates", "reports", "shared_expenses", "zeta"}));
    EXPECT_EQ(assessment.counts.value("dashboards"), 3);
    EXPECT_EQ(assessment.counts.value("zeta"), 3);
    EXPECT_TRUE(assessment.blockingCodes.isEmpty());
}

TEST(PropertyGroupImpactRegistryTest, SignatureFollowsEveryPartOfTheAssessment) {
    const auto base = PropertyGroupImpactRegistry(quietContributors()).assess(impactRequest);
    EXPECT_EQ(
        base.stableSignature(),
        PropertyGroupImpactRegistry(quietContributors()).assess(impactRequest).stableSignature());
    EXPECT_TRUE(base.stableSignature().startsWith(
        R"({"blocking_codes":[],"contributors":[{"availability":"resolved","key":"comparisons","revision":"r1"})"));
    EXPECT_TRUE(base.stableSignature().endsWith(
        R"("counts":{"comparisons":0,"dashboards":0,"defaults":0,"recurring_templates":0,"reports":0,"shared_expenses":0}})"));
    const QList<PropertyGroupImpactAssessment> others{
        PropertyGroupImpactRegistry(quietContributors("r2")).assess(impactRequest),
        PropertyGroupImpactRegistry(
            withContributor(answering(
                "defaults", PropertyGroupContributorAssessment::resolved({{"defaults", 1}}, "r1"))))
            .assess(impactRequest),
        PropertyGroupImpactRegistry(
            withContributor(answering("defaults", PropertyGroupContributorAssessment(
                                                      Availability::safeUnavailable, "r1"))))
            .assess(impactRequest),
    };
    for (const auto& other : others) {
        EXPECT_NE(other.stableSignature(), base.stableSignature());
    }
}

TEST(PropertyGroupImpactRegistryTest, RegisteringABadOrRepeatedKeyIsAProgrammingError) {
    PropertyGroupImpactRegistry registry(quietContributors());
    for (const QString& key :
         QStringList{"", "Reports", "1reports", "reports-x", QString(49, u'a')}) {
        SCOPED_TRACE(key.toStdString());
        try {
            registry.registerContributor(
                answering(key, PropertyGroupContributorAssessment::blockingUnavailable()));
            ADD_FAILURE() << "registered";
        } catch (const domain::ArgumentError& error) {
            EXPECT_EQ(error.name(), "contributorKey");
            EXPECT_EQ(error.message(), "invalid stable key");
            EXPECT_EQ(error.invalidValue(), key);
        }
    }
    registry.registerContributor(
        answering(QString(48, u'a'), PropertyGroupContributorAssessment::blockingUnavailable()));
    EXPECT_THROW(registry.registerContributor(answering(
                     "reports", PropertyGroupContributorAssessment::blockingUnavailable())),
                 domain::StateError);
}

// Reads the database over and over for up to 3 seconds, unless told to stop.
class BusyReadingContributor final : public PropertyGroupImpactContributor {
public:
    explicit BusyReadingContributor(QString path) : path_(std::move(path)) {}

    QString contributorKey() const override { return QStringLiteral("dashboards"); }
    PropertyGroupContributorAssessment assess(const PropertyGroupImpactRequest&,
                                              const base::CancellationToken& token) override {
        data::sqlite::OpenOptions options;
        options.mode = data::sqlite::OpenMode::ReadOnly;
        auto connection = data::sqlite::Connection::open(path_, options);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (connection && !token.isCancelled() && std::chrono::steady_clock::now() < until) {
            if (!connection->scalar<qint64>("SELECT count(*) FROM dashboards")) {
                break;
            }
            ++reads;
        }
        stopped = true;
        return PropertyGroupContributorAssessment::resolved({{"dashboards", 1}}, "late");
    }

    std::atomic<int> reads{0};
    std::atomic<bool> stopped{false};

private:
    QString path_;
};

TEST(PropertyGroupImpactRegistryTest, ASlowContributorTimesOutAndHasStoppedWhenTheAnswerComes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("impact.sqlite");
    {
        auto connection = data::sqlite::Connection::open(path).value();
        ASSERT_TRUE(connection
                        .exec("CREATE TABLE dashboards (id TEXT); INSERT INTO dashboards "
                              "VALUES ('d1')")
                        .has_value());
    }
    const auto slow = std::make_shared<BusyReadingContributor>(path);
    const auto assessment =
        PropertyGroupImpactRegistry(withContributor(slow)).assess(impactRequest);

    EXPECT_TRUE(slow->stopped);
    EXPECT_GT(slow->reads, 0);
    EXPECT_EQ(assessment.blockingCodes, QStringList{"impact_contributor_dashboards_timeout"});
    EXPECT_EQ(assessment.contributors.value(1),
              (PropertyGroupContributorStatus{"dashboards", Availability::blockingUnavailable,
                                              "impact_contributor_dashboards_timeout"}));
    EXPECT_EQ(assessment.counts.value("dashboards"), 0);  // the late answer is dropped
    EXPECT_EQ(assessment.contributors.value(0).availability, Availability::resolved);
}

}  // namespace
}  // namespace corvel::workflows
