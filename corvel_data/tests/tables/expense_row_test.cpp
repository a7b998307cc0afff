#include "corvel_base/json/json.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/expense_rows_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using testing::customCategorySlots;
using testing::expenseRowsCategory;
using testing::expenseRowsProperty;
using testing::propertyExpenseFields;
using testing::propertySlots;
using testing::typedRowsId;

TEST(ExpenseRow, JsonHasEveryFieldInColumnOrderWithNullsAsNull) {
    ExpenseRow::Fields fields = propertyExpenseFields(typedRowsId(60));
    fields.vendorLabel = QStringLiteral("Pool Co");
    const ExpenseRow row(fields);
    const base::JsonObject json = row.toJson();
    const QStringList expectedKeys{"id",
                                   "portfolioId",
                                   "categoryId",
                                   "expenseDate",
                                   "serviceStartDate",
                                   "serviceEndDate",
                                   "originalAmountMinor",
                                   "originalCurrencyCode",
                                   "sourceKind",
                                   "sourceKey",
                                   "sourceFingerprint",
                                   "importLinkKey",
                                   "vendorLabel",
                                   "notes",
                                   "receiptExpectation",
                                   "reviewState",
                                   "treatmentKind",
                                   "targetKind",
                                   "targetRefId",
                                   "targetSnapshotJson",
                                   "allocationState",
                                   "authorityRevision",
                                   "createdAt",
                                   "updatedAt",
                                   "archivedAt",
                                   "paidInFullDate"};
    QStringList keys;
    for (const TypedColumn& column : ExpenseRowsTable::instance().columns()) {
        keys << column.fieldName;
    }
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(json.size(), 26);
    EXPECT_TRUE(QString::fromUtf8(base::writeCompactJson(json))
                    .startsWith(QStringLiteral("{\"id\":\"01890a5d-ac96-7000-8000-000000000060\","
                                               "\"portfolioId\":")));
    EXPECT_EQ(json.value(QStringLiteral("originalAmountMinor")), base::JsonValue(4000));
    EXPECT_EQ(json.value(QStringLiteral("vendorLabel")),
              base::JsonValue(QStringLiteral("Pool Co")));
    ASSERT_TRUE(json.contains(QStringLiteral("notes")));
    EXPECT_TRUE(json.value(QStringLiteral("notes")).isNull());
    EXPECT_EQ(ExpenseRowsTable::instance().customConstraints().size(), 22);
    EXPECT_TRUE(ExpenseRowsTable::instance().companionClassName().isEmpty());
    EXPECT_TRUE(row.toString().endsWith(QStringLiteral("archivedAt: null, paidInFullDate: null)")));
}

// A listing in USD and a custom category, so that only the case's own change can refuse the
// expense.
class ExpenseRowFile : public testing::TypedRowsTest {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        written(
            insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(expenseRowsProperty))));
        written(insertCompanion(
            db, ExpenseCategoryRowsCompanion(customCategorySlots(expenseRowsCategory))));
        written(insertCompanion(db, PropertyGroupScopeRowsCompanion::insert(
                                        typedRowsId(20), testing::typedRowsPortfolio, "Coast",
                                        testing::typedRowsInstant, testing::typedRowsInstant)));
    }
};

// The live table carries columns after the declared ones: a read of every column ignores them.
TEST_F(ExpenseRowFile, StoredExpenseReadsBackPastTheAppendedColumns) {
    ExpenseRow::Fields fields = propertyExpenseFields(typedRowsId(60));
    fields.serviceStartDate = QStringLiteral("2025-02-01");
    fields.serviceEndDate = QStringLiteral("2025-03-01");
    fields.paidInFullDate = QStringLiteral("2025-03-02");
    const ExpenseRow row(fields);
    written(insertRow(db, row));

    const QList<ResultRow> stored = resultRows(QStringLiteral("SELECT * FROM expenses"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].contains(QStringLiteral("utility_service_ids_json")));
    const auto read = ExpenseRowsTable::instance().map(stored[0]);
    ASSERT_TRUE(read.has_value()) << read.error().detail().toStdString();
    EXPECT_EQ(*read, row);
    EXPECT_EQ(read->serviceEndDate(), QStringLiteral("2025-03-01"));
    EXPECT_EQ(read->authorityRevision(), 1);

    ResultRow missingTarget = stored[0];
    missingTarget.insert(QStringLiteral("target_kind"), nullptr);
    EXPECT_FALSE(ExpenseRowsTable::instance().map(missingTarget).has_value());
}

