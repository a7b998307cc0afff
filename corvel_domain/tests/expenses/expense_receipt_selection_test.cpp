#include "corvel_domain/expenses/expense_receipt_selection.h"

#include "corvel_domain/tests/expenses/record_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using testing::hexOf;
using testing::idOf;

ExpenseReceiptLine line(std::int64_t amount, bool selected, bool taxable,
                        std::int64_t discount = 0) {
    return ExpenseReceiptLine::create(QStringLiteral("Item"), amount, discount, selected, taxable)
        .value();
}

ExpenseReceiptSplitLink explicitSplit(std::int64_t total) {
    return ExpenseReceiptSplitLink::create(idOf(9), 0, 2, total, hexOf('a'),
                                           ReceiptTaxMode::explicitTax, std::nullopt, std::nullopt,
                                           10)
        .value();
}

void expectItemsError(const std::expected<ExpenseReceiptSelection, DomainError>& result,
                      const char* message = "Check receipt items and sales tax.") {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), QString::fromLatin1(message));
}

TEST(ExpenseReceiptLineTest, LineRules) {
    EXPECT_TRUE(ExpenseReceiptLine::create(QString(120, u'x'), 1, 0, true, false).has_value());
    EXPECT_FALSE(ExpenseReceiptLine::create(QString(121, u'x'), 1, 0, true, false).has_value());
    EXPECT_FALSE(ExpenseReceiptLine::create(QStringLiteral("  "), 1, 0, true, false).has_value());
    EXPECT_TRUE(ExpenseReceiptLine::create(QStringLiteral("a"), 5, 5, true, false).has_value());
    EXPECT_FALSE(ExpenseReceiptLine::create(QStringLiteral("a"), 5, 6, true, false).has_value());
    EXPECT_FALSE(ExpenseReceiptLine::create(QStringLiteral("a"), 0, 0, true, false).has_value());
    EXPECT_TRUE(ExpenseReceiptLine::create(QStringLiteral("a"), 100'000'000'000, 0, true, false)
                    .has_value());
    EXPECT_FALSE(ExpenseReceiptLine::create(QStringLiteral("a"), 100'000'000'001, 0, true, false)
                     .has_value());
}

TEST(ExpenseReceiptSelectionTest, LineCountAndSelection) {
    QList<ExpenseReceiptLine> lines(200, line(1, true, false));
    EXPECT_TRUE(ExpenseReceiptSelection::create(lines, ReceiptTaxMode::explicitTax, std::nullopt, 0,
                                                std::nullopt)
                    .has_value());
    lines.append(line(1, true, false));
    expectItemsError(ExpenseReceiptSelection::create(lines, ReceiptTaxMode::explicitTax,
                                                     std::nullopt, 0, std::nullopt));
    expectItemsError(ExpenseReceiptSelection::create(
        {line(1, false, false)}, ReceiptTaxMode::explicitTax, std::nullopt, 0, std::nullopt));
}

TEST(ExpenseReceiptSelectionTest, ProportionalTaxRoundsHalfUp) {
    struct Case {
        std::int64_t tax;
        std::int64_t selectedTaxable;
        std::int64_t taxableTotal;
        std::int64_t expected;
    };
    for (const Case& c : {Case{100, 100, 300, 33}, Case{100, 150, 300, 50}, Case{3, 50, 300, 1},
                          Case{100'000'000'000, 99'999'999'999, 100'000'000'000, 99'999'999'999}}) {
        QList<ExpenseReceiptLine> lines{line(c.selectedTaxable, true, true)};
        lines.append(line(c.taxableTotal - c.selectedTaxable + 1, false, true, 1));
        const auto selection = ExpenseReceiptSelection::create(lines, ReceiptTaxMode::proportional,
                                                               c.tax, std::nullopt, std::nullopt);
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(selection->taxableSubtotalMinor(), c.taxableTotal);
        EXPECT_EQ(selection->selectedTaxMinor(), c.expected) << c.tax << "/" << c.selectedTaxable;
    }
}

TEST(ExpenseReceiptSelectionTest, ProportionalWithoutTaxableLines) {
    const QList<ExpenseReceiptLine> lines{line(500, true, false)};
    const auto zero = ExpenseReceiptSelection::create(lines, ReceiptTaxMode::proportional, 0,
                                                      std::nullopt, std::nullopt);
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->selectedTaxMinor(), 0);
    expectItemsError(ExpenseReceiptSelection::create(lines, ReceiptTaxMode::proportional, 1,
                                                     std::nullopt, std::nullopt));
    expectItemsError(ExpenseReceiptSelection::create(lines, ReceiptTaxMode::proportional,
                                                     std::nullopt, std::nullopt, std::nullopt));
    expectItemsError(
        ExpenseReceiptSelection::create(lines, ReceiptTaxMode::proportional, 0, std::nullopt, 5));
}

TEST(ExpenseReceiptSelectionTest, RateMode) {
    const auto selection =
        ExpenseReceiptSelection::create({line(1999, true, true), line(50, true, false)},
                                        ReceiptTaxMode::rate, std::nullopt, std::nullopt, 72500);
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->selectedTaxMinor(), 145);
    EXPECT_EQ(selection->selectedSubtotalMinor(), 2049);
    expectItemsError(ExpenseReceiptSelection::create({line(1, true, true)}, ReceiptTaxMode::rate, 0,
                                                     std::nullopt, 72500));
    expectItemsError(ExpenseReceiptSelection::create({line(1, true, true)}, ReceiptTaxMode::rate,
                                                     std::nullopt, std::nullopt, 1'000'001));
}

