#include "corvel_data/replica/canonical_reimbursement_family_v1.h"

#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_data/tests/expenses/expense_repository_fixture.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace corvel::data {
namespace {

using domain::DomainId;
using domain::ReimbursementClaim;
using sync::CanonicalMap;
using sync::CanonicalValue;

constexpr char reimbursementFamilyAt[] = "2025-04-10T08:00:00.000Z";

QString reimbursementJsonText(const base::JsonObject& object) {
    return QString::fromUtf8(base::writeCompactJson(object));
}

// A workspace with one dollar listing and one expense on it; claims on that expense with their
// versions, operations and year-end checks built from a few parts.
class SharedReimbursementsTest : public testing::ExpenseRepositoryTest {
protected:
    void SetUp() override {
        ExpenseRepositoryTest::SetUp();
        listing = usdListing(QStringLiteral("Lake"));
        expense = created({.categoryId = builtInCategory("supplies"),
                           .target = domain::ExpenseTargetSnapshot::property(listing)})
                      .id;
    }

    domain::ReimbursementSourceKey sourceKey(
        const char* component = "cost",
        domain::ReimbursementSourceKind kind = domain::ReimbursementSourceKind::expense) {
        return domain::ReimbursementSourceKey::create(portfolio, expense, listing, kind,
                                                      QString::fromLatin1(component))
            .value();
    }

    domain::ReimbursementPayment payment(int operation, std::int64_t amount = 100) {
        return domain::ReimbursementPayment::create(
                   ids.next(), operations.at(operation), payer, std::nullopt, amount,
                   domain::LocalDate::parse(u"2025-04-11").value(),
                   testing::scopeInstant(reimbursementFamilyAt), std::nullopt)
            .value();
    }

    // The claim at `version` holding `payments`; `requested` changes its funding.
    ReimbursementClaim claimAt(std::int64_t version,
                               const QList<domain::ReimbursementPayment>& payments = {},
                               std::int64_t requested = 6000, const char* component = "cost",
                               std::optional<DomainId> id = std::nullopt) {
        return ReimbursementClaim::create(
                   {.id = id.value_or(claimId),
                    .key = sourceKey(component),
                    .version = version,
                    .sourceFingerprint = QString(64, u'a'),
                    .currency = QStringLiteral("USD"),
                    .reviewedEligibleMinor = 10000,
                    .reviewedAt = testing::scopeInstant(reimbursementFamilyAt),
                    .sourceDate = domain::LocalDate::parse(u"2025-04-01").value(),
                    .sourceTitle = QStringLiteral("Plumber"),
                    .propertyLabel = QStringLiteral("Lake"),
                    .costType = domain::ReimbursementCostType::expense,
                    .funding = {domain::ReimbursementFunding::create(payer, QStringLiteral("Ann"),
                                                                     10000, requested)
                                    .value()},
                    .payments = payments})
            .value();
    }

    static SharedReimbursementValueV1 claimValue(const ReimbursementClaim& claim,
                                                 std::optional<QString> payload = std::nullopt) {
        return SharedReimbursementClaimV1{claim,
                                          payload.value_or(reimbursementJsonText(claim.toJson()))};
    }
    static SharedReimbursementValueV1 revisionValue(const ReimbursementClaim& claim,
                                                    std::optional<QString> payload = std::nullopt) {
        return SharedReimbursementRevisionV1{
            claim, payload.value_or(reimbursementJsonText(claim.toJson()))};
    }
    SharedReimbursementValueV1 operationValue(int operation, std::optional<DomainId> owner = {}) {
        return SharedReimbursementOperationV1{operations.at(operation), owner.value_or(portfolio),
                                              QString(64, u'c')};
    }

