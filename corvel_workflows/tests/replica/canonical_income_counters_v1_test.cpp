#include "corvel_workflows/replica/canonical_income_counters_v1.h"

#include "corvel_data/tests/replica/income_family_fixture.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using namespace Qt::StringLiterals;
using data::SharedIncomeFamilyV1;
using data::SharedIncomeValueV1;
using Kind = SharedIncomeValueV1::Kind;

using IncomeCounterFields = QList<std::pair<const char*, sync::CanonicalValue>>;

struct IncomeCounterEdit {
    Kind kind;
    IncomeCounterFields fields;
};

void incomeCounterApply(data::testing::IncomeContents& contents, const IncomeCounterEdit& edit) {
    for (auto& [kind, content] : contents) {
        if (kind == edit.kind) {
            for (const auto& [name, value] : edit.fields) {
                content.insert(QString::fromLatin1(name), value);
            }
            return;
        }
    }
}

// The consistent income family with the first row of each edited kind changed; a revision given
// alone is the stay extension's.
SharedIncomeFamilyV1 incomeCounterFamily(std::initializer_list<IncomeCounterEdit> edits) {
    data::testing::IncomeContents contents = data::testing::consistentIncome();
    for (const IncomeCounterEdit& edit : edits) {
        incomeCounterApply(contents, edit);
    }
    auto family = data::testing::incomeFamily(contents);
    EXPECT_TRUE(family.has_value()) << (family ? "" : family.error().code.toStdString());
    return *family;
}

SharedIncomeFamilyV1 incomeCounterRevision(const char* revision,
                                           std::initializer_list<IncomeCounterEdit> edits = {}) {
    QList<IncomeCounterEdit> all{{Kind::stayExtension, {{"authority_revision", revision}}}};
    all.append(QList<IncomeCounterEdit>(edits));
    data::testing::IncomeContents contents = data::testing::consistentIncome();
    for (const IncomeCounterEdit& edit : all) {
        incomeCounterApply(contents, edit);
    }
    return *data::testing::incomeFamily(contents);
}

QList<SharedIncomeValueV1> incomeCounterJournal(const SharedIncomeFamilyV1& family) {
    QList<SharedIncomeValueV1> values;
    for (const SharedIncomeValueV1& value : family.values()) {
        if (value.kind() == Kind::stay || value.kind() == Kind::incomeTransaction ||
            value.kind() == Kind::stayExtension || value.kind() == Kind::incomeExtension) {
            values.append(value);
        }
    }
    return values;
}

sync::CanonicalList incomeCounterChanges(const QList<SharedIncomeValueV1>& values) {
    sync::CanonicalList changes;
    for (const SharedIncomeValueV1& value : values) {
        changes.append(value.change());
    }
    return changes;
}

const SharedIncomeValueV1& incomeCounterOf(const QList<SharedIncomeValueV1>& values, Kind kind) {
    return *std::find_if(values.cbegin(), values.cend(),
                         [&](const SharedIncomeValueV1& value) { return value.kind() == kind; });
}

const IncomeCounterFields incomeCounterStayEdit{{"updated_at", "2025-06-06T10:00:00.000Z"}};
const IncomeCounterFields incomeCounterNotes{{"notes", "Late arrival"}};