TEST(ExpenseReceiptSelectionTest, SplitMembersNeedExplicitTaxWithinTheGroupTotal) {
    const QList<ExpenseReceiptLine> lines{line(1000, true, true)};
    EXPECT_TRUE(ExpenseReceiptSelection::create(lines, ReceiptTaxMode::explicitTax, std::nullopt,
                                                10, std::nullopt, explicitSplit(1010))
                    .has_value());
    expectItemsError(
        ExpenseReceiptSelection::create(lines, ReceiptTaxMode::explicitTax, std::nullopt, 10,
                                        std::nullopt, explicitSplit(1009)),
        "Check the category split total.");
    expectItemsError(
        ExpenseReceiptSelection::create(lines, ReceiptTaxMode::proportional, 10, std::nullopt,
                                        std::nullopt, explicitSplit(5000)),
        "Check the category split total.");
    expectItemsError(ExpenseReceiptSelection::create(lines, ReceiptTaxMode::rate, std::nullopt,
                                                     std::nullopt, 0, explicitSplit(5000)),
                     "Check the category split total.");
}

TEST(ExpenseReceiptSplitLinkTest, Rules) {
    const auto make = [](std::int64_t index, std::int64_t count, std::int64_t total,
                         ReceiptTaxMode mode, std::optional<std::int64_t> receiptTax,
                         std::optional<std::int64_t> rate) {
        return ExpenseReceiptSplitLink::create(idOf(1), index, count, total, hexOf('b'), mode,
                                               receiptTax, rate, 5);
    };
    EXPECT_TRUE(make(1, 2, 1, ReceiptTaxMode::proportional, 5, std::nullopt).has_value());
    EXPECT_TRUE(make(19, 20, 20'100'000'000'000, ReceiptTaxMode::rate, std::nullopt, 0));
    EXPECT_FALSE(make(2, 2, 10, ReceiptTaxMode::explicitTax, std::nullopt, std::nullopt));
    EXPECT_FALSE(make(0, 21, 10, ReceiptTaxMode::explicitTax, std::nullopt, std::nullopt));
    EXPECT_FALSE(
        make(0, 2, 20'100'000'000'001, ReceiptTaxMode::explicitTax, std::nullopt, std::nullopt));
    EXPECT_FALSE(make(0, 2, 10, ReceiptTaxMode::proportional, 4, std::nullopt));  // below selected
    EXPECT_FALSE(make(0, 2, 10, ReceiptTaxMode::explicitTax, 5, std::nullopt));
    EXPECT_FALSE(make(0, 2, 10, ReceiptTaxMode::rate, std::nullopt, std::nullopt));
    const auto error = make(0, 1, 10, ReceiptTaxMode::explicitTax, std::nullopt, std::nullopt);
    EXPECT_EQ(error.error().message(), QStringLiteral("Invalid receipt category split."));
}

