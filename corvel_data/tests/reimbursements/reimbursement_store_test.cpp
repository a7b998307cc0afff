#include "corvel_data/reimbursements/sql_reimbursement_repository.h"
#include "corvel_data/reimbursements/year_end_check_store.h"
#include "corvel_data/tests/expenses/expense_repository_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvel::data {
namespace {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;
using domain::DomainId;
using domain::ReimbursementClaim;
using domain::ReimbursementCorrection;
using domain::ReimbursementPayment;
using domain::ReimbursementSource;
using domain::ReimbursementSourceKey;
using domain::ReimbursementSourceKind;

QString hex64(char c) {
    return QString(64, QLatin1Char(c));
}

// A year-end check payload is one its writer could have written: schema 1 and a whole key.
class TestYearEndReader : public YearEndCheckReader {
public:
    std::expected<JsonObject, QString> read(const JsonObject& payload) const override {
        if (payload.value(QStringLiteral("schema_version")).toInteger() != 1) {
            return std::unexpected(QStringLiteral("Unsupported year-end check"));
        }
        const JsonValue key = payload.value(QStringLiteral("key"));
        if (!key.toObject() || !payload.value(QStringLiteral("transfers")).isArray() ||
            !payload.value(QStringLiteral("covered_keys")).isArray()) {
            return std::unexpected(QStringLiteral("Invalid year-end reimbursement check"));
        }
        return payload;
    }
};

class ReimbursementStoreTest : public testing::ExpenseRepositoryTest {
protected:
    void SetUp() override {
        ExpenseRepositoryTest::SetUp();
        cabin = usdListing(QStringLiteral("Cabin"));
        lodge = usdListing(QStringLiteral("Lodge"));
        bill = created({.categoryId = builtInCategory("cleaning"),
                        .target = domain::ExpenseTargetSnapshot::property(cabin)})
                   .id;
        repository = std::make_unique<SqlReimbursementRepository>(
            gateway->database(),
            [this](const QString& portfolioId) { return loadSources(portfolioId); },
            [this](const QString& table) { notified << table; });
        yearEnds = std::make_unique<YearEndCheckStore>(
            gateway->database(), std::make_shared<TestYearEndReader>(),
            [this](const QString& table) { notified << table; });
    }

    void TearDown() override {
        repository.reset();
        yearEnds.reset();
        ExpenseRepositoryTest::TearDown();
    }

    // Every expense of the portfolio is one source per listing, read from the expenses rows.
    ReimbursementResult<QHash<QString, ReimbursementSource>> loadSources(
        const QString& portfolioId) {
        ++loads;
        QHash<QString, ReimbursementSource> sources;
        for (const QString& row :
             query(QStringLiteral("SELECT e.id, p.id FROM expenses e JOIN properties p ON "
                                  "p.portfolio_id = e.portfolio_id WHERE e.portfolio_id = '%1'")
                       .arg(portfolioId)
                       .toUtf8())) {
            const QStringList ids = row.split(u'|');
            const auto key =
                keyOf(DomainId::parse(ids[0]).value(), DomainId::parse(ids[1]).value());
            auto source = ReimbursementSource::create({.key = key,
                                                       .fingerprint = hex64('a'),
                                                       .title = QStringLiteral("Cleaning"),
                                                       .propertyLabel = QStringLiteral("Cabin"),
                                                       .date = date("2025-04-10"),
                                                       .currency = QStringLiteral("USD"),
                                                       .totalMinor = 4000,
                                                       .eligibleMinor = 4000});
            sources.insert(key.value(), source.value());
        }
        return sources;
    }

    ReimbursementSourceKey keyOf(const DomainId& source, const DomainId& listing) {
        return ReimbursementSourceKey::create(portfolio, source, listing,
                                              ReimbursementSourceKind::expense,
                                              QStringLiteral("cost"))
            .value();
    }

    static domain::LocalDate date(const char* text) {
        return domain::LocalDate::parse(QString::fromLatin1(text)).value();
    }

    ReimbursementPayment payment(int index, std::int64_t amount = 1000) {
        return ReimbursementPayment::create(
                   paymentIds.at(index), operation, payer, std::nullopt, amount, date("2025-05-02"),
                   testing::scopeInstant("2025-05-02T08:00:00Z"), std::nullopt)
            .value();
    }

