#include "corvel_data/replica/shared_expense_category_v1.h"

#include "corvel_data/tests/replica/replica_mutations.h"
#include "corvel_domain/expenses/expense_category.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel::data {
namespace {

using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;

const char* const categoryValueId = "01890a5d-ac96-774b-9cce-b302099a8400";
const char* const categoryValuePortfolio = "01890a5d-ac96-774b-9cce-b302099a8401";

CanonicalMap categoryContent() {
    return CanonicalMap{{"codec_version", "1"},
                        {"id", categoryValueId},
                        {"portfolio_id", categoryValuePortfolio},
                        {"origin", "builtIn"},
                        {"built_in_key", "water_sewer"},
                        {"display_name", "Water & sewer"},
                        {"display_order", "600"},
                        {"receipt_expectation", "expected"},
                        {"allowed_treatments_json", "[\"operating\",\"capitalReview\"]"},
                        {"is_utility_service", false},
                        {"created_at", "2024-01-02T03:04:05.000Z"},
                        {"updated_at", "2024-03-01T10:00:00.000Z"},
                        {"archived_at", CanonicalValue()}};
}

CanonicalMap categoryWith(CanonicalMap content, const char* field, CanonicalValue value) {
    content.insert(QString::fromLatin1(field), std::move(value));
    return content;
}

CanonicalMap categoryWith(const char* field, CanonicalValue value) {
    return categoryWith(categoryContent(), field, std::move(value));
}

SharedExpenseCategoryV1 categoryValue(const CanonicalMap& content = categoryContent()) {
    return SharedExpenseCategoryV1::decode(content).value();
}

QStringList categoryUnits(const CanonicalList& changes) {
    QStringList units;
    for (const CanonicalValue& change : changes) {
        const CanonicalValue unit = change.toObject()->value(QStringLiteral("unit"));
        units << *unit.toString();
    }
    return units;
}

// The change with one member of its value replaced.
CanonicalValue categoryChangeWith(const CanonicalValue& change, const char* field,
                                  CanonicalValue value) {
    CanonicalMap map = *change.toObject();
    const CanonicalValue held = map.value(QStringLiteral("value"));
    map.insert(QStringLiteral("value"), categoryWith(*held.toObject(), field, std::move(value)));
    return map;
}

TEST(SharedExpenseCategoryV1Test, DecodeChecksEveryField) {
    const QString face = QStringLiteral("\U0001F600");
    QString treatments7 = QStringLiteral("[");
    for (int i = 0; i < 7; ++i) {
        treatments7 += QStringLiteral("\"operating\",");
    }
    treatments7.back() = u']';
    const auto spacedTreatments = [](qsizetype spaces) {
        return QStringLiteral("[\"operating\"") + QString(spaces, u' ') + QStringLiteral("]");
    };
    CanonicalMap extra = categoryContent();
    extra.insert(QStringLiteral("notes"), CanonicalValue());
    CanonicalMap custom = categoryWith("origin", "custom");
    struct Case {
        const char* name;
        CanonicalMap content;
        bool decodes;
    };
    const Case cases[] = {
        {"as written", categoryContent(), true},
        {"custom with a key", custom, false},
        {"custom without a key", categoryWith(custom, "built_in_key", CanonicalValue()), true},
        {"built-in without a key", categoryWith("built_in_key", CanonicalValue()), false},
        {"built-in key outside the catalogue", categoryWith("built_in_key", "sauna"), false},
        {"unknown origin", categoryWith("origin", "imported"), false},
        {"name of one space", categoryWith("display_name", " "), true},
        {"empty name", categoryWith("display_name", ""), false},
        {"120 code points", categoryWith("display_name", face.repeated(120)), true},
        {"121 code points", categoryWith("display_name", face.repeated(121)), false},
        {"lone surrogate", categoryWith("display_name", QString(QChar(0xD800))), false},
        {"order one million", categoryWith("display_order", "1000000"), true},
        {"order one million and one", categoryWith("display_order", "1000001"), false},
        {"order with a leading zero", categoryWith("display_order", "0600"), false},
        {"order as a number", categoryWith("display_order", std::int64_t{600}), false},
        {"no treatments", categoryWith("allowed_treatments_json", "[]"), false},
        {"seven treatments", categoryWith("allowed_treatments_json", treatments7), false},
        {"unknown treatment", categoryWith("allowed_treatments_json", "[\"repairs\"]"), false},
        {"treatments of 241 units", categoryWith("allowed_treatments_json", spacedTreatments(228)),
         false},
        {"treatments not JSON", categoryWith("allowed_treatments_json", "[operating]"), false},
        {"treatments an object", categoryWith("allowed_treatments_json", "{}"), false},
        {"utility flag as text", categoryWith("is_utility_service", "true"), false},
        {"unknown receipt expectation", categoryWith("receipt_expectation", "always"), false},
        {"archived", categoryWith("archived_at", "2024-04-01T00:00:00.123456Z"), true},
        {"archived without fraction", categoryWith("archived_at", "2024-04-01T00:00:00Z"), false},
        {"created with an offset", categoryWith("created_at", "2024-01-02T03:04:05.000+00:00"),
         false},
        {"id not canonical", categoryWith("id", QString::fromLatin1(categoryValueId).toUpper()),
         false},
        {"codec version 2", categoryWith("codec_version", "2"), false},
        {"extra key", extra, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = SharedExpenseCategoryV1::decode(c.content);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->content(), c.content);
            EXPECT_EQ(SharedExpenseCategoryV1::capture(decoded->record())->content(), c.content);
        } else {
            EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_expense_category"));
        }
    }
    // A spaced list is read, up to 240 units, but the value holds the compact text.
    const auto spaced = SharedExpenseCategoryV1::decode(
        categoryWith("allowed_treatments_json", "[ \"operating\" , \"unreviewed\" ]"));
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->content().value(QStringLiteral("allowed_treatments_json")),
              CanonicalValue("[\"operating\",\"unreviewed\"]"));
    const auto longest = SharedExpenseCategoryV1::decode(
        categoryWith("allowed_treatments_json", spacedTreatments(227)));
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->content().value(QStringLiteral("allowed_treatments_json")),
              CanonicalValue("[\"operating\"]"));
    EXPECT_EQ(categoryValue().record().allowedTreatmentSuggestions,
              (QList{domain::ExpenseTreatmentKind::operating,
                     domain::ExpenseTreatmentKind::capitalReview}));
}

