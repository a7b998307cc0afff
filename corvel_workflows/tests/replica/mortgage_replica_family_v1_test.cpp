#include "corvel_data/tests/replica/mortgage_fixtures.h"
#include "corvel_workflows/replica/replica_families_v1.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace data::testing;

// The mortgage family decodes record inputs through the engine's rental-use and building checks,
// in that order; a listing statement needs neither a rental-use entry nor a split.
TEST(MortgageReplicaFamilyV1Test, RecordInputsPassTheEngineChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(domain::MortgageRecordInputFields&)> edit;
        const char* code;
    };
    const Case cases[] = {
        {"a listing statement", [](auto&) {}, ""},
        {"an unknown currency", [](auto& f) { f.currencyCode = QStringLiteral("ZZZ"); },
         "mortgage_rental_use_invalid"},
        {"an allocation view", [](auto& f) { f.allocationViewOf = mgId(mgAnnual); },
         "mortgage_allocation_view_not_a_record"},
        {"a building statement without its splits",
         [](auto& f) {
             f.propertyId.reset();
             f.buildingGroupId = mgId(mgTaxAccount);
             f.costMonth = mgDate("2024-03-01");
         },
         "mortgage_building_review_required"},
    };
    const auto check = replicaMortgageInputCheckV1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = mgMonthlyFields();
        c.edit(fields);
        const auto checked =
            check(domain::MortgageRecordInput(fields), mgId(mgPortfolio), mgId(mgMonthly), 1);
        EXPECT_EQ(checked ? QString() : checked.error().code, QString::fromLatin1(c.code));
    }
}

}  // namespace
}  // namespace corvel::workflows
