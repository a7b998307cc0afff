#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/expense_rows_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using testing::customCategorySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

QStringList expenseCategoryWrittenColumns(const ColumnValues& values) {
    QStringList names;
    for (const auto& [name, value] : values) {
        names << name;
    }
    return names;
}

ExpenseCategoryRowsCompanion::Slots builtInCategorySlots(const QString& id, const QString& key) {
    ExpenseCategoryRowsCompanion::Slots given = customCategorySlots(id);
    given.origin = QStringLiteral("builtIn");
    given.builtInKey = key;
    return given;
}

TEST(ExpenseCategoryRow, TableIsDeclaredWithItsFieldsKindsAndChecks) {
    const ExpenseCategoryRowsTable& table = ExpenseCategoryRowsTable::instance();
    QStringList fields;
    for (const TypedColumn& column : table.columns()) {
        fields << column.fieldName +
                      (column.kind == TypedValueKind::integer   ? "#"
                       : column.kind == TypedValueKind::boolean ? "!"
                                                                : "") +
                      (column.nullable ? "?" : "");
    }
    EXPECT_EQ(fields.join(u' '),
              QStringLiteral("id portfolioId origin builtInKey? displayName displayOrder# "
                             "receiptExpectation allowedTreatmentsJson createdAt updatedAt "
                             "archivedAt? isUtilityService!"));
    EXPECT_EQ(table.tableName(), QStringLiteral("expense_categories"));
    EXPECT_EQ(table.primaryKey(), QStringList{"id"});
    EXPECT_EQ(table.customConstraints().size(), 10);
    EXPECT_EQ(table.rowClassName(), QStringLiteral("ExpenseCategoryRow"));
    EXPECT_EQ(table.companionClassName(), QStringLiteral("ExpenseCategoryRowsCompanion"));
}

TEST(ExpenseCategoryRow, RowWritesItsKeyOnlyWhenItHasOneAndPrintsTheFlagLast) {
    const ExpenseCategoryRow custom({.id = typedRowsId(50),
                                     .portfolioId = typedRowsPortfolio,
                                     .origin = QStringLiteral("custom"),
                                     .builtInKey = std::nullopt,
                                     .displayName = QStringLiteral("Pool care"),
                                     .displayOrder = 40,
                                     .receiptExpectation = QStringLiteral("expected"),
                                     .allowedTreatmentsJson = QStringLiteral("[\"operating\"]"),
                                     .createdAt = typedRowsInstant,
                                     .updatedAt = typedRowsInstant,
                                     .archivedAt = std::nullopt,
                                     .isUtilityService = true});
    EXPECT_EQ(expenseCategoryWrittenColumns(custom.columnValues()),
              (QStringList{"id", "portfolio_id", "origin", "display_name", "display_order",
                           "receipt_expectation", "allowed_treatments_json", "created_at",
                           "updated_at", "is_utility_service"}));
    EXPECT_EQ(custom.columnValues().last().second, SqlValue{std::int64_t{1}});
    EXPECT_TRUE(custom.toString().startsWith(
        QStringLiteral("ExpenseCategoryRow(id: 01890a5d-ac96-7000-8000-000000000050, ")));
    EXPECT_TRUE(
        custom.toString().endsWith(QStringLiteral("archivedAt: null, isUtilityService: true)")));
}

// An insert must give every column without a default; an update may give any of them.
TEST(ExpenseCategoryRow, CompanionInsertWithoutOrderIsRefusedAndTheSameUpdatePasses) {
    ExpenseCategoryRowsCompanion::Slots withoutOrder = customCategorySlots(typedRowsId(50));
    withoutOrder.displayOrder = {};
    const ExpenseCategoryRowsCompanion companion(withoutOrder);
    const TypedTable& table = ExpenseCategoryRowsTable::instance();

    const IntegrityVerification insert = table.validateIntegrity(companion, true);
    EXPECT_EQ(insert.failingFields(), QStringList{"displayOrder"});
    EXPECT_TRUE(table.validateIntegrity(companion, false).isValid());
    EXPECT_EQ(
        table.validateIntegrity(ExpenseCategoryRowsCompanion(), true).failingFields(),
        (QStringList{"id", "portfolioId", "origin", "displayName", "displayOrder",
                     "receiptExpectation", "allowedTreatmentsJson", "createdAt", "updatedAt"}));

    ExpenseCategoryRowsCompanion::Slots rename;
    rename.displayName = QStringLiteral("Pool");
    rename.archivedAt = std::nullopt;
    const ExpenseCategoryRowsCompanion update(rename);
    EXPECT_EQ(expenseCategoryWrittenColumns(update.columnValues()),
              (QStringList{"display_name", "archived_at"}));
    EXPECT_EQ(update.toString(),
              QStringLiteral("ExpenseCategoryRowsCompanion(id: absent, portfolioId: absent, "
                             "origin: absent, builtInKey: absent, displayName: present(Pool), "
                             "displayOrder: absent, receiptExpectation: absent, "
                             "allowedTreatmentsJson: absent, createdAt: absent, updatedAt: "
                             "absent, archivedAt: present(null), isUtilityService: absent, "
                             "rowid: absent)"));
}

class ExpenseCategoryRowFile : public testing::TypedRowsTest {};