    domain::YearEndCheck yearEndCheck(std::int64_t version, QStringList covered,
                                      QList<domain::YearEndTransfer> transfers = {},
                                      int operation = -1) {
        return domain::YearEndCheck::create(
                   {.key = {.portfolio = portfolio,
                            .property = listing,
                            .year = 2024,
                            .currency = QStringLiteral("USD")},
                    .version = version,
                    .operationId = operation < 0 ? ids.next() : operations.at(operation),
                    .sourceFingerprint = QString(64, u'b'),
                    .propertyLabel = QStringLiteral("Lake"),
                    .costsMinor = 1000,
                    .repaidMinor = 0,
                    .openingEscrowMinor = 0,
                    .closingEscrowMinor = 0,
                    .openingCreditMinor = 0,
                    .coveredKeys = covered,
                    .transfers = transfers,
                    .carryCredit = false,
                    .reviewedAt = testing::scopeInstant(reimbursementFamilyAt)})
            .value();
    }
    static SharedReimbursementValueV1 yearEndValue(const domain::YearEndCheck& check) {
        return SharedReimbursementYearEndV1{check, reimbursementJsonText(check.toJson())};
    }

    // A claim at `version` with every version, the payments growing by one per version.
    QList<SharedReimbursementValueV1> claimHistory(std::int64_t version) {
        QList<SharedReimbursementValueV1> values{operationValue(0)};
        QList<domain::ReimbursementPayment> payments;
        for (std::int64_t at = 1; at <= version; ++at) {
            if (at > 1) {
                payments.append(paymentsMade.at(at - 2));
            }
            values.append(revisionValue(claimAt(at, payments)));
        }
        values.append(claimValue(claimAt(version, payments)));
        return values;
    }

    std::expected<SharedReimbursementsV1, sync::SyncFailure> family(
        QList<SharedReimbursementValueV1> values) {
        return SharedReimbursementsV1::create(portfolio, std::move(values));
    }

    SharedReimbursementsV1 captured() {
        auto stored = CanonicalReimbursementFamilyV1::capture(*gateway, portfolio);
        if (!stored) {
            throw std::runtime_error("capture: " + stored.error().code.toStdString());
        }
        return std::move(*stored);
    }

    // Writes the family in one transaction: committed, or rolled back with the refusal's code.
    std::optional<QString> write(const SharedReimbursementsV1& target) {
        ok(db().run("BEGIN IMMEDIATE"));
        SyncTransaction transaction(gateway->database());
        try {
            CanonicalReimbursementFamilyV1::materialize(*gateway, transaction, target);
        } catch (const sync::SyncFailure& failure) {
            transaction.close();
            ok(db().run("ROLLBACK"));
            return failure.code;
        }
        transaction.close();
        ok(db().run("COMMIT"));
        return std::nullopt;
    }

    QStringList versionRows() {
        return query(
            "SELECT claim_id || ':' || version FROM reimbursement_claim_versions ORDER BY "
            "claim_id, version");
    }

