#include "corvel_engine/mortgage_reconciliation/mortgage_rental_use_integrity.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::engine {
namespace {

using domain::MortgageCategoryAmount;
using domain::MortgageRecordInputFields;
using domain::MortgageRentalUseBasis;
using domain::MortgageRentalUseMethod;

domain::LocalDate integrityDate(const char* text) {
    return *domain::LocalDate::parse(QString::fromLatin1(text));
}

domain::DomainId integrityId(const char* text) {
    return *domain::DomainId::parse(QString::fromLatin1(text));
}

constexpr char integrityLoan[] = "01890a5d-ac96-774b-9cce-b302099a8802";
constexpr char integrityTax[] = "01890a5d-ac96-774b-9cce-b302099a8803";
constexpr char integrityProfile[] = "01890a5d-ac96-774b-9cce-b302099a8804";

// A monthly statement of February 2024 with interest 1001, escrow 0 and two yearly amounts.
MortgageRecordInputFields integrityMonthly() {
    MortgageRecordInputFields f;
    f.kind = domain::MortgageRecordKind::monthlyStatement;
    f.propertyId = integrityId("01890a5d-ac96-774b-9cce-b302099a8801");
    f.currencyCode = QStringLiteral("USD");
    f.statementDate = integrityDate("2024-02-10");
    f.costMonth = integrityDate("2024-02-01");
    f.obligationId = integrityId(integrityLoan);
    f.providerLabel = QStringLiteral("Bank");
    f.interestMinor = 1001;
    f.escrowMinor = 0;
    f.amountEvidence = domain::MortgageAmountEvidence::amountDue;
    for (const char* category : {"propertyTax", "propertyInsurance"}) {
        f.categories.append(*MortgageCategoryAmount::fromJson(
            base::JsonObject{{"category", category},
                             {"obligation_id", integrityTax},
                             {"amount_minor", "5000"},
                             {"coverage_start", "2024-01-01"},
                             {"coverage_end", "2024-12-31"},
                             {"evidence", "reportedCost"},
                             {"provenance", "bill"},
                             {"no_cost_period_reviewed", false}}));
    }
    return f;
}

MortgageRentalUseBasis integrityEntry(QString key = QStringLiteral("monthly.interest")) {
    return MortgageRentalUseBasis{
        .componentKey = std::move(key),
        .serviceStart = integrityDate("2024-02-01"),
        .serviceEnd = integrityDate("2024-02-29"),
        .method = MortgageRentalUseMethod::rentedNights,
        .ratioNumerator = QStringLiteral("1"),
        .ratioDenominator = QStringLiteral("2"),
        .sourceAmountMinor = 1001,
        .allocatedMinor = 501,
        .currencyCode = QStringLiteral("USD"),
        .dependencyFingerprint = QString(64, u'a'),
        .provenance = QStringLiteral("nights"),
        .reviewedAt = *domain::Instant::parse(u"2024-03-01T00:00:00.000Z"),
        .profileId = std::nullopt,
    };
}

MortgageRentalUseBasis integrityYearly(const MortgageCategoryAmount& amount) {
    MortgageRentalUseBasis entry = integrityEntry(amount.key());
    entry.serviceStart = amount.coverageStart();
    entry.serviceEnd = amount.coverageEnd();
    entry.sourceAmountMinor = 5000;
    entry.allocatedMinor = 2500;
    return entry;
}

TEST(MortgageRentalUseIntegrityTest, EveryEntryMustFollowFromItsAmountAndRatio) {
    using Change = std::function<void(MortgageRecordInputFields&)>;
    const auto entry = [](std::function<void(MortgageRentalUseBasis&)> edit) -> Change {
        return [edit](MortgageRecordInputFields& f) {
            MortgageRentalUseBasis changed = integrityEntry();
            edit(changed);
            f.rentalUse = {changed};
        };
    };
    const auto ratio = [&entry](const char* numerator, const char* denominator,
                                std::int64_t allocated = 501) {
        return entry([=](MortgageRentalUseBasis& e) {
            e.ratioNumerator = QString::fromLatin1(numerator);
            e.ratioDenominator = QString::fromLatin1(denominator);
            e.allocatedMinor = allocated;
        });
    };
    struct Case {
        const char* name;
        Change change;
        bool passes;
    };
    const Case cases[] = {
        {"no entries", [](MortgageRecordInputFields&) {}, true},
        {"no entries in an unknown currency",
         [](MortgageRecordInputFields& f) { f.currencyCode = QStringLiteral("XYZ"); }, false},
        {"a half of 1001 is 501", ratio("1", "2"), true},
        {"a half of 1001 is not 500", ratio("1", "2", 500), false},
        {"two quarters are not reduced", ratio("2", "4"), false},
        {"zero over one", ratio("0", "1", 0), true},
        {"zero over two", ratio("0", "2", 0), false},
        {"above one", ratio("3", "2", 1502), false},
        {"a leading zero", ratio("01", "2"), false},
        {"no reduction at one", entry([](MortgageRentalUseBasis& e) {
             e.method = MortgageRentalUseMethod::noReduction;
             e.ratioNumerator = QStringLiteral("1");
             e.ratioDenominator = QStringLiteral("1");
             e.allocatedMinor = 1001;
         }),
         true},
        {"no reduction at a half",
         entry([](MortgageRentalUseBasis& e) { e.method = MortgageRentalUseMethod::noReduction; }),
         false},
        {"another service month",
         entry([](MortgageRentalUseBasis& e) { e.serviceEnd = integrityDate("2024-02-28"); }),
         false},
        {"an escrow of zero", entry([](MortgageRentalUseBasis& e) {
             e.componentKey = QStringLiteral("monthly.escrow");
             e.sourceAmountMinor = 0;
             e.allocatedMinor = 0;
         }),
         true},
        {"interest on an annual document",
         [&entry](MortgageRecordInputFields& f) {
             entry([](MortgageRentalUseBasis&) {})(f);
             f.kind = domain::MortgageRecordKind::annualDocument;
         },
         false},
        {"nights with a profile",
         entry([](MortgageRentalUseBasis& e) { e.profileId = integrityId(integrityProfile); }),
         false},
        {"an area share without a profile",
         entry([](MortgageRentalUseBasis& e) { e.method = MortgageRentalUseMethod::area; }), false},
        {"an area share with its profile", entry([](MortgageRentalUseBasis& e) {
             e.method = MortgageRentalUseMethod::area;
             e.profileId = integrityId(integrityProfile);
         }),
         true},
        {"an upper-case fingerprint",
         entry([](MortgageRentalUseBasis& e) { e.dependencyFingerprint = QString(64, u'A'); }),
         false},
        {"blank provenance",
         entry([](MortgageRentalUseBasis& e) { e.provenance = QStringLiteral("  "); }), false},
        {"another currency",
         entry([](MortgageRentalUseBasis& e) { e.currencyCode = QStringLiteral("EUR"); }), false},
        {"a yearly amount over its coverage",
         [](MortgageRecordInputFields& f) { f.rentalUse = {integrityYearly(f.categories[0])}; },
         true},
        {"a yearly amount over another period",
         [](MortgageRecordInputFields& f) {
             MortgageRentalUseBasis e = integrityYearly(f.categories[0]);
             e.serviceStart = integrityDate("2024-02-01");
             f.rentalUse = {e};
         },
         false},
        {"an unknown component",
         [](MortgageRecordInputFields& f) {
             MortgageRentalUseBasis e = integrityYearly(f.categories[0]);
             e.componentKey = QStringLiteral("propertyTax:other");
             f.rentalUse = {e};
         },
         false},
        {"four entries for two amounts",
         [](MortgageRecordInputFields& f) {
             MortgageRentalUseBasis escrow = integrityEntry(QStringLiteral("monthly.escrow"));
             escrow.sourceAmountMinor = 0;
             escrow.allocatedMinor = 0;
             f.rentalUse = {integrityEntry(), escrow, integrityYearly(f.categories[0]),
                            integrityYearly(f.categories[1])};
         },
         true},
        {"a fifth entry",
         [](MortgageRecordInputFields& f) {
             MortgageRentalUseBasis escrow = integrityEntry(QStringLiteral("monthly.escrow"));
             escrow.sourceAmountMinor = 0;
             escrow.allocatedMinor = 0;
             f.rentalUse = {integrityEntry(), escrow, integrityYearly(f.categories[0]),
                            integrityYearly(f.categories[1]), integrityEntry()};
         },
         false},
        {"one component twice",
         [](MortgageRecordInputFields& f) {
             f.rentalUse = {integrityEntry(), integrityEntry()};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MortgageRecordInputFields fields = integrityMonthly();
        c.change(fields);
        const auto result = requireMortgageRentalUseIntegrity(domain::MortgageRecordInput(fields));
        ASSERT_EQ(result.has_value(), c.passes);
        if (!result) {
            EXPECT_EQ(result.error(), QStringLiteral("mortgage_rental_use_invalid"));
        }
    }
}

}  // namespace
}  // namespace corvel::engine
