#include "corvel_data/replica/canonical_expense_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/expenses/expense_repository_fixture.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::ExpenseAllocationState;
using domain::ExpenseTargetSnapshot;
using sync::CanonicalMap;
using sync::CanonicalValue;

constexpr char canonicalFamilyAt[] = "2025-04-10T00:00:00.000Z";

// A workspace with listings A and B in dollars, a group, a stay on A, and expenses of every
// target kind: one on A with two link versions, one on the group, one on the portfolio, one on
// both listings and an electricity bill naming its own category as service.
class CanonicalExpenseFamilyTest : public testing::ExpenseRepositoryTest {
protected:
    void SetUp() override {
        ExpenseRepositoryTest::SetUp();
        listingA = usdListing(QStringLiteral("Lake"));
        listingB = usdListing(QStringLiteral("Marsh"));
        groupId = group(QStringLiteral("Block")).id;
        supplies = builtInCategory("supplies");
        electricity = builtInCategory("electricity");
        onListing =
            created({.categoryId = supplies, .target = ExpenseTargetSnapshot::property(listingA)})
                .id;
        created({.categoryId = supplies,
                 .target = ExpenseTargetSnapshot::propertyGroup(groupId),
                 .allocationState = ExpenseAllocationState::retainedShared});
        created({.categoryId = supplies,
                 .target = ExpenseTargetSnapshot::portfolio(),
                 .allocationState = ExpenseAllocationState::retainedShared});
        onBoth = created({.categoryId = supplies,
                          .target = ExpenseTargetSnapshot::selectedProperties({listingA, listingB}),
                          .allocationState = ExpenseAllocationState::required})
                     .id;
        created({.categoryId = electricity,
                 .target = ExpenseTargetSnapshot::property(listingA),
                 .utilityServiceIds = {electricity}});
        ok(db().run(
            "INSERT INTO stays(id,portfolio_id,property_id,check_in_date,check_out_date,"
            "accommodation_amount_minor,currency_code,source_kind,review_state,"
            "nightly_breakdown_state,created_at,updated_at) VALUES(?,?,?,'2025-04-01',"
            "'2025-04-04',30000,'USD','manual','pending','incomplete',?,?)",
            stay.text(), portfolio.text(), listingA.text(), QString::fromLatin1(canonicalFamilyAt),
            QString::fromLatin1(canonicalFamilyAt)));
        link(1, "linked");
        link(2, "unlinked");
    }

    void link(int version, const char* state) {
        ok(db().run("INSERT INTO expense_stay_links VALUES(?,?,?,?,?,?,1,?,?)", ids.next().text(),
                    portfolio.text(), onListing.text(), stay.text(), QString::fromLatin1(state),
                    version, ids.next().text(), QString::fromLatin1(canonicalFamilyAt)));
    }

    SharedExpensesV1 captured() {
        auto family = CanonicalExpenseFamilyV1::capture(*gateway, portfolio);
        if (!family) {
            throw std::runtime_error("capture: " + family.error().code.toStdString());
        }
        return std::move(*family);
    }

    // The content of a captured expense with members replaced.
    CanonicalMap expenseContent(
        const DomainId& id,
        std::initializer_list<std::pair<const char*, CanonicalValue>> fields = {}) {
        const SharedExpensesV1 family = captured();
        for (const SharedExpenseValueV1& value : family.values()) {
            if (value.expense() != nullptr && value.id() == id) {
                CanonicalMap content = value.content();
                for (const auto& [name, field] : fields) {
                    content.insert(QString::fromLatin1(name), field);
                }
                return content;
            }
        }
        throw std::runtime_error("no such expense");
    }

    // The stored family with these values added or put in place of the ones with their keys.
    SharedExpensesV1 familyWith(const QList<SharedExpenseValueV1>& replacements) {
        const SharedExpensesV1 stored = captured();
        QList<SharedExpenseValueV1> values;
        for (const SharedExpenseValueV1& value : stored.values()) {
            if (std::none_of(replacements.cbegin(), replacements.cend(), [&](const auto& other) {
                    return other.entityKey() == value.entityKey();
                })) {
                values.append(value);
            }
        }
        values.append(replacements);
        return SharedExpensesV1::create(portfolio, values).value();
    }