// A utility category written through the companion reads back equal, also from a join that
// names its columns under "c.".
TEST_F(ExpenseCategoryRowFile, InsertedCategoryReadsBackWithAndWithoutPrefix) {
    ExpenseCategoryRowsCompanion::Slots given =
        builtInCategorySlots(typedRowsId(50), QStringLiteral("water"));
    given.isUtilityService = true;
    written(insertCompanion(db, ExpenseCategoryRowsCompanion(given)));

    const ExpenseCategoryRow expected({.id = typedRowsId(50),
                                       .portfolioId = typedRowsPortfolio,
                                       .origin = QStringLiteral("builtIn"),
                                       .builtInKey = QStringLiteral("water"),
                                       .displayName = QStringLiteral("Pool care"),
                                       .displayOrder = 40,
                                       .receiptExpectation = QStringLiteral("expected"),
                                       .allowedTreatmentsJson = QStringLiteral("[\"operating\"]"),
                                       .createdAt = typedRowsInstant,
                                       .updatedAt = typedRowsInstant,
                                       .archivedAt = std::nullopt,
                                       .isUtilityService = true});
    const ExpenseCategoryRowsTable& table = ExpenseCategoryRowsTable::instance();
    const QList<ResultRow> plain = resultRows(QStringLiteral("SELECT * FROM expense_categories"));
    const QList<ResultRow> joined =
        resultRows(QStringLiteral("SELECT f.id, %1 FROM portfolios f JOIN expense_categories c ON "
                                  "c.portfolio_id = f.id")
                       .arg(table.selectColumns(u"c")));
    ASSERT_EQ(plain.size(), 1);
    ASSERT_EQ(joined.size(), 1);
    const auto read = table.map(plain[0]);
    ASSERT_TRUE(read.has_value()) << read.error().detail().toStdString();
    EXPECT_EQ(*read, expected);
    EXPECT_TRUE(read->isUtilityService());
    const auto prefixed = table.map(joined[0], u"c");
    ASSERT_TRUE(prefixed.has_value()) << prefixed.error().detail().toStdString();
    EXPECT_EQ(*prefixed, expected);
    EXPECT_EQ(qHash(*prefixed), qHash(expected));
}

TEST_F(ExpenseCategoryRowFile, TableChecksDecideWhichCategoriesAreStored) {
    using Change = std::function<void(ExpenseCategoryRowsCompanion::Slots&)>;
    const auto key = [](int length) {
        return Change([length](ExpenseCategoryRowsCompanion::Slots& given) {
            given.origin = QStringLiteral("builtIn");
            given.builtInKey = QString(length, u'k');
        });
    };
    const auto order = [](std::int64_t value) {
        return Change(
            [value](ExpenseCategoryRowsCompanion::Slots& given) { given.displayOrder = value; });
    };
    const auto treatments = [](QString json) {
        return Change([json](ExpenseCategoryRowsCompanion::Slots& given) {
            given.allowedTreatmentsJson = json;
        });
    };
    const QString six = QStringLiteral(
        "[\"unreviewed\",\"operating\",\"financingPrincipal\",\"financingInterest\","
        "\"capitalReview\",\"personalSharedUseReview\"]");
    struct Case {
        const char* name;
        Change change;
        bool stored;
    };
    const Case cases[] = {
        {"BuiltInKeyOfTwo", key(2), false},
        {"BuiltInKeyOfThree", key(3), true},
        {"BuiltInKeyOfSixtyFour", key(64), true},
        {"BuiltInKeyOfSixtyFive", key(65), false},
        {"CustomWithKey", [](auto& given) { given.builtInKey = QStringLiteral("cleaning"); },
         false},
        {"OrderZero", order(0), true},
        {"OrderMillion", order(1000000), true},
        {"OrderNegative", order(-1), false},
        {"OrderAboveMillion", order(1000001), false},
        {"NoTreatments", treatments(QStringLiteral("[]")), false},
        {"SixTreatments", treatments(six), true},
        {"SevenTreatments", treatments(six.chopped(1) + QStringLiteral(",\"operating\"]")), false},
        {"TreatmentObject", treatments(QStringLiteral("{\"operating\":true}")), false},
        {"TreatmentTextOver240", treatments(QStringLiteral("[\"%1\"]").arg(QString(237, u'o'))),
         false},
        {"CreatedWithoutZ",
         [](auto& given) { given.createdAt = QStringLiteral("2025-03-01T10:00:00.000"); }, false},
        {"UpdatedWithoutZ",
         [](auto& given) { given.updatedAt = QStringLiteral("2025-03-01T10:00:00.000"); }, false},
        {"ArchivedWithoutZ",
         [](auto& given) { given.archivedAt = QStringLiteral("2025-03-01T10:00:00.000"); }, false},
        {"ArchivedWithZ", [](auto& given) { given.archivedAt = typedRowsInstant; }, true},
    };
    int number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = typedRowsId(number++);
        ExpenseCategoryRowsCompanion::Slots given = customCategorySlots(id);
        c.change(given);
        const auto inserted = insertCompanion(db, ExpenseCategoryRowsCompanion(given));
        EXPECT_EQ(inserted.has_value(), c.stored);
        if (!c.stored && !inserted) {
            EXPECT_TRUE(std::holds_alternative<sqlite::SqliteError>(inserted.error()));
        }
        EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM expense_categories WHERE id = '%1'")
                               .arg(id)
                               .toUtf8()),
                  QStringList{c.stored ? "1" : "0"});
    }
}

}  // namespace
}  // namespace corvel::data
