// Pins the exact output of the operational metrics over a large generated
// input: the result fingerprint and the SHA-256 of the full result JSON. Any
// rework of the engine's internals must leave both byte-identical.

#include "corvel_base/crypto/sha256.h"
#include "corvel_engine/operational/operational_metrics_engine.h"
#include "corvel_engine/tests/support/operational_builders.h"

#include <gtest/gtest.h>

#include <random>

namespace corvel::engine {
namespace {

using namespace fixtures;
using B = FinancialBasis;
using S = OperationalRecordState;
using Identity = ScopeContributionIdentity;

constexpr int kPinnedListings = 12;  // p10 and p11 lie outside every scope below

QString pinnedListing(unsigned i) {
    return QStringLiteral("p%1").arg(i % kPinnedListings);
}

QList<QString> pinnedScopeListings() {
    QList<QString> ids;
    for (int i = 0; i < 10; ++i) {
        ids.append(QStringLiteral("p%1").arg(i));
    }
    return ids;
}

LocalDate pinnedDay(std::mt19937& random, int fromMonth, int months) {
    // Months counted from 2023-11; days 1..28 so that every month has them.
    const int index = fromMonth + static_cast<int>(random() % months);
    return date(2023 + (10 + index) / 12, 1 + (10 + index) % 12,
                1 + static_cast<int>(random() % 28));
}

// Stays of twelve listings around a first quarter: overlapping nights, every
// record state, archived listings, stays not eligible for completion and exact
// repeats. Unreviewed stays only on listings outside the scope, so that the
// stay counts stay trusted.
QList<OperationalStayRecord> pinnedStays(int n) {
    std::mt19937 random(11);
    QList<OperationalStayRecord> stays;
    for (int i = 0; i < n; ++i) {
        const QString listing = pinnedListing(static_cast<unsigned>(i));
        const LocalDate checkIn = pinnedDay(random, 0, 6);
        const LocalDate checkOut = checkIn.addDays(1 + random() % 9).value();
        S state = S::accepted;
        if (i % 23 == 0) {
            state = S::duplicate;
        } else if (i % 29 == 0) {
            state = S::rolledBack;
        } else if (i % 12 >= 10 && i % 5 == 0) {
            state = S::unreviewed;
        }
        QList<QString> sources{QStringLiteral("bk-%1").arg(i)};
        if (i % 7 == 0) {
            sources.append(QStringLiteral("bk-shared-%1").arg(i % 50));
        }
        stays.append(stay(QStringLiteral("s%1").arg(i), checkIn, checkOut, listing, state,
                          i % 17 != 0, i % 31 == 0, sources));
    }
    for (int i = 0; i < n / 50; ++i) {
        stays.append(stays[i * 3]);
    }
    return stays;
}

// Money records of every identity: rent, platform fees, costs in three
// categories, shared bills (some projected twice), rental-use results, coverage
// periods and cash-only use. Unreviewed records only outside the period.
QList<CoreFinancialContribution> pinnedContributions(int n) {
    std::mt19937 random(23);
    QList<CoreFinancialContribution> contributions;
    for (int i = 0; i < n; ++i) {
        ContributionShape shape{.id = QStringLiteral("c%1").arg(i)};
        shape.amount = 500 + static_cast<std::int64_t>(random() % 90000);
        shape.date = pinnedDay(random, 0, 6);
        shape.sourceIds = {QStringLiteral("src-%1").arg(i)};
        const unsigned listing = random() % kPinnedListings;
        switch (i % 6) {
            case 0:
            case 1:
                shape.identity = Identity::directProperty;
                shape.property = pinnedListing(listing);
                break;
            case 2:
                shape.identity = Identity::allocationShare;
                shape.property = pinnedListing(listing % 9);  // p9 is the other target
                shape.line = QStringLiteral("line-%1").arg(i);
                shape.recordId = QStringLiteral("split-%1").arg(i / 12);
                break;
            case 3:
                shape.identity = Identity::retainedGroupShared;
                shape.group = i % 4 == 3 ? "g1" : "g2";
                break;
            case 4:
                shape.identity = Identity::retainedPortfolioShared;
                shape.recordId = QStringLiteral("bill-%1").arg(i / 18);
                break;
            default:
                break;
        }
        switch (i % 5) {
            case 0:
                shape.treatment = "qualifying_rental_income";
                shape.recordType = "income_record";
                shape.revenueComponent =
                    i % 3 == 0 ? RevenueComponent::cleaningFee : RevenueComponent::accommodation;
                break;
            case 1:
                shape.treatment = "platform_fee";
                shape.recordType = "income_record";
                break;
            default: {
                static const char* const categories[] = {"cleaning", "supplies", nullptr};
                if (const char* category = categories[(i / 5) % 3]) {
                    shape.category = QString::fromLatin1(category);
                }
                if (i % 13 == 0) {
                    shape.usage = CoreContributionUsage::cashOnly;
                }
                break;
            }
        }
        if (shape.identity == Identity::directProperty && i % 5 >= 2 && i % 4 != 0) {
            shape.stageB = stageB(shape.id, *shape.property, shape.amount, 10 + i % 80);
        }
        if (i % 41 == 0 && i % 5 >= 2) {
            shape.coverage = range(date(2024, 2, 1), date(2024, 2, 29));
            shape.usage = CoreContributionUsage::costsOnly;
        }
        if (i % 37 == 0) {
            shape.state = CoreContributionState::duplicate;
        } else if (i % 43 == 0) {
            shape.state = CoreContributionState::rolledBack;
        } else if (i % 19 == 0) {
            shape.state = CoreContributionState::unreviewed;
            shape.coverage.reset();
            shape.usage = CoreContributionUsage::normal;
            shape.date = date(2024, 5, 1 + i % 28);
        }
        shape.archived = i % 47 == 0;
        contributions.append(contribution(shape));
    }
    for (int i = 0; i < n / 40; ++i) {
        contributions.append(contributions[i * 7]);
    }
    return contributions;
}

QList<NightlyAccommodationLine> pinnedLines(int n) {
    std::mt19937 random(31);
    QList<NightlyAccommodationLine> lines;
    for (int i = 0; i < n; ++i) {
        const auto provenance = i % 11 == 0 ? NightlyAccommodationProvenance::derived
                                            : NightlyAccommodationProvenance::exact;
        const S state = i % 17 == 0 ? S::rolledBack : S::accepted;
        lines.append(line(QStringLiteral("n%1").arg(i), pinnedDay(random, 1, 4),
                          1000 + static_cast<std::int64_t>(random() % 30000), provenance,
                          pinnedListing(static_cast<unsigned>(i)), "pf1", state));
    }
    for (int i = 0; i < n / 30; ++i) {
        lines.append(lines[i * 5]);
    }
    return lines;
}

QList<IncompleteAllocationRecord> pinnedIssues(int n) {
    std::mt19937 random(43);
    QList<IncompleteAllocationRecord> issues;
    for (int i = 0; i < n; ++i) {
        const bool grouped = i % 4 == 0;
        issues.append(issue(
            QStringLiteral("i%1").arg(i), QStringLiteral("e%1").arg(i / 3), pinnedDay(random, 0, 6),
            grouped ? std::nullopt
                    : std::optional<QString>(pinnedListing(static_cast<unsigned>(i))),
            grouped ? std::optional<QString>("g1") : std::nullopt,
            i % 9 == 0 ? S::duplicate : S::accepted));
    }
    return issues;
}

struct PinnedCase {
    const char* metric;
    B basis;
    bool groupScope;
    const char* fingerprint;
    const char* jsonSha256;
};

TEST(OperationalMetricsPinnedOutputTest, LargeInputKeepsItsFingerprintAndJsonBytes) {
    const QList<CoreFinancialContribution> money = pinnedContributions(2400);
    const OperationalMetricInputs inputs{.stays = pinnedStays(2400),
                                         .nightlyAccommodationLines = pinnedLines(900),
                                         .incompleteAllocations = pinnedIssues(300)};
    const std::vector<PinnedCase> cases{
        {"booked_nights", B::basisIndependent, false,
         "1533fa0e7aad3027b155d31182f771dc72424bccff5e2e19a683b27105f2370d",
         "ce20289ea6efab149288cfff9263bb06220ce6c4dcc0be06f457282f9ac18c43"},
        {"completed_stays", B::basisIndependent, false,
         "9f6207594e4a0bb652c5916ae5156ef05ec9bea248677151a30aa3c924e1b181",
         "0741a816f0b5db91800320bea349081cd243097fbf59f944da2685a984d8114b"},
        {"average_stay_length", B::basisIndependent, false,
         "2b75acb9d200deacb6ea79dba623ee0a6e5b34550e0b6ab6084575178f559226",
         "01d044bbd228cd8be5c0f90d75448ac07a5318b3c7bef6c9f1ef75b70ec05cea"},
        {"booked_nights", B::basisIndependent, true,
         "da853423cefbdbd29988fb7d8268a06480fef333fd6559fe5551131324dd9be8",
         "178e228543a0934ba6f9258e2a0a25ffd77ac65c08a4f823bda960c028c588be"},
        {"accommodation_revenue_per_booked_night", B::basisIndependent, false,
         "4f5e437d888d07090aff635881b87da0107fb0b2ee1b31026b57c2382c094c49",
         "d2053b61b77b89096e8208e386a15570daf99cae0750ecc929040a19b4a3b869"},
        {"total_guest_revenue_per_booked_night", B::basisIndependent, false,
         "91a2659a00628ba065ff97c60e55ca4a05ca71899d8602f79f486bdb391be449",
         "486afc60395c9f19071518f5313f2e45fdaf52f477064d496d5551e035d8e421"},
        {"operating_cost_per_booked_night", B::rentalUseAllocation, false,
         "bbb636eb95ce411a48c277a05afc6a67a98debe9d432026e8a2f8a4263b38b91",
         "d623901c24ced2a0c9b4519037bbf97201774d2379ea5d02b50c40ee711dfb27"},
        {"tracked_net_per_booked_night", B::recordedCost, false,
         "5c5b2c19e9f775730dcb9886f62bff663283e4f9eb4629deebf8df9bd7c41cd2",
         "9a74dcb03de515e866bbee8be54fc1335232a45b73658002e82864d8d3618c91"},
        {"operating_margin", B::recordedCost, false,
         "390d35ba1cbb9d97788fe6d0368b9bb2df6c013a69e769c9f0ec615fba305e0b",
         "f6bf2c3e56b5459ac149319a12d3c1c7ad66a39fcf4b876cd1a4ca9276bd8f62"},
        {"tracked_net_margin", B::rentalUseAllocation, false,
         "7f145f3eb4592210c350b39caec5e9a6c5a6acd47cc52755199d2b9b9890574a",
         "3f9d150c9073de0e8b6156ed81ede1bde0d49729304385be89d669df2fad07ce"},
        {"cleaning_cost", B::recordedCost, false,
         "65e5881907706ca9c62275a699ce4578785fef161452dea20719b72adce929e7",
         "72010e21a69dff8d74f96820ec9196fae4c76d7812d4f226b630b31ebe6cf8c5"},
        {"cleaning_cost_per_completed_stay", B::recordedCost, false,
         "2f6995a5cb34ddbcee0bcd05e1a6e84f25106089836b6252cae7b48ea0605536",
         "f40519b5b55647e4006e28ad0b263e202fc4483287b8b2f0d41bd727a727c51e"},
        {"cleaning_cost_per_booked_night", B::recordedCost, true,
         "4487196d58bcf31797a73e95c823820100c7985972d647b9bad841dd7c33e7d2",
         "0cfa7118170120b594e195873ae27c4aa992d9bd129723b216ffe3751efad86b"},
        {"selected_category_cost", B::recordedCost, false,
         "5e34e224da1658e39feef110b37f87857d0ddd2e35e052ef35036bbb07d00c66",
         "20d7338c2746084301035d936c90e6f21670b716eb161a9b76fc30afbb320fe6"},
        {"selected_category_cost_per_booked_night", B::recordedCost, false,
         "7d818cbe8ad79523a1efc8562cf6850fa13caf7d78a4d2559374d9329c6fb587",
         "9f485ac58b6c7a734ea25603ed98f22f18f2733041a78d8632e3286a43537b9c"},
        {"shared_unallocated_costs", B::recordedCost, false,
         "982e05f3d38b039dc8c81fc2dc341c3b4eb90317865a6b4880c7de5095e8ae3b",
         "dc09347e456224333a7665b26a540cd3f75177df0e89047db9f6d9df07a01cf7"},
        {"shared_unallocated_costs", B::recordedCost, true,
         "304aa0d57a0801b0c862787d691d8e1f4ab4450d66f33ae9f9f2f85042244aeb",
         "5228384f94a7fd54e5134da2ac595c180805dff6af43de734b0c21597a82a5a5"},
        {"rental_use_allocated_costs", B::rentalUseAllocation, false,
         "804d34b277ecdba6a050bacc528accaec39fee53a1ff734beeeedc30408719c2",
         "793c6cb4e0d1c907c1ed5e3e7ac3d14b3bf7f59e44f9d34205333eec299e46c9"},
        {"incomplete_allocation_count", B::basisIndependent, true,
         "398055ce2c929b41ecee0643b9fd46c324693e1362967f81d38c56fe4ffcc3f8",
         "400195d9ade514f60df269f6aebbeb0b94164d09cf65b79b18fa1ea9ab551e76"},
    };
    // Every second case reads its inputs in another order: the bytes must not change.
    const OperationalMetricInputs shuffledInputs{
        .stays = shuffled(inputs.stays, 1),
        .nightlyAccommodationLines = shuffled(inputs.nightlyAccommodationLines, 2),
        .incompleteAllocations = shuffled(inputs.incompleteAllocations, 3)};
    const QList<CoreFinancialContribution> shuffledMoney = shuffled(money, 4);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PinnedCase& c = cases[i];
        const bool reorder = i % 2 == 1;
        const QString metric = QString::fromLatin1(c.metric);
        OperationalShape shape{.metric = {.metricId = metric,
                                          .basis = c.basis,
                                          .scope = c.groupScope
                                                       ? groupScope("g1", {"p1", "p3", "p4"})
                                                       : portfolioScope(pinnedScopeListings()),
                                          .start = date(2024, 1, 1),
                                          .end = date(2024, 3, 31)}};
        if (metric.startsWith(u"cleaning")) {
            shape.cleaningCategoryId = "cleaning";
        }
        if (metric.startsWith(u"selected_category")) {
            shape.metric.categoryId = "supplies";
        }
        const auto result = OperationalMetricsEngine::calculate(reorder ? shuffledMoney : money,
                                                                operationalRequest(shape),
                                                                reorder ? shuffledInputs : inputs);
        ASSERT_TRUE(result.has_value()) << c.metric;
        EXPECT_EQ(result->resultFingerprint(), c.fingerprint) << c.metric << " " << c.groupScope;
        EXPECT_EQ(base::Sha256::hexDigest(base::writeCompactJson(result->toJson())), c.jsonSha256)
            << c.metric << " " << c.groupScope;
    }
}

}  // namespace
}  // namespace corvel::engine