TEST(ExpenseReceiptSelectionTest, DecodesEveryVersionAndWritesStableText) {
    const QString split =
        QStringLiteral(
            R"({"groupId":"018f1f6e-3b2a-7c4d-8e5f-000000000001","memberIndex":0,"memberCount":2,)"
            R"("totalMinor":9223372036854,"planFingerprint":"%1","originalTaxMode":"rate",)"
            R"("originalReceiptTax":null,"originalSelectedTax":10,"originalTaxRatePpm":72500})")
            .arg(hexOf('c'));
    const QStringList texts{
        QStringLiteral(
            R"({"version":1,"lines":[{"label":"A","amount":100,"selected":true,"taxable":true}],)"
            R"("taxMode":"proportional","receiptTax":7,"selectedTax":null})"),
        QStringLiteral(
            R"({"version":2,"lines":[{"label":"A","amount":100000000000,"discount":1,"selected":true,"taxable":false}],)"
            R"("taxMode":"explicit","receiptTax":null,"selectedTax":100000000000})"),
        QStringLiteral(
            R"({"version":3,"lines":[{"label":"A","amount":100,"discount":0,"selected":true,"taxable":true}],)"
            R"("taxMode":"explicit","receiptTax":null,"selectedTax":10,"split":%1})")
            .arg(QString(split)
                     .replace(QStringLiteral(",\"originalTaxRatePpm\":72500"), QString())
                     .replace(QStringLiteral("\"rate\""), QStringLiteral("\"explicit\""))),
        QStringLiteral(
            R"({"version":4,"lines":[{"label":"A","amount":100,"discount":0,"selected":true,"taxable":true}],)"
            R"("taxMode":"explicit","receiptTax":null,"selectedTax":10,"split":%1,"taxRatePpm":null})")
            .arg(split),
        QStringLiteral(
            R"({"version":4,"lines":[{"label":"A","amount":1999,"discount":0,"selected":true,"taxable":true}],)"
            R"("taxMode":"rate","receiptTax":null,"selectedTax":null,"split":null,"taxRatePpm":72500})"),
    };
    for (const QString& text : texts) {
        const auto first = ExpenseReceiptSelection::decode(text);
        ASSERT_TRUE(first.has_value()) << text.toStdString();
        const QString written = first->encode();
        const auto second = ExpenseReceiptSelection::decode(written);
        ASSERT_TRUE(second.has_value()) << written.toStdString();
        EXPECT_EQ(*first, *second);
        EXPECT_EQ(second->encode(), written);
        if (first->storedVersion() > 1 && !text.contains(u"\"version\":1")) {
            EXPECT_EQ(written, text);  // the canonical forms of versions 2 to 4 are kept as read
        }
    }
}

TEST(ExpenseReceiptSelectionTest, UnreadableTexts) {
    const QStringList texts{
        QStringLiteral("[]"),
        QStringLiteral("not json"),
        QStringLiteral(
            R"({"version":5,"lines":[{"label":"A","amount":1,"discount":0,"selected":true,"taxable":true}],)"
            R"("taxMode":"explicit","receiptTax":null,"selectedTax":0})"),
        QStringLiteral(
            R"({"version":3,"lines":[{"label":"A","amount":1,"discount":0,"selected":true,"taxable":true}],)"
            R"("taxMode":"explicit","receiptTax":null,"selectedTax":0})"),
        QStringLiteral(
            R"({"version":2,"lines":[{"label":"A","amount":1,"selected":true,"taxable":true}],)"
            R"("taxMode":"explicit","receiptTax":null,"selectedTax":0})"),
        QStringLiteral(
            R"({"version":2,"lines":[{"label":"A","amount":1,"discount":0,"selected":true,"taxable":true}],)"
            R"("taxMode":"Explicit","receiptTax":null,"selectedTax":0})"),
        QStringLiteral(
            R"({"version":2,"lines":[{"label":"A","amount":1,"discount":0,"selected":true,"taxable":true}],)"
            R"("taxMode":"explicit","receiptTax":null,"selectedTax":-1})"),
    };
    for (const QString& text : texts) {
        const auto result = ExpenseReceiptSelection::decode(text);
        ASSERT_FALSE(result.has_value()) << text.toStdString();
        EXPECT_EQ(result.error().message(), QStringLiteral("Receipt details could not be read."));
    }
}

TEST(ReceiptTaxRateTest, ParseFormatAndApply) {
    EXPECT_EQ(parseReceiptTaxRate(u"7.25"), 72500);
    EXPECT_EQ(parseReceiptTaxRate(u"7.2500"), 72500);
    EXPECT_EQ(parseReceiptTaxRate(u"07.25"), 72500);
    EXPECT_EQ(parseReceiptTaxRate(u"  100 "), 1'000'000);
    for (const char16_t* text : {u"100.5", u"1000", u"-1", u"7.", u".5", u"7.12345", u""}) {
        EXPECT_FALSE(parseReceiptTaxRate(text).has_value());
    }
    EXPECT_EQ(formatReceiptTaxRate(72500), QStringLiteral("7.25"));
    EXPECT_EQ(formatReceiptTaxRate(1'000'000), QStringLiteral("100"));
    EXPECT_EQ(formatReceiptTaxRate(5), QStringLiteral("0.0005"));
    EXPECT_EQ(receiptTaxAtRate(1999, 72500), 145);
    EXPECT_EQ(receiptTaxAtRate(9'223'372'036'854'775'807, 1'000'000), 9'223'372'036'854'775'807);
    EXPECT_EQ(receiptTaxAtRate(-1, 5).error().message(),
              QStringLiteral("Check the selected items and tax rate."));
    EXPECT_FALSE(receiptTaxAtRate(1, 1'000'001).has_value());
}

}  // namespace
}  // namespace corvel::domain
