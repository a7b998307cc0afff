#include "corvel_workflows/replica/canonical_field_history_v1.h"

#include "corvel_data/replica/shared_expense_category_v1.h"
#include "corvel_sync_protocol/tests/ops/operation_fixture.h"
#include "corvel_workflows/replica/import_mapping_slots_v1.h"
#include "corvel_workflows/tests/replica/configuration_rows.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;
using data::SharedExpenseCategoryV1;
using sync::CanonicalList;
using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolOperation;
using sync::testing::OperationRecipe;

const char* const fieldCategoryId = "01890a5d-ac96-774b-9cce-b302099a8710";

SharedExpenseCategoryV1 fieldCategory(const char* name, const char* order, const char* updated) {
    auto category = SharedExpenseCategoryV1::decode(
        CanonicalMap{{"codec_version", "1"},
                     {"id", fieldCategoryId},
                     {"portfolio_id", testing::configurationPortfolio},
                     {"origin", "builtIn"},
                     {"built_in_key", "water_sewer"},
                     {"display_name", name},
                     {"display_order", order},
                     {"receipt_expectation", "expected"},
                     {"allowed_treatments_json", "[\"operating\",\"capitalReview\"]"},
                     {"is_utility_service", false},
                     {"created_at", "2024-01-02T03:04:05.000Z"},
                     {"updated_at", updated},
                     {"archived_at", CanonicalValue()}});
    EXPECT_TRUE(category.has_value());
    return *category;
}

CanonicalList fieldChanges(const SharedExpenseCategoryV1& value,
                           const std::optional<SharedExpenseCategoryV1>& previous) {
    return *value.changesSince(previous);
}

ProtocolOperation fieldOperation(const QString& origin, std::uint64_t seq, CanonicalList context,
                                 std::uint64_t millis, CanonicalList changes) {
    OperationRecipe recipe;
    recipe.origin = origin;
    recipe.seq = seq;
    recipe.prev = seq == 1 ? CanonicalValue() : CanonicalValue(sync::testing::hex('1'));
    recipe.context = std::move(context);
    recipe.clock = sync::testing::clock(millis);
    recipe.changes = std::move(changes);
    return recipe.build();
}

domain::DomainId fieldPortfolio() {
    return *domain::DomainId::tryParse(QString::fromLatin1(testing::configurationPortfolio));
}

// The category the resolved changes describe.
SharedExpenseCategoryV1 fieldResolvedCategory(const CanonicalList& changes) {
    CanonicalList units;
    for (const CanonicalValue& change : changes) {
        if (change.toObject()->value(u"entity"_s) == CanonicalValue(u"expense_categories"_s)) {
            units.append(change);
        }
    }
    auto category = SharedExpenseCategoryV1::apply(std::nullopt, units);
    EXPECT_TRUE(category.has_value());
    return *category;
}

TEST(CanonicalFieldHistoryV1Test, ConcurrentEditsMergeByGroupAndTheNewerClockWinsOneGroup) {
    using sync::testing::kOriginA;
    using sync::testing::kOriginB;
    const SharedExpenseCategoryV1 created =
        fieldCategory("Water & sewer", "600", "2024-03-01T10:00:00.000Z");
    const ProtocolOperation creation =
        fieldOperation(kOriginA, 1, {}, 1000, fieldChanges(created, std::nullopt));
    const auto edit = [&](const QString& origin, std::uint64_t millis, const char* name,
                          const char* order, const char* updated) {
        const CanonicalList context = sync::testing::points({{kOriginA, 1}});
        return fieldOperation(origin, origin == kOriginA ? 2 : 1, context, millis,
                              fieldChanges(fieldCategory(name, order, updated), created));
    };
    struct Case {
        const char* name;
        ProtocolOperation first;
        ProtocolOperation second;
        QString displayName;
        QString displayOrder;
    };
    const QList<Case> cases{
        {"a rename and a reorder", edit(kOriginA, 2000, "Water", "600", "2024-04-01T00:00:00.000Z"),
         edit(kOriginB, 3000, "Water & sewer", "700", "2024-05-01T00:00:00.000Z"), u"Water"_s,
         u"700"_s},
        {"two renames, the second newer",
         edit(kOriginA, 2000, "Water", "600", "2024-04-01T00:00:00.000Z"),
         edit(kOriginB, 3000, "Sewer", "600", "2024-05-01T00:00:00.000Z"), u"Sewer"_s, u"600"_s},
        {"two renames, the first newer",
         edit(kOriginA, 4000, "Water", "600", "2024-04-01T00:00:00.000Z"),
         edit(kOriginB, 3000, "Sewer", "600", "2024-05-01T00:00:00.000Z"), u"Water"_s, u"600"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QList<ProtocolOperation>& order :
             {QList{creation, c.first, c.second}, QList{c.second, c.first, creation}}) {
            const auto result = CanonicalFieldHistoryV1::resolve(fieldPortfolio(), order);
            ASSERT_TRUE(result.has_value()) << conflictFailureCode(result.error()).toStdString();
            const SharedExpenseCategoryV1 merged = fieldResolvedCategory(result->changes);
            EXPECT_EQ(merged.content().value(u"display_name"_s), CanonicalValue(c.displayName));
            EXPECT_EQ(merged.content().value(u"display_order"_s), CanonicalValue(c.displayOrder));
            const CanonicalMap& conflicts = *result->proof.find(u"conflicts"_s)->toObject();
            const CanonicalList& outcomes = *conflicts.find(u"outcomes"_s)->toArray();
            ASSERT_EQ(outcomes.size(), 1);
            EXPECT_EQ(outcomes.front().toObject()->value(u"mode"_s), CanonicalValue(u"merged"_s));
        }
    }
}

