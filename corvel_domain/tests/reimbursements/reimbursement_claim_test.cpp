#include "corvel_domain/reimbursements/reimbursement_claim.h"
#include "corvel_domain/reimbursements/reimbursement_intents.h"

#include "corvel_domain/tests/expenses/record_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvel::domain {
namespace {

using testing::hexOf;
using testing::idOf;

ReimbursementSourceKey key(ReimbursementSourceKind kind = ReimbursementSourceKind::expense) {
    return ReimbursementSourceKey::create(idOf(1), idOf(2), idOf(3), kind, QStringLiteral("cost"))
        .value();
}

ReimbursementClaim claim(std::int64_t funded = 10000, std::int64_t requested = 6000) {
    return ReimbursementClaim::create(
               {.id = idOf(10),
                .key = key(),
                .version = 1,
                .sourceFingerprint = hexOf('a'),
                .currency = QStringLiteral("USD"),
                .reviewedEligibleMinor = funded,
                .reviewedAt = testing::instantOf("2024-05-01T12:00:00Z"),
                .sourceDate = testing::dateOf("2024-04-30"),
                .sourceTitle = QStringLiteral("Plumber"),
                .propertyLabel = QStringLiteral("Cabin"),
                .costType = ReimbursementCostType::expense,
                .funding = {ReimbursementFunding::create(idOf(20), QStringLiteral("Ann"), funded,
                                                         requested)
                                .value()}})
        .value();
}

ReimbursementPayment payment(int id, std::int64_t amount, bool isReturn = false,
                             std::optional<int> reverses = {}, int payer = 20) {
    return ReimbursementPayment::create(
               idOf(id), idOf(99), idOf(payer),
               reverses ? std::optional<DomainId>(idOf(*reverses)) : std::nullopt, amount,
               testing::dateOf("2024-05-02"), testing::instantOf("2024-05-02T08:00:00.123456Z"),
               std::nullopt, isReturn)
        .value();
}

void expectRefused(const std::expected<ReimbursementClaim, DomainError>& result,
                   const char* message) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), QString::fromLatin1(message));
}

ReimbursementSource source(std::int64_t eligible, std::optional<std::int64_t> paidLimit = {}) {
    return ReimbursementSource::create({.key = key(),
                                        .fingerprint = hexOf('a'),
                                        .title = QStringLiteral("Plumber"),
                                        .propertyLabel = QStringLiteral("Cabin"),
                                        .equivalentFingerprints = {hexOf('b')},
                                        .date = testing::dateOf("2024-04-30"),
                                        .currency = QStringLiteral("USD"),
                                        .totalMinor = 20000,
                                        .eligibleMinor = eligible,
                                        .paidLimitMinor = paidLimit,
                                        .included = true,
                                        .active = true})
        .value();
}

TEST(ReimbursementClaimTest, PaymentsReturnsAndReversalsKeepFiguresConsistent) {
    const auto paid = claim().append({payment(30, 4000), payment(31, 2000)});
    ASSERT_TRUE(paid.has_value());
    EXPECT_EQ(paid->version(), 2);
    EXPECT_EQ(paid->paidMinor(), 6000);
    EXPECT_EQ(paid->outstandingMinor(), 0);
    expectRefused(paid->append({payment(32, 1)}), "Reimbursement exceeds requested amount");

    const auto returned = paid->append({payment(33, 1000, true)});
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(returned->paidMinor(), 5000);
    EXPECT_EQ(returned->outstandingMinor(), 1000);
    const auto undone = returned->append({payment(34, 1000, true, 33)});
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(undone->paidMinor(), 6000);
    EXPECT_EQ(undone->activePayments().size(), 2);
    EXPECT_EQ(undone->paidTo(idOf(20)), 6000);
    EXPECT_EQ(undone->fundedMinor(), 10000);
    // A return larger than what was paid would leave a negative total.
    expectRefused(claim().append({payment(30, 100), payment(31, 101, true)}),
                  "Reimbursement exceeds requested amount");
}

