#include "corvel_base/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace corvel::base {
namespace {

// Accessors that point into a value compile on lvalues only: on a temporary the
// pointer would dangle at the end of the statement.
template <typename T>
concept ReadsString = requires {
    std::declval<T>().toString();
};
template <typename T>
concept ReadsBigInteger = requires {
    std::declval<T>().toBigInteger();
};
template <typename T>
concept ReadsArray = requires {
    std::declval<T>().toArray();
};
template <typename T>
concept ReadsObject = requires {
    std::declval<T>().toObject();
};
template <typename T>
concept FindsMember = requires {
    std::declval<T>().find(QString());
};
template <typename T>
concept ListsMembers = requires {
    std::declval<T>().members();
};

static_assert(ReadsString<const JsonValue&> && ReadsBigInteger<const JsonValue&> &&
              ReadsArray<const JsonValue&> && ReadsObject<const JsonValue&>);
static_assert(ReadsString<JsonValue&> && ReadsObject<JsonValue&>);
static_assert(!ReadsString<JsonValue> && !ReadsBigInteger<JsonValue> && !ReadsArray<JsonValue> &&
              !ReadsObject<JsonValue>);
static_assert(!ReadsString<const JsonValue> && !ReadsBigInteger<const JsonValue> &&
              !ReadsArray<const JsonValue> && !ReadsObject<const JsonValue>);

static_assert(FindsMember<const JsonObject&> && ListsMembers<const JsonObject&>);
static_assert(!FindsMember<JsonObject> && !ListsMembers<JsonObject>);
static_assert(!FindsMember<const JsonObject> && !ListsMembers<const JsonObject>);

// The copy value() returns is a temporary too.
template <typename T>
concept ReadsStringOfMemberCopy = requires(const T& object) {
    object.value(QString()).toString();
};
static_assert(!ReadsStringOfMemberCopy<JsonObject>);
static_assert(requires(const JsonObject& object) { object.find(QString())->toString(); });

TEST(JsonValueTest, ObjectKeepsInsertionOrderAndReplacesInPlace) {
    JsonObject object{{"b", 1}, {"a", 2}, {"c", 3}};
    object.insert("a", "two");
    object.insert("d", 4);
    EXPECT_EQ(object.keys(), (QList<QString>{"b", "a", "c", "d"}));
    EXPECT_EQ(object.value("a"), JsonValue("two"));
    EXPECT_EQ(object.size(), 4);

    EXPECT_TRUE(object.remove("b"));
    EXPECT_FALSE(object.remove("b"));
    EXPECT_FALSE(object.contains("b"));
    EXPECT_EQ(object.find("b"), nullptr);
    EXPECT_TRUE(object.value("b").isNull());
    EXPECT_EQ(object.keys(), (QList<QString>{"a", "c", "d"}));

    // A repeated key in the initializer behaves like a second insert.
    EXPECT_EQ(JsonObject({{"x", 1}, {"y", 2}, {"x", 3}}), JsonObject({{"x", 3}, {"y", 2}}));
}

TEST(JsonValueTest, TakesOverMembersOnlyInStrictlyAscendingKeyOrder) {
    const QString smiley = QString::fromUtf16(u"\U0001F600");  // units D83D DE00
    const QString lastBmp = QString::fromUtf16(u"\uFFFF");
    const struct {
        const char* name;
        QList<QString> keys;
        bool ascending;
    } cases[] = {
        {"none", {}, true},
        {"one", {"z"}, true},
        {"ascending", {"a", "b", "c"}, true},
        {"a prefix first", {"a", "ab", "b"}, true},
        {"the empty key first", {"", "a"}, true},
        {"a prefix after its longer key", {"ab", "a"}, false},
        {"a key twice", {"a", "b", "b"}, false},
        {"descending at the end", {"a", "c", "b"}, false},
        {"the same first unit, later one lower", {"ab", "aa"}, false},
        {"code unit order, not code point order", {smiley, lastBmp}, true},
        {"code point order", {lastBmp, smiley}, false},
    };
    for (const auto& c : cases) {
        QList<JsonObject::Member> members;
        for (qsizetype i = 0; i < c.keys.size(); ++i) {
            members.emplaceBack(c.keys[i], JsonValue(static_cast<int>(i)));
        }
        if (!c.ascending) {
            EXPECT_THROW(JsonObject::fromAscendingMembers(members), std::invalid_argument)
                << c.name;
            continue;
        }
        const JsonObject object = JsonObject::fromAscendingMembers(members);
        EXPECT_EQ(object.members(), members) << c.name;
        EXPECT_EQ(object.keys(), c.keys) << c.name;
    }
}

TEST(JsonValueTest, EqualityIsStructuralAndStrictAboutKindsAndOrder) {
    const struct {
        const char* name;
        JsonValue a;
        JsonValue b;
        bool equal;
    } cases[] = {
        {"integer and real", 1, 1.0, false},
        {"zero and negative zero", 0.0, -0.0, false},
        {"equal reals", 0.5, 0.5, true},
        {"null and false", nullptr, false, false},
        {"empty array and object", JsonArray{}, JsonObject{}, false},
        {"same members, other order", JsonObject{{"a", 1}, {"b", 2}},
         JsonObject{{"b", 2}, {"a", 1}}, false},
        {"deep equal", JsonArray{JsonObject{{"a", JsonArray{1, "x"}}}},
         JsonArray{JsonObject{{"a", JsonArray{1, "x"}}}}, true},
        {"deep difference", JsonArray{JsonObject{{"a", JsonArray{1, "x"}}}},
         JsonArray{JsonObject{{"a", JsonArray{1, "y"}}}}, false},
        {"big integers", JsonBigInteger{"99999999999999999999"},
         JsonBigInteger{"99999999999999999999"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }
}

TEST(JsonValueTest, TypedReadsAnswerOnlyForTheirOwnKind) {
    const JsonValue integer(std::int64_t{7});
    EXPECT_EQ(integer.type(), JsonValue::Type::Integer);
    EXPECT_EQ(integer.toInteger(), 7);
    EXPECT_EQ(integer.toReal(), std::nullopt);  // not widened
    EXPECT_EQ(integer.toBool(), std::nullopt);
    EXPECT_EQ(integer.toString(), nullptr);

    const JsonValue real(2.5);
    EXPECT_EQ(real.toReal(), 2.5);
    EXPECT_EQ(real.toInteger(), std::nullopt);

    const JsonValue text("é");
    ASSERT_NE(text.toString(), nullptr);
    EXPECT_EQ(*text.toString(), QString(QChar(0xE9)));
    EXPECT_EQ(text.toArray(), nullptr);

    const qint64 fromQt = 5;  // long long, not std::int64_t
    EXPECT_EQ(JsonValue(fromQt).toInteger(), 5);
}

// Copies and assignments between values of every kind, including a value assigned a part of
// itself, keep each value whole and leave the source as it was.
TEST(JsonValueTest, CopiesAndAssignsAcrossEveryKind) {
    const JsonValue values[] = {
        JsonValue(),
        true,
        std::int64_t{-42},
        JsonBigInteger{"-123456789012345678901234567890"},
        -0.0,
        QStringLiteral("Zo\u00eb \U0001F3E1"),
        JsonArray{1, "two", JsonArray{}},
        JsonObject{{"a", JsonObject{{"b", JsonArray{nullptr, 2.5}}}}, {"c", "d"}},
    };
    for (const JsonValue& from : values) {
        const JsonValue original = from;
        EXPECT_EQ(original.type(), from.type());
        EXPECT_EQ(original, from) << writeCompactJson(from).toStdString();
        JsonValue taken = from;
        const JsonValue moved(std::move(taken));
        EXPECT_EQ(moved, from) << writeCompactJson(from).toStdString();
        for (const JsonValue& to : values) {
            JsonValue copied = to;
            copied = from;
            EXPECT_EQ(copied, from) << writeCompactJson(to).toStdString();
            JsonValue assigned = to;
            JsonValue source = from;
            assigned = std::move(source);
            EXPECT_EQ(assigned, from) << writeCompactJson(to).toStdString();
        }
        EXPECT_EQ(from, original);
        JsonValue self = from;
        JsonValue& alias = self;
        self = alias;
        EXPECT_EQ(self, from);
        self = std::move(alias);
        EXPECT_EQ(self, from);
    }

    JsonValue outer = JsonArray{JsonObject{{"inner", JsonArray{1, 2}}}, 3};
    const JsonValue& part = outer.toArray()->at(0);
    outer = part;
    EXPECT_EQ(outer, JsonValue(JsonObject{{"inner", JsonArray{1, 2}}}));
    outer = *outer.toObject()->find("inner");
    EXPECT_EQ(outer, JsonValue(JsonArray{1, 2}));
}

TEST(JsonValueTest, RefusesNonFiniteReals) {
    EXPECT_THROW(JsonValue(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(JsonValue(std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(JsonValue(-std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_NO_THROW(JsonValue(std::numeric_limits<double>::max()));
    EXPECT_NO_THROW(JsonValue(std::numeric_limits<double>::denorm_min()));
}

TEST(JsonValueTest, BigIntegerTextIsCheckedAndNormalised) {
    for (const char* bad : {"", "-", "+1", "01", "-01", "1.0", "1e5", " 1", "12a", "--1"}) {
        EXPECT_THROW(JsonValue(JsonBigInteger{bad}), std::invalid_argument) << bad;
    }
    // Integers that fit in 64 bits have one form only.
    EXPECT_EQ(JsonValue(JsonBigInteger{"0"}), JsonValue(0));
    EXPECT_EQ(JsonValue(JsonBigInteger{"-0"}), JsonValue(0));
    EXPECT_EQ(JsonValue(JsonBigInteger{"-9223372036854775808"}),
              JsonValue(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(JsonValue(JsonBigInteger{"9223372036854775807"}),
              JsonValue(std::numeric_limits<std::int64_t>::max()));
    const JsonValue big(JsonBigInteger{"9223372036854775808"});
    ASSERT_TRUE(big.isBigInteger());
    EXPECT_EQ(big.toBigInteger()->decimal, "9223372036854775808");
}

}  // namespace
}  // namespace corvel::base