    ReimbursementCorrection correction(int index, std::int64_t eligible = 3000) {
        return ReimbursementCorrection::create(correctionIds.at(index), hex64('a'),
                                               QStringLiteral("receipt corrected"), eligible,
                                               eligible, date("2025-05-03"),
                                               testing::scopeInstant("2025-05-03T08:00:00Z"))
            .value();
    }

    ReimbursementClaim claim(const DomainId& id, const DomainId& listing, std::int64_t version,
                             QList<ReimbursementPayment> payments = {},
                             QList<ReimbursementCorrection> corrections = {},
                             const std::optional<DomainId>& source = std::nullopt) {
        auto made =
            ReimbursementClaim::create({.id = id,
                                        .key = keyOf(source.value_or(bill), listing),
                                        .version = version,
                                        .sourceFingerprint = hex64('a'),
                                        .currency = QStringLiteral("USD"),
                                        .reviewedEligibleMinor = 4000,
                                        .reviewedAt = testing::scopeInstant("2025-05-01T12:00:00Z"),
                                        .sourceDate = date("2025-04-10"),
                                        .sourceTitle = QStringLiteral("Cleaning"),
                                        .propertyLabel = QStringLiteral("Cabin"),
                                        .costType = domain::ReimbursementCostType::expense,
                                        .funding = {domain::ReimbursementFunding::create(
                                                        payer, QStringLiteral("Ann"), 4000, 4000)
                                                        .value()},
                                        .payments = std::move(payments),
                                        .corrections = std::move(corrections)});
        if (!made) {
            throw std::runtime_error("claim: " + made.error().message().toStdString());
        }
        return *made;
    }

    // One action in the repository's transaction.
    ReimbursementResult<void> inTransaction(
        const std::function<ReimbursementResult<void>(ReimbursementTransaction&)>& action) {
        return repository->transaction(action);
    }

    JsonObject yearEnd(std::int64_t version, const QString& operationId, const QStringList& covered,
                       const QStringList& transfers) {
        JsonArray keys;
        for (const QString& key : covered) {
            keys << JsonValue(key);
        }
        JsonArray moves;
        for (const QString& id : transfers) {
            moves << JsonValue(
                JsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("kind"), QStringLiteral("repayment")},
                           {QStringLiteral("amount"), QStringLiteral("12.50")},
                           {QStringLiteral("at"), QStringLiteral("2026-01-05T10:00:00.000Z")}});
        }
        return JsonObject{{QStringLiteral("schema_version"), 1},
                          {QStringLiteral("key"),
                           JsonObject{{QStringLiteral("portfolio"), portfolio.text()},
                                      {QStringLiteral("property"), cabin.text()},
                                      {QStringLiteral("year"), 2025},
                                      {QStringLiteral("currency"), QStringLiteral("USD")}}},
                          {QStringLiteral("version"), version},
                          {QStringLiteral("operation_id"), operationId},
                          {QStringLiteral("covered_keys"), keys},
                          {QStringLiteral("transfers"), moves},
                          {QStringLiteral("carry_credit"), false}};
    }

    ReimbursementResult<void> appended(const JsonObject& check) {
        return yearEnds->transaction([&] { return yearEnds->append(check); });
    }

    DomainId cabin = testing::scopeId(correlationText);
    DomainId lodge = testing::scopeId(correlationText);
    DomainId bill = testing::scopeId(correlationText);
    DomainId payer = ids.next();
    DomainId operation = ids.next();
    QList<DomainId> paymentIds{ids.next(), ids.next(), ids.next()};
    QList<DomainId> correctionIds{ids.next(), ids.next()};
    std::unique_ptr<SqlReimbursementRepository> repository;
    std::unique_ptr<YearEndCheckStore> yearEnds;
    QStringList notified;
    int loads = 0;
};