    static SharedExpenseValueV1 expenseValue(const CanonicalMap& content) {
        return SharedExpenseValueV1::decode(QStringLiteral("expenses"), content).value();
    }

    // Writes the family in one transaction: committed, or rolled back with the refusal's code.
    std::optional<QString> write(const SharedExpensesV1& family,
                                 const std::function<void()>& allocations = {}) {
        ok(db().run("BEGIN IMMEDIATE"));
        SyncTransaction transaction(gateway->database());
        try {
            CanonicalExpenseFamilyV1::materialize(*gateway, transaction, family, allocations);
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(db().run("ROLLBACK"));
            return failure.code;
        }
        transaction.close();
        ok(db().run("COMMIT"));
        return std::nullopt;
    }

    DomainId listingA = ids.next();
    DomainId listingB = ids.next();
    DomainId groupId = ids.next();
    DomainId supplies = ids.next();
    DomainId electricity = ids.next();
    DomainId onListing = ids.next();
    DomainId onBoth = ids.next();
    DomainId stay = ids.next();
};

TEST_F(CanonicalExpenseFamilyTest, CapturedValuesRoundTripAndTheStoredFamilyWritesNothingNew) {
    const SharedExpensesV1 family = captured();
    ASSERT_EQ(family.values().size(), 7);
    EXPECT_TRUE(family.values().front().link() != nullptr);
    for (const SharedExpenseValueV1& value : family.values()) {
        const CanonicalMap change = value.change();
        const auto decoded = SharedExpenseValueV1::decodeChange(change);
        ASSERT_TRUE(decoded.has_value()) << value.entityKey().toStdString();
        EXPECT_EQ(sync::canonicalBytes(decoded->change()).value(),
                  sync::canonicalBytes(change).value());
    }
    EXPECT_TRUE(family.changesSince(family).value().isEmpty());

    const QString before = dump();
    EXPECT_EQ(write(family), std::nullopt);
    EXPECT_EQ(dump(), before);

    // A received expense on an archived category is written, and the category keeps its instant.
    ok(
        db().run("UPDATE expense_categories SET archived_at='2025-04-05T01:02:03.456789Z' WHERE "
                 "id=?",
                 supplies.text()));
    const DomainId received = ids.next();
    const SharedExpensesV1 next = familyWith({expenseValue(
        expenseContent(onListing, {{"id", received.text()}, {"notes", "From the phone"}}))});
    EXPECT_EQ(write(next), std::nullopt);
    EXPECT_EQ(captured().digest(), next.digest());
    EXPECT_EQ(query(QStringLiteral("SELECT archived_at FROM expense_categories WHERE id='%1'")
                        .arg(supplies.text())
                        .toUtf8()),
              QStringList{QStringLiteral("2025-04-05T01:02:03.456789Z")});
}