TEST(CanonicalFieldHistoryV1Test, ARowWrittenOnceIsStableAndTakenAsWritten) {
    const ProtocolOperation creation =
        fieldOperation(sync::testing::kOriginA, 1, {}, 1000, CanonicalList{testing::platformRow()});
    const auto result = CanonicalFieldHistoryV1::resolve(fieldPortfolio(), {creation});
    ASSERT_TRUE(result.has_value()) << conflictFailureCode(result.error()).toStdString();
    EXPECT_EQ(*sync::canonicalBytes(result->changes),
              *sync::canonicalBytes(CanonicalList{testing::platformRow()}));
    EXPECT_EQ(result->proof.value(u"kind"_s), CanonicalValue(u"canonical_field_history_v1"_s));
    const CanonicalList& stable = *result->proof.find(u"stable"_s)->toArray();
    ASSERT_EQ(stable.size(), 1);
    EXPECT_EQ(stable.front().toObject()->value(u"operation"_s), CanonicalValue(creation.id()));
    const CanonicalMap& conflicts = *result->proof.find(u"conflicts"_s)->toObject();
    EXPECT_EQ(conflicts.value(u"outcomes"_s), CanonicalValue(CanonicalList{}));
}

// A listing mapping of the one source listing every case maps.
CanonicalMap fieldMapping(const char* id, const char* status, const char* updated) {
    const bool archived = QByteArrayView(status) == "archived";
    CanonicalMap change = testing::importMappingRow(
        {{"status", status},
         {"updated_at", updated},
         {"archived_at", archived ? CanonicalValue(updated) : CanonicalValue()}},
        id);
    return change;
}