TEST_F(ReimbursementStoreTest, SharesOfOneBillAreReadTogetherAndSourcesLoadOncePerTransaction) {
    EXPECT_TRUE(repository->claims(portfolio.text())->isEmpty());
    const DomainId low = testing::scopeId("01890a5d-ac96-774b-bcce-b302099a8001");
    const DomainId high = testing::scopeId("01890a5d-ac96-774b-bcce-b302099a8002");
    ASSERT_TRUE(inTransaction([&](ReimbursementTransaction& unit) -> ReimbursementResult<void> {
        if (auto done = unit.insert(claim(high, cabin, 1)); !done) {
            return done;
        }
        return unit.insert(claim(low, lodge, 1));
    }));
    EXPECT_EQ(notified, QStringList{"reimbursement_claims"});

    const auto stored = repository->claims(portfolio.text());
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 2);
    EXPECT_EQ(stored->at(0).id(), low);
    EXPECT_EQ(stored->at(1), claim(high, cabin, 1));

    ASSERT_TRUE(inTransaction([&](ReimbursementTransaction& unit) -> ReimbursementResult<void> {
        const auto related = unit.relatedClaims(keyOf(bill, cabin));
        EXPECT_EQ(related->size(), 2);
        EXPECT_EQ(unit.claim(keyOf(bill, lodge))->value().id(), low);
        EXPECT_FALSE(unit.claim(keyOf(ids.next(), lodge))->has_value());
        EXPECT_TRUE(unit.source(keyOf(bill, cabin))->has_value());
        EXPECT_FALSE(unit.source(keyOf(ids.next(), cabin))->has_value());
        EXPECT_EQ(unit.relatedSources(keyOf(bill, lodge))->size(), 2);
        return {};
    }));
    EXPECT_EQ(loads, 1);
}

TEST_F(ReimbursementStoreTest, ReplaceKeepsEveryEarlierPaymentAndCorrection) {
    const DomainId id = ids.next();
    const auto v2 = claim(id, cabin, 2, {payment(0), payment(1)}, {correction(0)});
    ASSERT_TRUE(inTransaction([&](ReimbursementTransaction& unit) -> ReimbursementResult<void> {
        if (auto done = unit.insert(claim(id, cabin, 1)); !done) {
            return done;
        }
        return unit.replace(v2, 1);
    }));
    const QString before = dump();
    notified.clear();

    struct Case {
        const char* name;
        ReimbursementClaim next;
        std::int64_t expected;
        const char* code;
    };
    const QList<Case> cases{
        {"skips a version", claim(id, cabin, 4, {payment(0), payment(1)}, {correction(0)}), 2,
         "claim_changed"},
        {"stale expected version", claim(id, cabin, 2, {payment(0), payment(1)}, {correction(0)}),
         1, "claim_changed"},
        {"a payment fewer", claim(id, cabin, 3, {payment(0)}, {correction(0)}), 2, "claim_changed"},
        {"another claim id", claim(ids.next(), cabin, 3, {payment(0), payment(1)}, {correction(0)}),
         2, "claim_changed"},
        {"a changed correction",
         claim(id, cabin, 3, {payment(0), payment(1)}, {correction(0, 2500)}), 2,
         "correction_history_immutable"},
        {"a dropped correction", claim(id, cabin, 3, {payment(0), payment(1)}), 2,
         "correction_history_immutable"},
        {"a changed payment", claim(id, cabin, 3, {payment(0), payment(1, 900)}, {correction(0)}),
         2, "payment_history_immutable"},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        const auto refused = inTransaction([&](ReimbursementTransaction& unit) {
            return unit.replace(change.next, change.expected);
        });
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, ReimbursementStoreError::Kind::conflict);
        EXPECT_EQ(refused.error().code, QString::fromLatin1(change.code));
    }
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(notified.isEmpty());

    const auto v3 = claim(id, cabin, 3, {payment(0), payment(1), payment(2)}, {correction(0)});
    ASSERT_TRUE(inTransaction([&](ReimbursementTransaction& unit) { return unit.replace(v3, 2); }));
    EXPECT_EQ(query("SELECT version FROM reimbursement_claim_versions ORDER BY version"),
              QStringList({"1", "2", "3"}));
    EXPECT_EQ(repository->claims(portfolio.text())->at(0), v3);
}