TEST(SharedExpenseCategoryV1Test, ChangesSinceSendsTheMovedUnitsWithTheIdentity) {
    const SharedExpenseCategoryV1 base = categoryValue();
    const CanonicalList all = base.changesSince(std::nullopt).value();
    ASSERT_EQ(categoryUnits(all),
              (QStringList{QStringLiteral("name"), QStringLiteral("order"),
                           QStringLiteral("archive"), QStringLiteral("modified_at")}));
    CanonicalMap expectedName = base.identity();
    expectedName.insert(QStringLiteral("display_name"), "Water & sewer");
    EXPECT_EQ(all.front(), CanonicalValue(CanonicalMap{
                               {"entity", "expense_categories"},
                               {"key", CanonicalMap{{"id", categoryValueId}}},
                               {"unit", "name"},
                               {"action", "set"},
                               {"value", expectedName},
                               {"blobs", CanonicalList{}},
                           }));
    for (const CanonicalValue& change : all) {
        const CanonicalValue value = change.toObject()->value(QStringLiteral("value"));
        EXPECT_EQ(value.toObject()->size(), 10);
    }
    EXPECT_TRUE(base.changesSince(base).value().isEmpty());
    const auto renamed = categoryValue(categoryWith("display_name", "Water")).changesSince(base);
    EXPECT_EQ(categoryUnits(renamed.value()), QStringList{QStringLiteral("name")});

    struct Case {
        const char* name;
        CanonicalMap previous;
    };
    const Case changed[] = {
        {"another id", categoryWith("id", "01890a5d-ac96-774b-9cce-b302099a84ff")},
        {"another utility flag", categoryWith("is_utility_service", true)},
        {"other treatments", categoryWith("allowed_treatments_json", "[\"operating\"]")},
        {"another created instant", categoryWith("created_at", "2024-01-02T03:04:05.001Z")},
    };
    for (const Case& c : changed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base.changesSince(categoryValue(c.previous)).error().code,
                  QStringLiteral("expense_category_identity_changed"));
    }
}

