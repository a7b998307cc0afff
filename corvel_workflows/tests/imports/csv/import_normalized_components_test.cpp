#include "corvel_workflows/imports/csv/import_normalized_components.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <utility>

namespace corvel::workflows {
namespace {

using domain::ImportFinancialComponent;

TEST(ImportNormalizedComponentsTest, KeepsOrderAndValueAcrossTheMoveToTheHeap) {
    const ImportNormalizedComponent parts[] = {
        {ImportFinancialComponent::accommodationRevenue, 30000, QStringLiteral("USD")},
        {ImportFinancialComponent::cleaningRevenue, 5000, QStringLiteral("USD")},
        {ImportFinancialComponent::platformFee, -900, QStringLiteral("USD")},
        {ImportFinancialComponent::passThroughTax, 1200, QStringLiteral("EUR")},
    };
    ImportNormalizedComponents components;
    for (qsizetype count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        components.append(parts[count - 1]);
        ASSERT_EQ(components.size(), count);
        for (qsizetype index = 0; index < count; ++index) {
            EXPECT_EQ(components[index], parts[index]);
        }
        ImportNormalizedComponents copy = components;
        EXPECT_EQ(copy, components);
        ImportNormalizedComponents moved = std::move(copy);
        EXPECT_EQ(moved, components);
        copy = moved;
        EXPECT_EQ(copy, components);
    }
    EXPECT_NE(components, (ImportNormalizedComponents{parts[0], parts[1], parts[2]}));
    EXPECT_EQ(components, (ImportNormalizedComponents{parts[0], parts[1], parts[2], parts[3]}));
}

}  // namespace
}  // namespace corvel::workflows