TEST_F(ReimbursementStoreTest, AFailedActionWritesNothingAndOperationsStayPerPortfolio) {
    const QString before = dump();
    const QString operationId = ids.next().text();
    const auto failed =
        inTransaction([&](ReimbursementTransaction& unit) -> ReimbursementResult<void> {
            if (auto done = unit.insert(claim(ids.next(), cabin, 1)); !done) {
                return done;
            }
            if (auto done = unit.recordOperation(hex64('f'), operationId, portfolio.text());
                !done) {
                return done;
            }
            return unit.replace(claim(ids.next(), cabin, 2), 1);
        });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, QStringLiteral("claim_changed"));
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(notified.isEmpty());

    // A trigger's refusal comes back with its code: a claim of a source that does not exist.
    const auto unknown = inTransaction([&](ReimbursementTransaction& unit) {
        return unit.insert(claim(ids.next(), cabin, 1, {}, {}, ids.next()));
    });
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, ReimbursementStoreError::Kind::persistence);
    EXPECT_EQ(unknown.error().code, QStringLiteral("reimbursement_source_invalid"));

    ASSERT_TRUE(inTransaction([&](ReimbursementTransaction& unit) {
        return unit.recordOperation(hex64('f'), operationId, portfolio.text());
    }));
    ASSERT_TRUE(inTransaction([&](ReimbursementTransaction& unit) -> ReimbursementResult<void> {
        EXPECT_EQ(unit.operationFingerprint(portfolio.text(), operationId)->value_or(QString()),
                  hex64('f'));
        EXPECT_FALSE(unit.operationFingerprint(ids.next().text(), operationId)->has_value());
        return {};
    }));
    const auto again = inTransaction([&](ReimbursementTransaction& unit) {
        return unit.recordOperation(hex64('e'), operationId, portfolio.text());
    });
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, ReimbursementStoreError::Kind::persistence);
}

TEST_F(ReimbursementStoreTest, YearEndVersionsKeepEveryTransferAndCoveredKey) {
    const QString first = ids.next().text();
    const QString transfer = ids.next().text();
    const QString covered = keyOf(bill, cabin).value();
    ASSERT_TRUE(appended(yearEnd(1, first, {covered}, {transfer})));
    EXPECT_EQ(notified, QStringList{"reimbursement_year_end_checks"});
    const QString before = dump();

    struct Case {
        const char* name;
        JsonObject check;
    };
    const QList<Case> cases{
        {"a second version 1", yearEnd(1, ids.next().text(), {covered}, {transfer})},
        {"skips a version", yearEnd(3, ids.next().text(), {covered}, {transfer})},
        {"drops the transfer", yearEnd(2, ids.next().text(), {covered}, {})},
        {"changes the transfer", yearEnd(2, ids.next().text(), {covered}, {ids.next().text()})},
        {"drops the covered key", yearEnd(2, ids.next().text(), {}, {transfer})},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        const auto refused = appended(change.check);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, ReimbursementStoreError::Kind::state);
        EXPECT_EQ(refused.error().code, QStringLiteral("year_end_history_must_be_preserved"));
    }
    auto unsupported = yearEnd(2, ids.next().text(), {covered}, {transfer});
    unsupported.insert(QStringLiteral("schema_version"), 2);
    EXPECT_EQ(appended(unsupported).error().code, QStringLiteral("Unsupported year-end check"));
    EXPECT_EQ(dump(), before);

    // The undo of a settlement is a reversing transfer appended after it.
    const QString second = ids.next().text();
    const auto next =
        yearEnd(2, second, {covered, keyOf(bill, lodge).value()}, {transfer, ids.next().text()});
    ASSERT_TRUE(appended(next));
    const auto latest = yearEnds->latest(portfolio.text());
    ASSERT_TRUE(latest.has_value());
    ASSERT_EQ(latest->size(), 1);
    EXPECT_EQ(latest->at(0), next);
    EXPECT_EQ(yearEnds->operation(portfolio.text(), first)->value(),
              yearEnd(1, first, {covered}, {transfer}));
    EXPECT_FALSE(yearEnds->operation(ids.next().text(), first)->has_value());

    // A failed action inside the store's transaction leaves no row.
    const auto failed = yearEnds->transaction([&]() -> ReimbursementResult<void> {
        if (auto done =
                yearEnds->append(yearEnd(3, ids.next().text(), {covered}, {transfer, transfer}));
            !done) {
            return done;
        }
        return yearEnds->append(yearEnd(4, ids.next().text(), {}, {}));
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(query("SELECT max(version) FROM reimbursement_year_end_checks"), QStringList{"2"});
}

}  // namespace
}  // namespace corvel::data