    DomainId listing = ids.next();
    DomainId expense = ids.next();
    DomainId claimId = ids.next();
    DomainId payer = ids.next();
    QList<DomainId> operations{ids.next(), ids.next(), ids.next()};
    // One payment per version after the first, all under operation 0.
    QList<domain::ReimbursementPayment> paymentsMade{payment(0), payment(0), payment(0),
                                                     payment(0)};
};

TEST_F(SharedReimbursementsTest, ValueDecodersKeepTheTextAndRefuseEveryBrokenRule) {
    const ReimbursementClaim claim = claimAt(1);
    const QString payload = reimbursementJsonText(claim.toJson());
    const CanonicalMap claimMap = claimValue(claim).content();
    const CanonicalMap yearEndMap = yearEndValue(yearEndCheck(1, {sourceKey().value()})).content();
    const auto with = [](CanonicalMap map, const char* key, CanonicalValue value) {
        map.insert(QString::fromLatin1(key), std::move(value));
        return map;
    };
    const auto spaced = [&](qsizetype length) {
        return payload.left(payload.size() - 1) + QString(length - payload.size(), u' ') + u'}';
    };
    base::JsonObject withCorrections = claim.toJson();
    withCorrections.insert(QStringLiteral("corrections_version"), 1);
    withCorrections.insert(QStringLiteral("corrections"), base::JsonArray{});
    base::JsonObject yearEndJson = yearEndCheck(1, {sourceKey().value()}).toJson();
    const QString otherListing = portfolio.text() + QStringLiteral("/expense/") + expense.text() +
                                 u'/' + ids.next().text() + QStringLiteral("/cost");
    const auto coveringYearEnd = [&](base::JsonArray covered) {
        base::JsonObject json = yearEndJson;
        json.insert(QStringLiteral("covered_keys"), covered);
        return with(yearEndMap, "payload_json", reimbursementJsonText(json));
    };
    struct Case {
        const char* name;
        const char* entity;
        CanonicalMap map;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"claim", "reimbursement_claims", claimMap, true},
        {"payload of 1,048,576 units", "reimbursement_claims",
         with(claimMap, "payload_json", spaced(1'048'576)), true},
        {"payload of 1,048,577 units", "reimbursement_claims",
         with(claimMap, "payload_json", spaced(1'048'577)), false},
        {"version not the payload's", "reimbursement_claims", with(claimMap, "version", "2"),
         false},
        {"kind not the payload's", "reimbursement_claims",
         with(claimMap, "source_kind", "annualCost"), false},
        {"empty corrections written", "reimbursement_claims",
         with(claimMap, "payload_json", reimbursementJsonText(withCorrections)), false},
        {"claim under the versions' name", "reimbursement_claim_versions", claimMap, false},
        {"operation", "reimbursement_operations", operationValue(0).content(), true},
        {"upper-case fingerprint", "reimbursement_operations",
         with(operationValue(0).content(), "fingerprint", QString(64, u'C')), false},
        {"year-end", "reimbursement_year_end_checks", yearEndMap, true},
        {"year-end of 1899", "reimbursement_year_end_checks", with(yearEndMap, "year", "1899"),
         false},
        {"year-end of another listing's source", "reimbursement_year_end_checks",
         coveringYearEnd({otherListing}), false},
        {"covered keys out of order", "reimbursement_year_end_checks",
         coveringYearEnd({sourceKey("zeta").value(), sourceKey("alpha").value()}), false},
        {"covered key repeated", "reimbursement_year_end_checks",
         coveringYearEnd({sourceKey().value(), sourceKey().value()}), false},
        {"unknown entity", "reimbursement_payments", claimMap, false},
    };
    for (const Case& c : cases) {
        const auto value = SharedReimbursementValueV1::decode(QString::fromLatin1(c.entity), c.map);
        EXPECT_EQ(value.has_value(), c.accepted) << c.name;
        if (value) {
            EXPECT_EQ(value->content().value(QStringLiteral("payload_json")),
                      c.map.value(QStringLiteral("payload_json")))
                << c.name;
        } else {
            EXPECT_EQ(value.error().code, "invalid_reimbursement_value") << c.name;
        }
    }

    const CanonicalMap change = claimValue(claim).change();
    ASSERT_TRUE(SharedReimbursementValueV1::decodeChange(change).has_value());
    CanonicalMap numbered = revisionValue(claim).change();
    numbered.insert(QStringLiteral("key"),
                    CanonicalMap{{"claim_id", claim.id().text()},
                                 {"version", CanonicalValue(std::int64_t{1})}});
    EXPECT_EQ(SharedReimbursementValueV1::decodeChange(numbered).error().code,
              "invalid_reimbursement_change");

    for (const QString& text : QStringList{
             portfolio.text() + QStringLiteral("/expense/") + expense.text() + u'/' +
                 listing.text(),
             sourceKey().value() + QStringLiteral("/extra"),
             sourceKey("cost").value().replace(QStringLiteral("/cost"), QStringLiteral("/Cost")),
             sourceKey().value().replace(QStringLiteral("/expense/"), QStringLiteral("/rent/"))}) {
        EXPECT_FALSE(reimbursementSourceKey(text).has_value()) << text.toStdString();
    }
    EXPECT_EQ(reimbursementSourceKey(sourceKey().value())->value(), sourceKey().value());
}