TEST_F(CanonicalExpenseFamilyTest, RefusalsLeaveTheDatabaseAsItWas) {
    const DomainId bundle = builtInCategory("utility_bundle");
    const DomainId water = builtInCategory("water_sewer");
    const auto services = [](std::initializer_list<DomainId> list) {
        QStringList texts;
        for (const DomainId& id : list) {
            texts << u'"' + id.text() + u'"';
        }
        return u'[' + texts.join(u',') + u']';
    };
    const DomainId fresh = ids.next();
    struct Case {
        const char* code;
        SharedExpensesV1 family;
    };
    const std::vector<Case> cases{
        {"expense_authority_requires_rebase",
         familyWith(
             {expenseValue(expenseContent(onListing, {{"original_amount_minor", "4500"}}))})},
        {"expense_authority_requires_rebase",
         familyWith({expenseValue(
             expenseContent(onListing, {{"notes", "Paid"}, {"authority_revision", "2"}}))})},
        {"expense_utility_services_invalid",
         familyWith({expenseValue(expenseContent(
             onListing, {{"id", fresh.text()},
                         {"utility_service_ids_json", services({electricity, water})}}))})},
        {"expense_utility_services_invalid",
         familyWith({expenseValue(expenseContent(
             onListing, {{"id", fresh.text()},
                         {"category_id", bundle.text()},
                         {"utility_service_ids_json", services({bundle, electricity})}}))})},
        {"expense_parent_missing",
         familyWith({expenseValue(expenseContent(
             onListing, {{"id", fresh.text()}, {"original_currency_code", "EUR"}}))})},
        {"expense_stay_parent_missing",
         familyWith(
             {SharedExpenseValueV1::decode(QStringLiteral("expense_stay_links"),
                                           CanonicalMap{{"codec_version", "1"},
                                                        {"id", fresh.text()},
                                                        {"portfolio_id", portfolio.text()},
                                                        {"expense_id", onListing.text()},
                                                        {"stay_id", stay.text()},
                                                        {"state", "linked"},
                                                        {"link_version", "3"},
                                                        {"source_stay_authority_revision", "2"},
                                                        {"correlation_id", ids.next().text()},
                                                        {"occurred_at", canonicalFamilyAt}})
                  .value()})},
    };
    const QString before = dump();
    for (const Case& item : cases) {
        EXPECT_EQ(write(item.family), QString::fromLatin1(item.code)) << item.code;
        EXPECT_EQ(dump(), before) << item.code;
    }
    // The amount change with its revision step is accepted.
    EXPECT_EQ(write(familyWith({expenseValue(expenseContent(
                  onListing, {{"original_amount_minor", "4500"}, {"authority_revision", "2"}}))})),
              std::nullopt);

    // An expense archived here and active in the received family needs a rebase.
    const SharedExpensesV1 active = captured();
    ok(db().run("UPDATE expenses SET archived_at='2025-04-20T00:00:00.000Z' WHERE id=?",
                onListing.text()));
    const QString archived = dump();
    EXPECT_EQ(write(active), QStringLiteral("expense_requires_rebase"));
    EXPECT_EQ(dump(), archived);
}

TEST_F(CanonicalExpenseFamilyTest, ACommittedExpenseStandsAtRequiredWhileItsAllocationsAreWritten) {
    const SharedExpensesV1 family =
        familyWith({expenseValue(expenseContent(onBoth, {{"allocation_state", "committed"}}))});
    QStringList seen;
    const auto allocations = [&] {
        seen << query(QStringLiteral("SELECT allocation_state FROM expenses WHERE id='%1'")
                          .arg(onBoth.text())
                          .toUtf8());
        int ordinal = 0;
        for (const DomainId& listing : {listingA, listingB}) {
            ok(db().run(
                "INSERT INTO expense_property_allocations VALUES(?,?,?,?,1,1,'committed','equal',"
                "'equal/1',2000,'USD',NULL,NULL,0,'selectedProperties',NULL,?,?,?,?,?,?)",
                ids.next().text(), portfolio.text(), onBoth.text(), listing.text(),
                QString(64, u'a'), QStringLiteral("key-%1").arg(ordinal),
                QString::fromLatin1(canonicalFamilyAt), QString::fromLatin1(canonicalFamilyAt),
                ids.next().text(), QString::fromLatin1(canonicalFamilyAt)));
            ok(
                db().run("INSERT INTO allocation_membership_snapshots VALUES(?,?,?,1,?,?,"
                         "'selectedProperties',NULL,?,?,?,?)",
                         ids.next().text(), portfolio.text(), onBoth.text(), listing.text(),
                         ordinal, QString(64, u'a'), QString::fromLatin1(canonicalFamilyAt),
                         ids.next().text(), QString::fromLatin1(canonicalFamilyAt)));
            ++ordinal;
        }
    };
    EXPECT_EQ(write(family, allocations), std::nullopt);
    EXPECT_EQ(seen, QStringList{QStringLiteral("required")});
    EXPECT_EQ(query(QStringLiteral("SELECT allocation_state FROM expenses WHERE id='%1'")
                        .arg(onBoth.text())
                        .toUtf8()),
              QStringList{QStringLiteral("committed")});
    EXPECT_EQ(captured().digest(), family.digest());
}

}  // namespace
}  // namespace corvel::data
