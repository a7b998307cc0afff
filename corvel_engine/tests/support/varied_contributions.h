#pragma once

// A large, reproducible portfolio of money records of every kind the core
// engine tells apart, for tests that pin whole outputs.

#include "corvel_engine/tests/support/contribution_builders.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <random>

namespace corvel::engine::fixtures {

// Properties p0..p4 belong to the scopes the pinning tests use; p5 does not.
// Records share original record ids and allocation lines in pairs, some come
// twice, and the list is shuffled, so every engine stage has work to do.
inline QList<CoreFinancialContribution> variedContributions(qsizetype n, int firstYear, int years,
                                                            unsigned seed) {
    using Identity = ScopeContributionIdentity;
    struct Kind {
        const char* treatment;
        const char* recordType;
        std::optional<RevenueComponent> component;
    };
    static const Kind kinds[]{
        {"qualifying_rental_income", "income_record", RevenueComponent::accommodation},
        {"qualifying_rental_income", "income_record", RevenueComponent::cleaningFee},
        {"qualifying_rental_income", "income_record", RevenueComponent::otherQualifying},
        {"platform_fee", "income_record", std::nullopt},
        {"platform_fee", "expense_record", std::nullopt},
        {"operating_expense", "expense_record", std::nullopt},
        {"operating_expense", "expense_record", std::nullopt},
        {"financing_interest", "expense_record", std::nullopt},
        {"capital_asset_review", "expense_record", std::nullopt},
        {"net_rental_payout", "income_record", std::nullopt},
        {"internal_transfer", "transfer_record", std::nullopt},
        {"personal_nonbusiness", "expense_record", std::nullopt},
        {"noncash_excluded", "expense_record", std::nullopt},
        {"unknown_review_required", "expense_record", std::nullopt},
        {"owner_contribution", "income_record", std::nullopt},
        {"mortgage_principal", "expense_record", std::nullopt},
    };
    std::mt19937 random(seed);
    const auto pick = [&random](std::uint32_t bound) { return random() % bound; };
    QList<CoreFinancialContribution> out;
    out.reserve(n + n / 97 + 1);
    for (qsizetype i = 0; i < n; ++i) {
        const Kind& kind = kinds[pick(std::size(kinds))];
        const bool expense =
            QLatin1StringView(kind.recordType) == QLatin1StringView("expense_record");
        ContributionShape s{
            .id = QStringLiteral("c%1").arg(i),
            .treatment = QString::fromLatin1(kind.treatment),
            .amount = 100 + static_cast<std::int64_t>(pick(250000)),
            .date = date(firstYear + static_cast<int>(pick(years)), 1 + static_cast<int>(pick(12)),
                         1 + static_cast<int>(pick(28))),
            .recordType = QString::fromLatin1(kind.recordType),
            .revenueComponent = kind.component};
        if (pick(9) == 0) {
            s.amount = -s.amount;
        }
        const std::uint32_t path = pick(10);
        if (path < 4) {
            s.identity = Identity::directProperty;
            s.property = QStringLiteral("p%1").arg(pick(6));
        } else if (path < 6) {
            s.identity = Identity::allocationShare;
            s.property = QStringLiteral("p%1").arg(pick(5));
            s.line = QStringLiteral("line-%1").arg(i / 2);
        } else if (path == 6) {
            s.identity = Identity::retainedGroupShared;
            s.group = pick(2) == 0 ? "g1" : "g2";
        } else if (path == 7) {
            s.identity = Identity::retainedPortfolioShared;
        }
        // Pairs of records that are one original record seen twice.
        s.recordId = QStringLiteral("r%1").arg(pick(4) == 0 ? i / 2 : i + n);
        switch (pick(60)) {
            case 0:
                s.state = CoreContributionState::unreviewed;
                break;
            case 1:
                s.state = CoreContributionState::duplicate;
                break;
            case 2:
                s.state = CoreContributionState::rolledBack;
                break;
            default:
                break;
        }
        s.archived = pick(45) == 0;
        if (kind.component == RevenueComponent::otherQualifying && pick(3) == 0) {
            s.component = QStringLiteral("payout_gross_%1").arg(i % 7);
        } else if (QLatin1StringView(kind.treatment) == QLatin1StringView("platform_fee") &&
                   pick(4) == 0) {
            s.component = QStringLiteral("fee_%1_estimated").arg(i % 5);
        } else if (pick(11) == 0) {
            s.component = QStringLiteral("part-%1").arg(i % 3);
        }
        if (expense && pick(3) == 0) {
            s.category = QStringLiteral("cat-%1").arg(pick(9));
        }
        if (expense && pick(12) == 0) {
            const LocalDate start = *s.date;
            s.coverage = range(start, start.addDays(5 + pick(50)).value());
            s.usage = CoreContributionUsage::costsOnly;
        } else if (pick(25) == 0) {
            s.usage =
                pick(2) == 0 ? CoreContributionUsage::cashOnly : CoreContributionUsage::costsOnly;
        }
        if (pick(30) == 0) {
            s.policy = CoreCashMovementPolicy::outflow;
        }
        if (QLatin1StringView(kind.treatment) == QLatin1StringView("operating_expense") &&
            s.property && pick(2) == 0) {
            const std::uint32_t share = pick(6);
            s.stageB = stageB(
                *s.recordId, *s.property, s.amount,
                share == 0 ? std::nullopt : std::optional<int>(share * 20 - 10),
                share == 1 ? StageBCalculationState::incomplete : StageBCalculationState::complete,
                s.line);
        }
        s.sourceIds = {QStringLiteral("src-%1").arg(i)};
        if (pick(5) == 0) {
            s.sourceIds.append(QStringLiteral("src-%1").arg(i / 3));
        }
        out.append(contribution(s));
        if (i % 97 == 13) {
            out.append(out.last());
        }
    }
    return shuffled(std::move(out), seed + 1);
}

}  // namespace corvel::engine::fixtures