TEST_F(ExpenseRowFile, TableChecksDecideWhichExpensesAreStored) {
    using Change = std::function<void(ExpenseRow::Fields&)>;
    const auto service = [](std::optional<QString> start, std::optional<QString> end) {
        return Change([start, end](ExpenseRow::Fields& fields) {
            fields.serviceStartDate = start;
            fields.serviceEndDate = end;
        });
    };
    const auto groupTarget = [](const char* allocation) {
        return Change([allocation](ExpenseRow::Fields& fields) {
            fields.targetKind = QStringLiteral("propertyGroup");
            fields.targetRefId = typedRowsId(20);
            fields.allocationState = QString::fromLatin1(allocation);
        });
    };
    struct Case {
        const char* name;
        Change change;
        bool stored;
    };
    const Case cases[] = {
        {"Unchanged", [](auto&) {}, true},
        {"StartOnly", service(QStringLiteral("2025-02-01"), std::nullopt), false},
        {"EndEqualsStart", service(QStringLiteral("2025-02-01"), QStringLiteral("2025-02-01")),
         false},
        {"EndDayAfterStart", service(QStringLiteral("2025-02-01"), QStringLiteral("2025-02-02")),
         true},
        {"AmountZero", [](auto& f) { f.originalAmountMinor = 0; }, false},
        {"AmountOne", [](auto& f) { f.originalAmountMinor = 1; }, true},
        {"LowerCaseCurrency", [](auto& f) { f.originalCurrencyCode = QStringLiteral("usd"); },
         false},
        {"UpperCaseFingerprint", [](auto& f) { f.sourceFingerprint = QString(64, u'A'); }, false},
        {"LowerCaseFingerprint", [](auto& f) { f.sourceFingerprint = QString(64, u'a'); }, true},
        {"PropertyWithSnapshot",
         [](auto& f) {
             f.targetSnapshotJson = QStringLiteral("[\"%1\"]").arg(expenseRowsProperty);
         },
         false},
        {"EmptySelection",
         [](auto& f) {
             f.targetKind = QStringLiteral("selectedProperties");
             f.targetRefId = std::nullopt;
             f.targetSnapshotJson = QStringLiteral("[]");
             f.allocationState = QStringLiteral("required");
         },
         false},
        {"PortfolioWithReference",
         [](auto& f) {
             f.targetKind = QStringLiteral("portfolio");
             f.allocationState = QStringLiteral("retainedShared");
         },
         false},
        {"PropertyCommitted", [](auto& f) { f.allocationState = QStringLiteral("committed"); },
         false},
        {"GroupNotRequired", groupTarget("notRequired"), false},
        {"GroupRequired", groupTarget("required"), true},
        {"RevisionZero", [](auto& f) { f.authorityRevision = 0; }, false},
    };
    int number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = typedRowsId(number++);
        ExpenseRow::Fields fields = propertyExpenseFields(id);
        c.change(fields);
        const auto inserted = insertRow(db, ExpenseRow(fields));
        EXPECT_EQ(inserted.has_value(), c.stored)
            << (inserted ? std::string() : testing::describe(inserted.error()));
        EXPECT_EQ(
            rows(db,
                 QStringLiteral("SELECT count(*) FROM expenses WHERE id = '%1'").arg(id).toUtf8()),
            QStringList{c.stored ? "1" : "0"});
    }
}

}  // namespace
}  // namespace corvel::data