TEST(SharedReimbursementJsonTest, StructuralEqualityIgnoresMemberOrderOnly) {
    using base::JsonArray;
    using base::JsonObject;
    using base::JsonValue;
    struct Case {
        const char* name;
        JsonValue left;
        JsonValue right;
        bool same;
    };
    const std::vector<Case> cases{
        {"members in another order", JsonObject{{"a", 1}, {"b", JsonArray{1, 2}}},
         JsonObject{{"b", JsonArray{1, 2}}, {"a", 1}}, true},
        {"integer and equal real", JsonObject{{"a", 1}}, JsonObject{{"a", 1.0}}, true},
        {"integer and other real", JsonValue(1), JsonValue(1.5), false},
        {"largest integer and 2^63", JsonValue(std::numeric_limits<std::int64_t>::max()),
         JsonValue(9223372036854775808.0), false},
        {"list in another order", JsonArray{1, 2}, JsonArray{2, 1}, false},
        {"text and number", JsonValue("1"), JsonValue(1), false},
        {"member missing", JsonObject{{"a", 1}}, JsonObject{{"a", 1}, {"b", 2}}, false},
        {"object and list", JsonObject{}, JsonArray{}, false},
        {"nulls", JsonValue(), JsonValue(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameReimbursementJson(c.left, c.right), c.same) << c.name;
        EXPECT_EQ(sameReimbursementJson(c.right, c.left), c.same) << c.name;
    }
}

TEST_F(SharedReimbursementsTest, SnapshotRulesRefuseIncompleteOrRewrittenHistories) {
    const auto withoutVersion = [this](std::int64_t version) {
        QList<SharedReimbursementValueV1> values = claimHistory(3);
        values.removeIf([&](const SharedReimbursementValueV1& value) {
            return value.revision() != nullptr && value.revision()->claim.version() == version;
        });
        return values;
    };
    const auto replaced = [this](std::int64_t version, const SharedReimbursementValueV1& value) {
        QList<SharedReimbursementValueV1> values = claimHistory(3);
        values.removeIf([&](const SharedReimbursementValueV1& held) {
            return held.revision() != nullptr && held.revision()->claim.version() == version;
        });
        values.append(value);
        return values;
    };
    const ReimbursementClaim third = claimAt(3, {paymentsMade.at(0), paymentsMade.at(1)});
    const QString spacedThird = u' ' + reimbursementJsonText(third.toJson());
    QList<SharedReimbursementValueV1> respaced = withoutVersion(3);
    respaced.removeIf([](const auto& value) { return value.claim() != nullptr; });
    respaced << revisionValue(third, spacedThird) << claimValue(third);
    const ReimbursementClaim dropped = claimAt(3, {paymentsMade.at(1)});
    QList<SharedReimbursementValueV1> droppedPayment = withoutVersion(3);
    droppedPayment.removeIf([](const auto& value) { return value.claim() != nullptr; });
    droppedPayment << revisionValue(dropped) << claimValue(dropped);
    const QString key = sourceKey().value();
    const QString otherKey = sourceKey("other").value();
    const auto transfer = [this](int id) {
        return domain::YearEndTransfer{.id = operations.at(id),
                                       .kind = domain::YearEndTransferKind::reimbursement,
                                       .amountMinor = 10,
                                       .at = testing::scopeInstant(reimbursementFamilyAt),
                                       .reversesId = std::nullopt};
    };
    struct Case {
        const char* name;
        QList<SharedReimbursementValueV1> values;
        const char* code;  // nullptr: accepted
    };
    const std::vector<Case> cases{
        {"empty", {}, nullptr},
        {"versions 1, 2 and 3", claimHistory(3), nullptr},
        {"funding changed between versions",
         replaced(2, revisionValue(claimAt(2, {paymentsMade.at(0)}, 5000))), nullptr},
        {"version 2 missing", withoutVersion(2), "reimbursement_history_incomplete"},
        {"last version's text spaced otherwise", respaced, "reimbursement_history_incomplete"},
        {"version without its claim",
         {operationValue(0), revisionValue(claimAt(1))},
         "reimbursement_history_owner_changed"},
        {"payment dropped later", droppedPayment, "reimbursement_history_changed"},
        {"payment without its operation",
         {revisionValue(claimAt(1, {payment(1)})), claimValue(claimAt(1, {payment(1)}))},
         "reimbursement_operation_missing"},
        {"two claims of one source",
         {revisionValue(claimAt(1)), claimValue(claimAt(1)),
          revisionValue(claimAt(1, {}, 6000, "cost", operations.at(2))),
          claimValue(claimAt(1, {}, 6000, "cost", operations.at(2)))},
         "duplicate_reimbursement_source"},
        {"value of another portfolio",
         {operationValue(0, ids.next())},
         "invalid_reimbursement_identity"},
        {"one entity key twice",
         {operationValue(0), operationValue(0)},
         "invalid_reimbursement_identity"},
        {"year-end versions 1 and 2",
         {yearEndValue(yearEndCheck(1, {key}, {transfer(0)})),
          yearEndValue(yearEndCheck(2, {key, otherKey}, {transfer(0), transfer(1)}))},
         nullptr},
        {"year-end versions 1 and 3",
         {yearEndValue(yearEndCheck(1, {key})), yearEndValue(yearEndCheck(3, {key}))},
         "year_end_revision_gap"},
        {"covered key dropped",
         {yearEndValue(yearEndCheck(1, {key, otherKey})), yearEndValue(yearEndCheck(2, {key}))},
         "year_end_coverage_removed"},
        {"transfer dropped",
         {yearEndValue(yearEndCheck(1, {key}, {transfer(0)})),
          yearEndValue(yearEndCheck(2, {key}, {transfer(1)}))},
         "reimbursement_history_changed"},
        {"two year-end checks of one operation",
         {yearEndValue(yearEndCheck(1, {key}, {}, 2)), yearEndValue(yearEndCheck(2, {key}, {}, 2))},
         "duplicate_year_end_operation"},
    };
    for (const Case& c : cases) {
        const auto built = family(c.values);
        if (c.code == nullptr) {
            EXPECT_TRUE(built.has_value()) << c.name << ": " << built.error().code.toStdString();
        } else {
            ASSERT_FALSE(built.has_value()) << c.name;
            EXPECT_EQ(built.error().code, QString::fromLatin1(c.code)) << c.name;
        }
    }
}

TEST_F(SharedReimbursementsTest, ChangesComeGroupedByTableAndRefuseWhatDoesNotMoveForward) {
    QList<SharedReimbursementValueV1> values = claimHistory(2);
    values.prepend(yearEndValue(yearEndCheck(1, {sourceKey().value()})));
    const SharedReimbursementsV1 newer = family(values).value();
    EXPECT_TRUE(newer.changesSince(newer).value().isEmpty());

    const sync::CanonicalList all = newer.changesSince(family({}).value()).value();
    QStringList entities;
    for (const CanonicalValue& change : all) {
        const CanonicalValue entity = change.toObject()->value(QStringLiteral("entity"));
        entities << *entity.toString();
    }
    EXPECT_EQ(entities, (QStringList{"reimbursement_claim_versions", "reimbursement_claim_versions",
                                     "reimbursement_claims", "reimbursement_operations",
                                     "reimbursement_year_end_checks"}));

    const SharedReimbursementsV1 older = family(claimHistory(1)).value();
    EXPECT_EQ(newer.changesSince(older).value().size(), 3);  // version 2, claim, year-end
    EXPECT_EQ(older.changesSince(newer).error().code, "reimbursement_history_omitted");
    EXPECT_EQ(family({}).value().changesSince(older).error().code, "reimbursement_history_omitted");
    const SharedReimbursementsV1 otherPortfolio =
        SharedReimbursementsV1::create(ids.next(), {}).value();
    EXPECT_EQ(newer.changesSince(otherPortfolio).error().code, "wrong_reimbursement_portfolio");

    // Version 2 rewritten without a new number: the stored version differs.
    QList<SharedReimbursementValueV1> rewritten = claimHistory(1);
    rewritten.removeIf([](const auto& value) { return value.claim() != nullptr; });
    const ReimbursementClaim second = claimAt(2, {paymentsMade.at(0)}, 5000);
    rewritten << revisionValue(second) << claimValue(second);
    const SharedReimbursementsV1 other = family(rewritten).value();
    const SharedReimbursementsV1 stored = family(claimHistory(2)).value();
    EXPECT_EQ(other.changesSince(stored).error().code, "reimbursement_history_requires_rebase");
}

TEST_F(SharedReimbursementsTest, MaterializeWritesClaimsThroughTheirVersions) {
    const QString empty = dump();
    EXPECT_EQ(write(family({}).value()), std::nullopt);
    EXPECT_EQ(dump(), empty);

    // A new claim with versions 1 and 2: one insert and one update; the database keeps both rows.
    EXPECT_EQ(write(family(claimHistory(2)).value()), std::nullopt);
    EXPECT_EQ(versionRows(), (QStringList{claimId.text() + ":1", claimId.text() + ":2"}));
    EXPECT_EQ(captured().digest(), family(claimHistory(2))->digest());

    // Writing what is stored adds nothing.
    const QString stored = dump();
    EXPECT_EQ(write(captured()), std::nullopt);
    EXPECT_EQ(dump(), stored);

    // From version 2 to 4: two updates, the version rows 3 and 4, and a year-end check.
    QList<SharedReimbursementValueV1> target = claimHistory(4);
    target << yearEndValue(yearEndCheck(1, {sourceKey().value()}));
    EXPECT_EQ(write(family(target).value()), std::nullopt);
    EXPECT_EQ(versionRows(), (QStringList{claimId.text() + ":1", claimId.text() + ":2",
                                          claimId.text() + ":3", claimId.text() + ":4"}));
    EXPECT_EQ(query("SELECT version FROM reimbursement_claims"), QStringList{"4"});
    EXPECT_EQ(captured().digest(), family(target)->digest());
}

TEST_F(SharedReimbursementsTest, MaterializeRefusalsLeaveTheDatabaseAsItWas) {
    ASSERT_EQ(write(family(claimHistory(2)).value()), std::nullopt);
    const DomainId otherPortfolio = ids.next();
    ok(
        db().run("INSERT INTO portfolios (id, display_name, is_active, created_at, updated_at) "
                 "VALUES (?, 'Other', 0, ?2, ?2)",
                 otherPortfolio.text(), QString::fromLatin1(reimbursementFamilyAt)));
    ok(db().run("INSERT INTO reimbursement_operations VALUES (?, ?, ?)", operations.at(1).text(),
                otherPortfolio.text(), QString(64, u'd')));

    QList<SharedReimbursementValueV1> rewritten = claimHistory(1);
    rewritten.removeIf([](const auto& value) { return value.claim() != nullptr; });
    const ReimbursementClaim changed = claimAt(2, {paymentsMade.at(0)}, 5000);
    rewritten << revisionValue(changed) << claimValue(changed);

    const auto plus = [this](QList<SharedReimbursementValueV1> extra) {
        QList<SharedReimbursementValueV1> values = claimHistory(2);
        values.append(extra);
        return family(values).value();
    };
    const auto annual = [this] {
        const ReimbursementClaim claim =
            ReimbursementClaim::create(
                {.id = ids.next(),
                 .key = sourceKey("yearly", domain::ReimbursementSourceKind::annualCost),
                 .version = 1,
                 .sourceFingerprint = QString(64, u'a'),
                 .currency = QStringLiteral("USD"),
                 .reviewedEligibleMinor = 100,
                 .reviewedAt = testing::scopeInstant(reimbursementFamilyAt),
                 .sourceDate = domain::LocalDate::parse(u"2025-04-01").value(),
                 .sourceTitle = QStringLiteral("Tax"),
                 .propertyLabel = QStringLiteral("Lake"),
                 .costType = domain::ReimbursementCostType::propertyTax,
                 .funding = {domain::ReimbursementFunding::create(payer, QStringLiteral("Ann"), 100,
                                                                  100)
                                 .value()}})
                .value();
        return QList<SharedReimbursementValueV1>{revisionValue(claim), claimValue(claim)};
    };
    struct Case {
        const char* name;
        SharedReimbursementsV1 target;
        const char* code;
    };
    const std::vector<Case> cases{
        {"payload changed without a new version", family(rewritten).value(),
         "reimbursement_history_requires_rebase"},
        {"annual cost naming an expense", plus(annual()), "reimbursement_missing_source"},
        {"operation of another portfolio", plus({operationValue(1)}),
         "reimbursement_operation_collision"},
        {"year-end covering a missing source",
         plus({yearEndValue(yearEndCheck(
             1, {sourceKey("cost", domain::ReimbursementSourceKind::monthlyMortgage).value()}))}),
         "reimbursement_missing_source"},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.target), QString::fromLatin1(c.code)) << c.name;
        EXPECT_EQ(dump(), before) << c.name;
    }
}

}  // namespace
}  // namespace corvel::data
