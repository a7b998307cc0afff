#pragma once

#include "corvel_data/tables/expense_category_row.h"
#include "corvel_data/tables/expense_row.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <QString>

namespace corvel::data::testing {

inline const QString expenseRowsCategory = typedRowsId(50);
inline const QString expenseRowsProperty = typedRowsId(10);

// A custom category with every slot but isUtilityService present.
inline ExpenseCategoryRowsCompanion::Slots customCategorySlots(const QString& id) {
    ExpenseCategoryRowsCompanion::Slots given;
    given.id = id;
    given.portfolioId = typedRowsPortfolio;
    given.origin = QStringLiteral("custom");
    given.builtInKey = std::nullopt;
    given.displayName = QStringLiteral("Pool care");
    given.displayOrder = std::int64_t{40};
    given.receiptExpectation = QStringLiteral("expected");
    given.allowedTreatmentsJson = QStringLiteral("[\"operating\"]");
    given.createdAt = typedRowsInstant;
    given.updatedAt = typedRowsInstant;
    given.archivedAt = std::nullopt;
    return given;
}

// 4000 USD of the custom category on the listing, entered by hand.
inline ExpenseRow::Fields propertyExpenseFields(const QString& id) {
    return {.id = id,
            .portfolioId = typedRowsPortfolio,
            .categoryId = expenseRowsCategory,
            .expenseDate = QStringLiteral("2025-03-01"),
            .serviceStartDate = std::nullopt,
            .serviceEndDate = std::nullopt,
            .originalAmountMinor = 4000,
            .originalCurrencyCode = QStringLiteral("USD"),
            .sourceKind = QStringLiteral("manual"),
            .sourceKey = std::nullopt,
            .sourceFingerprint = std::nullopt,
            .importLinkKey = std::nullopt,
            .vendorLabel = std::nullopt,
            .notes = std::nullopt,
            .receiptExpectation = QStringLiteral("optional"),
            .reviewState = QStringLiteral("pending"),
            .treatmentKind = QStringLiteral("unreviewed"),
            .targetKind = QStringLiteral("property"),
            .targetRefId = expenseRowsProperty,
            .targetSnapshotJson = std::nullopt,
            .allocationState = QStringLiteral("notRequired"),
            .authorityRevision = 1,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt,
            .paidInFullDate = std::nullopt};
}

}  // namespace corvel::data::testing
