#include "corvel_workflows/imports/csv/import_row_text.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace corvel::workflows {
namespace {

struct RowTextCase {
    const char* name;
    std::optional<QString> text;
    bool own;
};

ImportRowText rowTextOf(const RowTextCase& testCase) {
    if (!testCase.text) {
        return ImportRowText(std::nullopt);
    }
    return testCase.own ? ImportRowText::own(*testCase.text) : ImportRowText(*testCase.text);
}

// Every kind of text keeps its value through copies, moves and assignments, and a copy stays
// whole after the text it was copied from is gone.
TEST(ImportRowTextTest, KeepsItsValueThroughCopiesAndMoves) {
    const RowTextCase cases[] = {
        {"none", std::nullopt, false},
        {"empty", QString(), false},
        {"shared", QStringLiteral("USD"), false},
        {"own", QStringLiteral("PAY-1"), true},
        {"too long to share", QString(65, u'k'), false},
        {"not ASCII", QStringLiteral("\u20AC\u00E9"), false},
    };
    for (const RowTextCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto original = std::make_unique<ImportRowText>(rowTextOf(testCase));
        EXPECT_EQ(original->value(), testCase.text);
        EXPECT_EQ(original->hasValue(), testCase.text.has_value());
        EXPECT_EQ(original->text(), testCase.text.value_or(QString()));

        ImportRowText copy(*original);
        ImportRowText assigned = ImportRowText(QStringLiteral("EUR"));
        assigned = *original;
        original.reset();
        EXPECT_EQ(copy.value(), testCase.text);
        EXPECT_EQ(assigned.value(), testCase.text);
        EXPECT_EQ(copy, assigned);

        ImportRowText moved(std::move(copy));
        EXPECT_EQ(moved.value(), testCase.text);
        ImportRowText target = ImportRowText::own(QStringLiteral("before"));
        target = std::move(moved);
        EXPECT_EQ(target.value(), testCase.text);
        target = target;
        EXPECT_EQ(target.value(), testCase.text);
    }
}

TEST(ImportRowTextTest, EqualsByTextWhereverTheTextIsHeld) {
    const QString code = QStringLiteral("CAD");
    EXPECT_EQ(ImportRowText(code), ImportRowText::own(code));
    EXPECT_EQ(ImportRowText(code), ImportRowText(QString(code.constData(), code.size())));
    EXPECT_NE(ImportRowText(code), ImportRowText(QStringLiteral("CAF")));
    EXPECT_NE(ImportRowText(code), ImportRowText(std::nullopt));
    // None is not the empty text.
    EXPECT_NE(ImportRowText(QString()), ImportRowText(std::nullopt));
    EXPECT_EQ(ImportRowText(std::nullopt), ImportRowText());
}

// A shared text is a copy of its own: the caller's string may change or go.
TEST(ImportRowTextTest, SharedTextDoesNotFollowTheCallersString) {
    QString source = QStringLiteral("listing-key-0001");
    const ImportRowText text(source);
    source[0] = u'X';
    source.clear();
    EXPECT_EQ(text.text(), QStringLiteral("listing-key-0001"));
}

}  // namespace
}  // namespace corvel::workflows