TEST(ReimbursementClaimTest, ReversalAndIdentityRefusals) {
    const auto base = claim().append({payment(30, 4000)}).value();
    EXPECT_TRUE(base.append({payment(31, 4000, false, 30)}).has_value());
    expectRefused(base.append({payment(31, 4000, false, 30), payment(32, 4000, false, 30)}),
                  "Invalid reimbursement reversal");
    expectRefused(base.append({payment(31, 4000, false, 30), payment(32, 4000, false, 31)}),
                  "Invalid reimbursement reversal");
    expectRefused(base.append({payment(31, 3999, false, 30)}), "Invalid reimbursement reversal");
    expectRefused(base.append({payment(31, 4000, true, 30)}), "Invalid reimbursement reversal");
    expectRefused(base.append({payment(31, 4000, false, 77)}), "Invalid reimbursement reversal");
    expectRefused(base.append({payment(31, 10, false, std::nullopt, 21)}),
                  "Invalid reimbursement payment identity");
    expectRefused(base.append({payment(30, 10)}), "Invalid reimbursement payment identity");
}

TEST(ReimbursementClaimTest, CorrectionsAndStatus) {
    const auto paid = claim().append({payment(30, 6000)}).value();
    const auto lowered = paid.corrected(
        ReimbursementCorrection::create(idOf(40), hexOf('a'), QStringLiteral("Lower"), 10000, 4000,
                                        testing::dateOf("2024-06-01"),
                                        testing::instantOf("2024-06-01T00:00:00Z"))
            .value());
    ASSERT_TRUE(lowered.has_value());
    EXPECT_EQ(lowered->returnDueMinor(), 2000);
    EXPECT_EQ(lowered->statusFor(source(10000)), ReimbursementStatus::overpaid);
    expectRefused(paid.corrected(
                      ReimbursementCorrection::create(idOf(41), hexOf('a'), QStringLiteral("Raise"),
                                                      10000, 6001, testing::dateOf("2024-06-01"),
                                                      testing::instantOf("2024-06-01T00:00:00Z"))
                          .value()),
                  "Invalid reimbursement corrections");

    EXPECT_EQ(claim().statusFor(source(10000)), ReimbursementStatus::outstanding);
    EXPECT_EQ(paid.statusFor(source(10000)), ReimbursementStatus::paid);
    EXPECT_EQ(claim().append({payment(30, 1)})->statusFor(source(10000)),
              ReimbursementStatus::partlyPaid);
    EXPECT_EQ(claim().statusFor(std::nullopt), ReimbursementStatus::needsDetails);
    EXPECT_EQ(claim().statusFor(source(9000)), ReimbursementStatus::needsDetails);
    EXPECT_EQ(claim().statusFor(source(10000, 9000)), ReimbursementStatus::needsDetails);
}

TEST(ReimbursementClaimTest, ClaimLevelRules) {
    auto fields = [](std::int64_t eligible, bool shared, ReimbursementSourceKind kind) {
        return ReimbursementClaimFields{
            .id = idOf(10),
            .key = key(kind),
            .version = 1,
            .sourceFingerprint = hexOf('a'),
            .currency = QStringLiteral("USD"),
            .reviewedEligibleMinor = eligible,
            .reviewedAt = testing::instantOf("2024-05-01T12:00:00Z"),
            .sourceDate = testing::dateOf("2024-04-30"),
            .sourceTitle = QStringLiteral("T"),
            .propertyLabel = QStringLiteral("P"),
            .costType = ReimbursementCostType::expense,
            .funding =
                {ReimbursementFunding::create(idOf(20), QStringLiteral("Ann"), 0, 0).value()},
            .sharedFundingReviewed = shared};
    };
    EXPECT_TRUE(ReimbursementClaim::create(fields(0, true, ReimbursementSourceKind::expense)));
    expectRefused(ReimbursementClaim::create(fields(0, false, ReimbursementSourceKind::expense)),
                  "Invalid reimbursement claim");
    expectRefused(
        ReimbursementClaim::create(fields(0, true, ReimbursementSourceKind::monthlyMortgage)),
        "Invalid reimbursement claim");
    EXPECT_TRUE(ReimbursementFunding::create(idOf(1), QString(80, u'a'), 1, 1).has_value());
    EXPECT_FALSE(ReimbursementFunding::create(idOf(1), QString(81, u'a'), 1, 1).has_value());
    EXPECT_EQ(
        ReimbursementFunding::create(idOf(1), QStringLiteral("a"), 1, 1, -1).error().message(),
        QStringLiteral("Invalid historic limit"));
}