TEST(SharedExpenseCategoryV1Test, ApplyRebuildsOnlyFromConsistentUnits) {
    const SharedExpenseCategoryV1 base = categoryValue();
    const CanonicalMap archivedContent =
        categoryWith(categoryWith("archived_at", "2024-05-01T00:00:00.000Z"), "updated_at",
                     "2024-05-01T00:00:00.000Z");
    const SharedExpenseCategoryV1 archived = categoryValue(archivedContent);
    const CanonicalList all = archived.changesSince(std::nullopt).value();
    const CanonicalList moved = archived.changesSince(base).value();
    ASSERT_EQ(categoryUnits(moved),
              (QStringList{QStringLiteral("archive"), QStringLiteral("modified_at")}));

    CanonicalMap otherKey = *moved.front().toObject();
    otherKey.insert(QStringLiteral("key"),
                    CanonicalMap{{"id", "01890a5d-ac96-774b-9cce-b302099a84ff"}});
    CanonicalMap otherEntity = *moved.front().toObject();
    otherEntity.insert(QStringLiteral("entity"), "expenses");
    CanonicalMap unknownUnit = *moved.front().toObject();
    unknownUnit.insert(QStringLiteral("unit"), "created");
    struct Case {
        const char* name;
        std::optional<SharedExpenseCategoryV1> previous;
        CanonicalList changes;
        std::optional<CanonicalMap> result;
    };
    const Case cases[] = {
        {"four from nothing", std::nullopt, all, archivedContent},
        {"three from nothing", std::nullopt, all.mid(0, 3), std::nullopt},
        {"the moved units over the previous value", base, moved, archivedContent},
        {"nothing", base, {}, std::nullopt},
        {"one unit twice", base, CanonicalList{moved.front(), moved.front()}, std::nullopt},
        {"key naming another id", base, CanonicalList{otherKey}, std::nullopt},
        {"another entity", base, CanonicalList{otherEntity}, std::nullopt},
        {"unknown unit", base, CanonicalList{unknownUnit}, std::nullopt},
        {"another created instant", base,
         CanonicalList{categoryChangeWith(moved.front(), "created_at", "2024-01-02T03:04:05.001Z")},
         std::nullopt},
        {"treatments spaced against a previous value", base,
         CanonicalList{categoryChangeWith(moved.front(), "allowed_treatments_json",
                                          "[\"operating\", \"capitalReview\"]")},
         std::nullopt},
        {"units of two identities", std::nullopt,
         CanonicalList{categoryChangeWith(all.at(0), "is_utility_service", true), all.at(1),
                       all.at(2), all.at(3)},
         std::nullopt},
        {"a unit's value with an extra field", base,
         CanonicalList{categoryChangeWith(moved.front(), "display_name", "Water")}, std::nullopt},
        {"a value breaking decode", std::nullopt,
         CanonicalList{categoryChangeWith(all.at(0), "display_name", ""), all.at(1), all.at(2),
                       all.at(3)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = SharedExpenseCategoryV1::apply(c.previous, c.changes);
        ASSERT_EQ(applied.has_value(), c.result.has_value());
        if (applied) {
            EXPECT_EQ(applied->content(), *c.result);
        } else {
            EXPECT_EQ(applied.error().code, QStringLiteral("invalid_expense_category_revision"));
        }
    }
}

TEST(SharedExpenseCategoryV1Test, MutatedInputsNeverCrashTheReaders) {
    const CanonicalList all = categoryValue().changesSince(std::nullopt).value();
    testing::ReplicaMutator mutator({"expense_categories", "name", "archive", categoryValueId,
                                     "[\"operating\"]", "builtIn", "custom"});
    for (int round = 0; round < 2000; ++round) {
        const CanonicalList changes = mutator.mutateOne(all);
        const auto applied = SharedExpenseCategoryV1::apply(std::nullopt, changes);
        if (!applied) {
            EXPECT_EQ(applied.error().code, QStringLiteral("invalid_expense_category_revision"));
        }
        const CanonicalValue content = mutator.mutate(categoryContent());
        if (const CanonicalMap* map = content.toObject(); map != nullptr) {
            const auto decoded = SharedExpenseCategoryV1::decode(*map);
            if (!decoded) {
                EXPECT_EQ(decoded.error().code, QStringLiteral("invalid_expense_category"));
            }
        }
    }
}

}  // namespace
}  // namespace corvel::data