TEST(CanonicalFieldHistoryV1Test, OneActiveMappingPerImportSlotStaysActive) {
    using sync::testing::kOriginA;
    using sync::testing::kOriginB;
    const char* const first = "01890a5d-ac96-774b-9cce-b302099a8721";
    const char* const second = "01890a5d-ac96-774b-9cce-b302099a8722";
    const char* const firstUpdated = "2024-03-01T00:00:00.000Z";
    const auto mappingOf = [](const CanonicalList& changes, const char* id) {
        for (const CanonicalValue& change : changes) {
            const CanonicalMap& map = *change.toObject();
            if (map.value(u"entity"_s) == CanonicalValue(u"import_listing_mappings"_s) &&
                map.find(u"key"_s)->toObject()->value(u"id"_s) ==
                    CanonicalValue(QString::fromLatin1(id))) {
                return *map.find(u"value"_s)->toObject();
            }
        }
        ADD_FAILURE() << "no mapping " << id;
        return CanonicalMap();
    };
    const ProtocolOperation byA = fieldOperation(
        kOriginA, 1, {}, 2000, CanonicalList{fieldMapping(first, "active", firstUpdated)});
    struct Case {
        const char* name;
        ProtocolOperation other;
        // The mapping left active, or none.
        const char* active;
    };
    const QList<Case> cases{
        {"two devices concurrently, the second newer",
         fieldOperation(kOriginB, 1, {}, 3000,
                        CanonicalList{fieldMapping(second, "active", "2024-04-01T00:00:00.000Z")}),
         second},
        {"two devices concurrently, the first newer",
         fieldOperation(kOriginB, 1, {}, 1000,
                        CanonicalList{fieldMapping(second, "active", "2024-04-01T00:00:00.000Z")}),
         first},
        {"a device that saw the first mapping, on an older clock",
         fieldOperation(kOriginB, 1, sync::testing::points({{kOriginA, 1}}), 1000,
                        CanonicalList{fieldMapping(second, "active", "2024-04-01T00:00:00.000Z")}),
         second},
        {"the newest device left its mapping archived",
         fieldOperation(kOriginB, 1, {}, 3000,
                        CanonicalList{fieldMapping(second, "archived", "2024-04-01T00:00:00.000Z")}),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        for (const QList<ProtocolOperation>& order : {QList{byA, c.other}, QList{c.other, byA}}) {
            const auto result = CanonicalFieldHistoryV1::resolve(fieldPortfolio(), order);
            ASSERT_TRUE(result.has_value()) << conflictFailureCode(result.error()).toStdString();
            for (const char* id : {first, second}) {
                const CanonicalMap mapping = mappingOf(result->changes, id);
                const bool active = c.active != nullptr && QByteArrayView(c.active) == id;
                EXPECT_EQ(mapping.value(u"status"_s),
                          CanonicalValue(active ? u"active"_s : u"archived"_s))
                    << id;
                EXPECT_EQ(mapping.value(u"archived_at"_s),
                          active ? CanonicalValue() : mapping.value(u"updated_at"_s))
                    << id;
            }
            const QByteArray ordered = *sync::canonicalBytes(result->changes);
            EXPECT_TRUE(bytes.isEmpty() || bytes == ordered);
            bytes = ordered;
        }
    }
}

TEST(CanonicalFieldHistoryV1Test, RefusesSlotsItCannotArbitrate) {
    using sync::testing::kOriginA;
    using sync::testing::kOriginB;
    const ProtocolOperation twoActive = fieldOperation(
        kOriginA, 1, {}, 1000,
        CanonicalList{fieldMapping("01890a5d-ac96-774b-9cce-b302099a8721", "active",
                                   "2024-03-01T00:00:00.000Z"),
                      fieldMapping("01890a5d-ac96-774b-9cce-b302099a8722", "active",
                                   "2024-03-01T00:00:00.000Z")});
    const auto refused = CanonicalFieldHistoryV1::resolve(fieldPortfolio(), {twoActive});
    ASSERT_FALSE(refused.has_value());
    const auto* integrity = std::get_if<ConflictIntegrity>(&refused.error());
    ASSERT_NE(integrity, nullptr);
    EXPECT_EQ(*integrity, (ConflictIntegrity{twoActive.id(), u"multiple_active_import_bindings"_s}));

    // Two operations that each claim to have seen the other.
    const CanonicalMap mapping = fieldMapping("01890a5d-ac96-774b-9cce-b302099a8721", "active",
                                              "2024-03-01T00:00:00.000Z");
    const QList<ProtocolOperation> cycle{
        fieldOperation(kOriginA, 1, sync::testing::points({{kOriginB, 1}}), 1000,
                       CanonicalList{mapping}),
        fieldOperation(kOriginB, 1, sync::testing::points({{kOriginA, 1}}), 2000,
                       CanonicalList{mapping})};
    const auto circular = ImportMappingSlotsV1::resolve(cycle, CanonicalList{mapping});
    ASSERT_FALSE(circular.has_value());
    EXPECT_EQ(conflictFailureCode(circular.error()), u"import_mapping_causal_cycle"_s);
}

TEST(CanonicalFieldHistoryV1Test, RefusesRevisionsAndTablesItCannotResolve) {
    using sync::testing::kOriginA;
    const ProtocolOperation platform =
        fieldOperation(kOriginA, 1, {}, 1000, CanonicalList{testing::platformRow()});
    const CanonicalList seen = sync::testing::points({{kOriginA, 1}});
    CanonicalMap comparison = testing::platformRow();
    comparison.insert(u"entity"_s, u"saved_comparisons"_s);
    struct Case {
        const char* name;
        QList<ProtocolOperation> operations;
        QString code;
        // The operation named, for an integrity failure.
        QString operation;
    };
    const ProtocolOperation sameCounter = fieldOperation(
        kOriginA, 2, seen, 2000, CanonicalList{testing::platformRow({{"display_label", "Pier"}})});
    const ProtocolOperation otherPortfolio = fieldOperation(
        kOriginA, 1, {}, 1000,
        CanonicalList{
            testing::platformRow({{"portfolio_id", "01890a5d-ac96-774b-9cce-b302099a8799"}})});
    const QList<Case> cases{
        {"a counter that does not rise",
         {platform, sameCounter},
         u"invalid_independent_revision"_s,
         sameCounter.id()},
        {"a row of another portfolio",
         {otherPortfolio},
         u"invalid_independent_revision"_s,
         otherPortfolio.id()},
        {"a saved comparison",
         {fieldOperation(kOriginA, 1, {}, 1000, CanonicalList{comparison})},
         u"replica_family_unregistered:savedAnalysis"_s,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = CanonicalFieldHistoryV1::resolve(fieldPortfolio(), c.operations);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(conflictFailureCode(result.error()), c.code);
        if (const auto* integrity = std::get_if<ConflictIntegrity>(&result.error())) {
            EXPECT_EQ(integrity->operationId, c.operation);
        }
    }
}

}  // namespace
}  // namespace corvel::workflows