TEST(CanonicalIncomeCountersV1Test, ALocalSaveJournalsTheLargerOfTheAdvancedAndTheRowsRevision) {
    const auto journaledAt = [](const char* revision,
                                std::initializer_list<IncomeCounterEdit> e = {}) {
        return incomeCounterJournal(incomeCounterRevision(revision, e));
    };
    const auto extensionAt = [](const char* revision,
                                std::initializer_list<IncomeCounterEdit> e = {}) {
        return incomeCounterOf(incomeCounterJournal(incomeCounterRevision(revision, e)),
                               Kind::stayExtension)
            .change();
    };
    const auto stayEdited = [] {
        return incomeCounterOf(
                   incomeCounterJournal(incomeCounterFamily({{Kind::stay, incomeCounterStayEdit}})),
                   Kind::stay)
            .change();
    };
    struct Case {
        const char* name;
        SharedIncomeFamilyV1 before;
        SharedIncomeFamilyV1 after;
        QList<SharedIncomeValueV1> resolved;
        sync::CanonicalList changes;
        QString code;
    };
    const QList<Case> cases{
        {"a rise from 2 to 3 against 5",
         incomeCounterRevision("2"),
         incomeCounterRevision("3"),
         journaledAt("5"),
         {extensionAt("6")},
         {}},
        {"a rise from 2 to 3 against 1",
         incomeCounterRevision("2"),
         incomeCounterRevision("3"),
         journaledAt("1"),
         {extensionAt("3")},
         {}},
        {"an edited stay, the extension behind the journal",
         incomeCounterRevision("2"),
         incomeCounterRevision("2", {{Kind::stay, incomeCounterStayEdit}}),
         journaledAt("5"),
         {stayEdited()},
         {}},
        {"an edited stay, the extension ahead of the journal",
         incomeCounterRevision("2"),
         incomeCounterRevision("2", {{Kind::stay, incomeCounterStayEdit}}),
         journaledAt("1"),
         {extensionAt("2"), stayEdited()},
         {}},
        {"notes changed without a rise",
         incomeCounterRevision("2"),
         incomeCounterRevision("2", {{Kind::stayExtension, incomeCounterNotes}}),
         journaledAt("5"),
         {},
         u"income_counter_invalid_native_transition"_s},
        {"a revision that fell",
         incomeCounterRevision("2"),
         incomeCounterRevision("1"),
         journaledAt("5"),
         {},
         u"income_counter_invalid_native_transition"_s},
        {"rows the journal does not hold",
         incomeCounterRevision("2"),
         incomeCounterRevision("3"),
         journaledAt("5", {{Kind::stay, incomeCounterStayEdit}}),
         {},
         u"income_native_content_not_journaled"_s},
    };
    const CanonicalIncomeCountersV1 counters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changes = counters.changesAfter(c.before, c.after, c.resolved);
        EXPECT_EQ(changes ? QString() : changes.error().code, c.code);
        if (changes && c.code.isEmpty()) {
            EXPECT_EQ(*changes, c.changes);
        }
    }

    const auto receiptOnly = SharedIncomeFamilyV1::create(
        incomeCounterRevision("2").portfolioId(),
        {incomeCounterOf(incomeCounterRevision("2").values(), Kind::operationReceipt)});
    ASSERT_TRUE(receiptOnly.has_value());
    EXPECT_EQ(counters.changesAfter(incomeCounterRevision("2"), *receiptOnly, journaledAt("5"))
                  .error()
                  .code,
              u"income_counter_history_missing"_s);
}

TEST(CanonicalIncomeCountersV1Test, NormalizeIgnoresOnlyExtensionRevisions) {
    const CanonicalIncomeCountersV1 counters;
    const QList<SharedIncomeValueV1> journal = incomeCounterJournal(
        incomeCounterRevision("5", {{Kind::incomeExtension, {{"authority_revision", "4"}}}}));
    const auto normalized = counters.normalize(incomeCounterRevision("2"), journal);
    ASSERT_TRUE(normalized.has_value());
    EXPECT_EQ(incomeCounterChanges(*normalized), incomeCounterChanges(journal));
    EXPECT_EQ(
        counters
            .normalize(incomeCounterRevision("5", {{Kind::stay, incomeCounterStayEdit}}), journal)
            .error()
            .code,
        u"income_native_content_not_journaled"_s);
    EXPECT_EQ(counters.normalize(incomeCounterRevision("5"), journal.mid(1)).error().code,
              u"income_native_content_not_journaled"_s);
}

TEST(CanonicalIncomeCountersV1Test, ProjectRaisesAnExtensionWhenItOrItsParentChanged) {
    struct Case {
        const char* name;
        SharedIncomeFamilyV1 native;
        SharedIncomeFamilyV1 logical;
        QString revision;
    };
    const QList<Case> cases{
        {"equal but for the revision", incomeCounterRevision("2"), incomeCounterRevision("1"),
         u"2"_s},
        {"only the parent stay changed", incomeCounterRevision("2"),
         incomeCounterRevision("1", {{Kind::stay, incomeCounterStayEdit}}), u"3"_s},
        {"the extension changed", incomeCounterRevision("2"),
         incomeCounterRevision("1", {{Kind::stayExtension, incomeCounterNotes}}), u"3"_s},
        {"the journal further ahead", incomeCounterRevision("2"),
         incomeCounterRevision("7", {{Kind::stay, incomeCounterStayEdit}}), u"7"_s},
    };
    const CanonicalIncomeCountersV1 counters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto projected = counters.project(c.native, c.logical);
        ASSERT_TRUE(projected.has_value()) << projected.error().code.toStdString();
        EXPECT_EQ(incomeCounterOf(*projected, Kind::stayExtension).text(u"authority_revision"),
                  c.revision);
        EXPECT_EQ(incomeCounterOf(*projected, Kind::stay).change(),
                  incomeCounterOf(c.logical.values(), Kind::stay).change());
    }
}

}  // namespace
}  // namespace corvel::workflows
