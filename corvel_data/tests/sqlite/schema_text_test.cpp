#include "corvel_data/sqlite/schema_text.h"

#include <gtest/gtest.h>

namespace corvel::data::testing {
namespace {

TEST(SchemaText, NormalisedFormIgnoresWhiteSpaceRunsAndCase) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"CREATE TABLE t (\n    a TEXT)", u"create table t ( a text)"},
        {u"  \tCREATE\u00a0INDEX  x ON t(a)\r\n", u"create index x on t(a)"},
        {u"create table t (a text)", u"create table t (a text)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedSchemaText(QStringView(c.text)), QStringView(c.expected));
    }
}

}  // namespace
}  // namespace corvel::data::testing