TEST(ReimbursementClaimTest, JsonRoundTripAndVersionRefusals) {
    const auto full =
        claim(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max())
            .append({payment(30, std::numeric_limits<std::int64_t>::max()),
                     payment(31, std::numeric_limits<std::int64_t>::max(), true)})
            .value();
    const QByteArray text = base::writeCompactJson(full.toJson());
    const auto read = ReimbursementClaim::fromJson(*base::readJson(text)->toObject());
    ASSERT_TRUE(read.has_value()) << read.error().message().toStdString();
    EXPECT_EQ(base::writeCompactJson(read->toJson()), text);

    const struct {
        const char* key;
        base::JsonValue value;
        const char* message;
    } cases[] = {
        {"schema_version", 2, "Unsupported reimbursement schema"},
        {"shared_funding_review_version", 2, "Unsupported shared funding review"},
        {"amounts_only_version", 2, "Unsupported amounts-only review"},
        {"corrections_version", 1, "Unsupported reimbursement corrections"},
    };
    for (const auto& c : cases) {
        base::JsonObject object = full.toJson();
        object.insert(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(ReimbursementClaim::fromJson(object).error().message(),
                  QString::fromLatin1(c.message));
    }
    base::JsonObject object = full.toJson();
    base::JsonArray payments = *object.find(QStringLiteral("payments"))->toArray();
    base::JsonObject returned = *payments[1].toObject();
    returned.insert(QStringLiteral("return_version"), 2);
    payments[1] = returned;
    object.insert(QStringLiteral("payments"), payments);
    EXPECT_EQ(ReimbursementClaim::fromJson(object).error().message(),
              QStringLiteral("Unsupported reimbursement return"));
}

TEST(ReimbursementClaimTest, PartRefusalsByMessage) {
    const auto date = testing::dateOf("2024-05-02");
    const auto at = testing::instantOf("2024-05-02T08:00:00Z");
    const auto pay = [&](std::int64_t amount, std::optional<QString> note,
                         std::optional<std::int64_t> snapshot) {
        return ReimbursementPayment::create(idOf(30), idOf(99), idOf(20), std::nullopt, amount,
                                            date, at, std::move(note), false, snapshot);
    };
    const auto correct = [&](QString fingerprint, QString note, std::int64_t eligible,
                             std::int64_t requested) {
        return ReimbursementCorrection::create(idOf(40), std::move(fingerprint), std::move(note),
                                               eligible, requested, date, at);
    };
    const struct {
        std::optional<DomainError> error;
        const char* message;
    } cases[] = {
        {ReimbursementFunding::create(idOf(1), QStringLiteral("  "), 1, 1).error(),
         "Invalid reimbursement funding"},
        {ReimbursementFunding::create(idOf(1), QStringLiteral("Ann"), 5, 6).error(),
         "Invalid reimbursement funding"},
        {ReimbursementFunding::create(idOf(1), QStringLiteral("Ann"), -1, 0).error(),
         "Invalid reimbursement funding"},
        {pay(0, std::nullopt, std::nullopt).error(), "Invalid reimbursement payment"},
        {pay(1, QString(501, u'n'), std::nullopt).error(), "Invalid reimbursement payment"},
        {pay(5, std::nullopt, 4).error(), "Invalid payment request snapshot"},
        {pay(1, std::nullopt, 0).error(), "Invalid payment request snapshot"},
        {correct(hexOf('A'), QStringLiteral("n"), 10, 5).error(),
         "Invalid reimbursement correction"},
        {correct(hexOf('a'), QStringLiteral(" "), 10, 5).error(),
         "Invalid reimbursement correction"},
        {correct(hexOf('a'), QStringLiteral("n"), 10, 11).error(),
         "Invalid reimbursement correction"},
        {correct(hexOf('a'), QStringLiteral("n"), -1, 0).error(),
         "Invalid reimbursement correction"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.error.has_value()) << c.message;
        EXPECT_EQ(c.error->message(), QString::fromLatin1(c.message));
    }
    EXPECT_TRUE(pay(1, QString(500, u'n'), 1).has_value());
    EXPECT_TRUE(correct(hexOf('a'), QString(500, u'n'), 10, 10).has_value());
}

TEST(ReimbursementClaimTest, ClaimRefusalsByMessage) {
    const auto funding = [](int payer, std::int64_t funded, std::int64_t requested,
                            std::optional<std::int64_t> legacy = {}) {
        return ReimbursementFunding::create(idOf(payer), QStringLiteral("P"), funded, requested,
                                            legacy)
            .value();
    };
    const auto fields = [&](QList<ReimbursementFunding> entries) {
        return ReimbursementClaimFields{.id = idOf(10),
                                        .key = key(),
                                        .version = 1,
                                        .sourceFingerprint = hexOf('a'),
                                        .currency = QStringLiteral("USD"),
                                        .reviewedEligibleMinor = 10000,
                                        .reviewedAt = testing::instantOf("2024-05-01T12:00:00Z"),
                                        .sourceDate = testing::dateOf("2024-04-30"),
                                        .sourceTitle = QStringLiteral("Plumber"),
                                        .propertyLabel = QStringLiteral("Cabin"),
                                        .costType = ReimbursementCostType::expense,
                                        .funding = std::move(entries)};
    };
    const auto with = [&](auto change) {
        ReimbursementClaimFields f = fields({funding(20, 10000, 6000)});
        change(f);
        return ReimbursementClaim::create(f);
    };
    using F = ReimbursementClaimFields;
    EXPECT_TRUE(with([](F& f) { f.reviewNote = QString(500, u'r'); }).has_value());
    expectRefused(with([](F& f) { f.reviewNote = QString(501, u'r'); }),
                  "Invalid reimbursement claim");
    expectRefused(with([](F& f) { f.version = 0; }), "Invalid reimbursement claim");
    expectRefused(with([](F& f) { f.currency = QStringLiteral("usd"); }),
                  "Invalid reimbursement claim");
    expectRefused(with([](F& f) { f.sourceTitle = QStringLiteral(" "); }),
                  "Invalid reimbursement claim");
    expectRefused(with([](F& f) { f.sourceFingerprint = hexOf('g'); }),
                  "Invalid reimbursement claim");
    expectRefused(with([](F& f) { f.funding = {}; }), "Invalid reimbursement claim");
    expectRefused(with([&](F& f) { f.funding = {funding(20, 10000, 0)}; }),
                  "Invalid reimbursement claim");
    // Amounts only allows zero entries, but still needs a requested total of at least 1.
    expectRefused(with([&](F& f) {
                      f.funding = {funding(20, 10000, 0), funding(21, 0, 0)};
                      f.amountsOnly = true;
                  }),
                  "Invalid reimbursement claim");
    EXPECT_TRUE(with([&](F& f) {
                    f.funding = {funding(20, 10000, 1), funding(21, 0, 0)};
                    f.amountsOnly = true;
                }).has_value());
    expectRefused(with([&](F& f) {
                      f.funding = {funding(20, 100, 50), funding(20, 100, 50)};
                  }),
                  "Invalid reimbursement claim");
    expectRefused(with([&](F& f) { f.funding = {funding(20, 10001, 6000)}; }),
                  "Invalid reimbursement claim");

    const auto correction = [](int id, std::int64_t requested) {
        return ReimbursementCorrection::create(idOf(id), hexOf('a'), QStringLiteral("c"), 10000,
                                               requested, testing::dateOf("2024-06-01"),
                                               testing::instantOf("2024-06-01T00:00:00Z"))
            .value();
    };
    expectRefused(with([&](F& f) {
                      f.corrections = {correction(40, 10), correction(40, 20)};
                  }),
                  "Invalid reimbursement corrections");

    // The limit of a payment is its request snapshot, else the historic limit, else the request.
    const auto snapshot = [](int id, std::int64_t amount, std::int64_t requestedAtPayment) {
        return ReimbursementPayment::create(idOf(id), idOf(99), idOf(20), std::nullopt, amount,
                                            testing::dateOf("2024-05-02"),
                                            testing::instantOf("2024-05-02T08:00:00Z"),
                                            std::nullopt, false, requestedAtPayment)
            .value();
    };
    EXPECT_TRUE(claim().append({snapshot(30, 3000, 3000), snapshot(31, 500, 3500)}).has_value());
    expectRefused(claim().append({snapshot(30, 3000, 3000), snapshot(31, 1000, 3500)}),
                  "Reimbursement exceeds requested amount");
    expectRefused(with([&](F& f) {
                      f.funding = {funding(20, 10000, 6000, 1000)};
                      f.payments = {payment(30, 1500)};
                  }),
                  "Reimbursement exceeds requested amount");
    // A snapshot above the current request still cannot take the total past it.
    expectRefused(claim().append({snapshot(30, 7000, 7000)}),
                  "Reimbursement exceeds requested amount");

    base::JsonObject object = claim().toJson();
    object.insert(QStringLiteral("corrections"), base::JsonArray{});
    EXPECT_EQ(ReimbursementClaim::fromJson(object).error().message(),
              QStringLiteral("Unsupported reimbursement corrections"));
}

TEST(ReimbursementSourceTest, KeysLimitsAndAbilities) {
    EXPECT_EQ(key().value(),
              idOf(1).text() + "/expense/" + idOf(2).text() + "/" + idOf(3).text() + "/cost");
    for (const char* component : {"Cost", "1cost", ""}) {
        EXPECT_FALSE(ReimbursementSourceKey::create(idOf(1), idOf(2), idOf(3),
                                                    ReimbursementSourceKind::expense,
                                                    QString::fromLatin1(component)));
    }
    EXPECT_FALSE(ReimbursementSourceKey::create(
        idOf(1), idOf(2), idOf(3), ReimbursementSourceKind::expense, "a" + QString(64, u'b')));
    EXPECT_EQ(source(5000, 3000).effectiveLimitMinor(), 3000);
    EXPECT_EQ(source(5000, 8000).effectiveLimitMinor(), 5000);
    EXPECT_TRUE(source(0).canReviewFunding());
    EXPECT_FALSE(source(0).canSetUp());
    EXPECT_TRUE(source(1).matchesFingerprint(hexOf('b')));
    EXPECT_EQ(reimbursementSum({std::numeric_limits<std::int64_t>::max(), 1}).error().message(),
              QStringLiteral("Reimbursement amount exceeds supported range"));
}

TEST(ReimbursementIntentsTest, MetadataFormsAndRefusals) {
    const auto intent = ExpenseReimbursementIntent::create(2, 3, true).value();
    EXPECT_EQ(ExpenseReimbursementIntent::decode(intent.metadata().entries()), intent);
    auto upper = intent.metadata().entries();
    upper[4].second = QStringLiteral("TRUE");
    EXPECT_EQ(ExpenseReimbursementIntent::decode(upper).error().message(),
              QStringLiteral("expense_reimbursement_invalid"));

    const auto plain =
        ExpenseReimbursementDefault::create(1, false, ExpenseReimbursementDefaultCategory::expenses)
            .value();
    EXPECT_EQ(plain.metadata().entries().size(), 4);
    EXPECT_EQ(ExpenseReimbursementDefault::decode(plain.metadata().entries()), plain);
    const auto utilities =
        ExpenseReimbursementDefault::create(4, true, ExpenseReimbursementDefaultCategory::utilities,
                                            ExpenseTargetKind::propertyGroup, idOf(8))
            .value();
    EXPECT_EQ(utilities.metadata().entries().size(), 7);
    EXPECT_EQ(ExpenseReimbursementDefault::decode(utilities.metadata().entries()), utilities);
    auto wrongKind = utilities.metadata().entries();
    wrongKind[4].second = QStringLiteral("property");
    EXPECT_FALSE(ExpenseReimbursementDefault::decode(wrongKind).has_value());
    const auto recurring = RecurringReimbursementIntent::create(1, false).value();
    EXPECT_EQ(RecurringReimbursementIntent::decode(recurring.metadata().entries()), recurring);
}

}  // namespace
}  // namespace corvel::domain
