#include "corvel_base/json/json.h"
#include "corvel_data/tables/income_transaction_row.h"
#include "corvel_data/tables/stay_nightly_value_row.h"
#include "corvel_data/tables/stay_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"

#include <gtest/gtest.h>

#include <functional>

// The helpers of this file live in their own namespace: the unity build compiles it together with
// other table tests whose case lists use the same plain names.
namespace corvel::data::income_rows_cases {
namespace {

using testing::propertySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

using Write = std::function<std::expected<void, PersistenceError>(sqlite::Connection&)>;

// Listing A (10) in USD, with stay S (100) over the three nights of 2025-06-01 to 2025-06-04.
const QString listingA = typedRowsId(10);
const QString stayS = typedRowsId(100);

StayRow::Fields stayFields() {
    return {.id = stayS,
            .portfolioId = typedRowsPortfolio,
            .propertyId = listingA,
            .checkInDate = QStringLiteral("2025-06-01"),
            .checkOutDate = QStringLiteral("2025-06-04"),
            .accommodationAmountMinor = 30000,
            .currencyCode = QStringLiteral("USD"),
            .sourceKind = QStringLiteral("manual"),
            .sourceKey = std::nullopt,
            .sourceFingerprint = std::nullopt,
            .importLinkKey = std::nullopt,
            .reviewState = QStringLiteral("confirmed"),
            .nightlyBreakdownState = QStringLiteral("incomplete"),
            .activeNightlyVersion = std::nullopt,
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

StayNightlyValueRow::Fields nightFields(int id, const char* date) {
    return {.id = typedRowsId(id),
            .stayId = stayS,
            .propertyId = listingA,
            .localDate = QString::fromLatin1(date),
            .amountMinor = 10000,
            .currencyCode = QStringLiteral("USD"),
            .provenanceState = QStringLiteral("userConfirmedExact"),
            .provenanceVersion = QStringLiteral("v1"),
            .calculationVersion = std::nullopt,
            .remainderPolicy = std::nullopt,
            .remainderRank = std::nullopt,
            .sourceKey = std::nullopt,
            .createdAt = typedRowsInstant};
}

IncomeTransactionRow::Fields incomeFields() {
    return {.id = typedRowsId(200),
            .portfolioId = typedRowsPortfolio,
            .propertyId = listingA,
            .stayId = std::nullopt,
            .transactionDate = QStringLiteral("2025-06-04"),
            .serviceStartDate = std::nullopt,
            .serviceEndDate = std::nullopt,
            .amountMinor = 4500,
            .currencyCode = QStringLiteral("USD"),
            .componentKind = QStringLiteral("cleaningFee"),
            .sourceKind = QStringLiteral("manual"),
            .sourceKey = std::nullopt,
            .sourceFingerprint = std::nullopt,
            .importLinkKey = std::nullopt,
            .reviewState = QStringLiteral("confirmed"),
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

template <class Row, class Edit>
Write incomeRowsInsert(typename Row::Fields fields, Edit edit) {
    edit(fields);
    return [fields](sqlite::Connection& db) { return insertRow(db, Row(fields)); };
}

template <class Edit>
Write stay(Edit edit) {
    return incomeRowsInsert<StayRow>(stayFields(), edit);
}

template <class Edit>
Write night(Edit edit) {
    return incomeRowsInsert<StayNightlyValueRow>(nightFields(110, "2025-06-01"), edit);
}

template <class Edit>
Write income(Edit edit) {
    return incomeRowsInsert<IncomeTransactionRow>(incomeFields(), edit);
}

Write incomeRowsStatement(const char* sql) {
    return [sql](sqlite::Connection& db) -> std::expected<void, PersistenceError> {
        if (auto done = db.exec(sql); !done) {
            return std::unexpected(done.error());
        }
        return {};
    };
}

Write nightOf(int id, const char* date, const char* version) {
    return night([=](auto& n) {
        n.id = typedRowsId(id);
        n.localDate = QString::fromLatin1(date);
        n.provenanceVersion = QString::fromLatin1(version);
    });
}

QString incomeRowsText(int length) {
    return QString(length, u'k');
}

const char* const accepted = "";
// Any refusal of the database: a check, key, foreign key or trigger.
const char* const refused = "refused";

struct IncomeRowsCase {
    const char* name;
    QList<Write> setup;
    Write subject;
    // accepted, refused, or the code a trigger aborts with.
    const char* outcome;
};

const QString fingerprint = QStringLiteral("0123456789abcdef").repeated(4);

const IncomeRowsCase stayCases[] = {
    {"Canonical", {}, stay([](auto&) {}), accepted},
    {"UpperCaseId", {}, stay([](auto& s) { s.id = s.id.toUpper(); }), refused},
    {"IdNotVersion7",
     {},
     stay([](auto& s) { s.id = QStringLiteral("01890a5d-ac96-4000-8000-000000000100"); }),
     refused},
    {"IdOfAnotherVariant",
     {},
     stay([](auto& s) { s.id = QStringLiteral("01890a5d-ac96-7000-c000-000000000100"); }),
     refused},
    {"CheckOutOnCheckIn",
     {},
     stay([](auto& s) { s.checkOutDate = QStringLiteral("2025-06-01"); }),
     refused},
    {"NothingForTheNights", {}, stay([](auto& s) { s.accommodationAmountMinor = 0; }), accepted},
    {"NegativeAmount", {}, stay([](auto& s) { s.accommodationAmountMinor = -1; }), refused},
    {"LowerCaseCurrency",
     {},
     stay([](auto& s) { s.currencyCode = QStringLiteral("usd"); }),
     refused},
    {"SourceKeyOf240", {}, stay([](auto& s) { s.sourceKey = incomeRowsText(240); }), accepted},
    {"SourceKeyOf241", {}, stay([](auto& s) { s.sourceKey = incomeRowsText(241); }), refused},
    {"ImportLinkOf240",
     {},
     stay([](auto& s) {
         s.sourceKind = QStringLiteral("import");
         s.importLinkKey = incomeRowsText(240);
     }),
     accepted},
    {"ImportLinkOf241", {}, stay([](auto& s) { s.importLinkKey = incomeRowsText(241); }), refused},
    {"LowerCaseFingerprint",
     {},
     stay([](auto& s) { s.sourceFingerprint = fingerprint; }),
     accepted},
    {"UpperCaseFingerprint",
     {},
     stay([](auto& s) { s.sourceFingerprint = fingerprint.toUpper(); }),
     refused},
    {"UnknownSourceKind",
     {},
     stay([](auto& s) { s.sourceKind = QStringLiteral("bank"); }),
     refused},
    {"CreatedWithoutZ",
     {},
     stay([](auto& s) { s.createdAt = QStringLiteral("2025-03-01T10:00:00.000"); }),
     refused},
    {"ArchivedWithoutZ",
     {},
     stay([](auto& s) { s.archivedAt = QStringLiteral("2025-03-01T10:00:00.000"); }),
     refused},
    {"InsertedComplete",
     {},
     stay([](auto& s) { s.nightlyBreakdownState = QStringLiteral("complete"); }),
     "stay_requires_atomic_staging"},
    {"InsertedWithAVersion",
     {},
     stay([](auto& s) { s.activeNightlyVersion = QStringLiteral("v1"); }),
     "stay_requires_atomic_staging"},
    {"SameSourceKeyTwice",
     {stay([](auto& s) { s.sourceKey = QStringLiteral("booking-1"); })},
     stay([](auto& s) {
         s.id = typedRowsId(101);
         s.sourceKey = QStringLiteral("booking-1");
     }),
     refused},
    {"SameSourceKeyOfAnotherKind",
     {stay([](auto& s) { s.sourceKey = QStringLiteral("booking-1"); })},
     stay([](auto& s) {
         s.id = typedRowsId(101);
         s.sourceKind = QStringLiteral("platform");
         s.sourceKey = QStringLiteral("booking-1");
     }),
     accepted},
    {"ListingOfAnotherCurrency",
     {},
     stay([](auto& s) { s.currencyCode = QStringLiteral("EUR"); }),
     "stay_property_invalid"},
    {"VersionOf80Completing",
     {stay([](auto& s) { s.accommodationAmountMinor = 10000; }),
      incomeRowsStatement("UPDATE stays SET check_out_date = '2025-06-02'"),
      night([](auto& n) { n.provenanceVersion = incomeRowsText(80); })},
     incomeRowsStatement("UPDATE stays SET nightly_breakdown_state = 'complete', "
                         "active_nightly_version = printf('%.80c', 'k')"),
     accepted},
    {"VersionOf81",
     {stay([](auto&) {})},
     incomeRowsStatement("UPDATE stays SET active_nightly_version = printf('%.81c', 'k')"),
     refused},
    {"CompletingThreeNightsWithTwo",
     {stay([](auto&) {}), nightOf(110, "2025-06-01", "v1"), nightOf(111, "2025-06-02", "v1")},
     incomeRowsStatement(
         "UPDATE stays SET nightly_breakdown_state = 'complete', active_nightly_version = 'v1'"),
     "nightly_coverage_invalid"},
    {"ChangingTheSourceKey",
     {stay([](auto&) {})},
     incomeRowsStatement("UPDATE stays SET source_key = 'other'"),
     "stay_identity_immutable"},
    {"Deleting",
     {stay([](auto&) {})},
     incomeRowsStatement("DELETE FROM stays"),
     "stay_archive_required"},
};

const IncomeRowsCase nightCases[] = {
    {"Exact", {stay([](auto&) {})}, night([](auto&) {}), accepted},
    {"UnavailableWithAnAmount",
     {stay([](auto&) {})},
     night([](auto& n) { n.provenanceState = QStringLiteral("incompleteUnavailable"); }),
     refused},
    {"UnavailableWithoutAmount",
     {stay([](auto&) {})},
     night([](auto& n) {
         n.provenanceState = QStringLiteral("incompleteUnavailable");
         n.amountMinor = std::nullopt;
     }),
     accepted},
    {"ExactWithoutAmount",
     {stay([](auto&) {})},
     night([](auto& n) { n.amountMinor = std::nullopt; }),
     refused},
    {"DerivedWithItsRule",
     {stay([](auto&) {})},
     night([](auto& n) {
         n.provenanceState = QStringLiteral("deterministicallyDerived");
         n.calculationVersion = QStringLiteral("nightly-v1");
         n.remainderPolicy = QStringLiteral("largest_remainder_v1");
         n.remainderRank = 0;
     }),
     accepted},
    {"DerivedWithoutRank",
     {stay([](auto&) {})},
     night([](auto& n) {
         n.provenanceState = QStringLiteral("deterministicallyDerived");
         n.calculationVersion = QStringLiteral("nightly-v1");
         n.remainderPolicy = QStringLiteral("largest_remainder_v1");
     }),
     refused},
    {"DerivedWithNegativeRank",
     {stay([](auto&) {})},
     night([](auto& n) {
         n.provenanceState = QStringLiteral("deterministicallyDerived");
         n.calculationVersion = QStringLiteral("nightly-v1");
         n.remainderPolicy = QStringLiteral("largest_remainder_v1");
         n.remainderRank = -1;
     }),
     refused},
    {"ExactWithARank", {stay([](auto&) {})}, night([](auto& n) { n.remainderRank = 0; }), refused},
    {"VersionOf81",
     {stay([](auto&) {})},
     night([](auto& n) { n.provenanceVersion = incomeRowsText(81); }),
     refused},
    {"OnTheCheckOut",
     {stay([](auto&) {})},
     night([](auto& n) { n.localDate = QStringLiteral("2025-06-04"); }),
     "nightly_stay_invalid"},
    {"SameDateAndVersionTwice",
     {stay([](auto&) {}), nightOf(110, "2025-06-01", "v1")},
     nightOf(111, "2025-06-01", "v1"),
     refused},
    {"SameDateInAnotherVersion",
     {stay([](auto&) {}), nightOf(110, "2025-06-01", "v1")},
     nightOf(111, "2025-06-01", "v2"),
     accepted},
    {"Updating",
     {stay([](auto&) {}), night([](auto&) {})},
     incomeRowsStatement("UPDATE stay_nightly_values SET amount_minor = 1"),
     "nightly_values_append_only"},
};

const IncomeRowsCase incomeCases[] = {
    {"Canonical", {}, income([](auto&) {}), accepted},
    {"Negative", {}, income([](auto& i) { i.amountMinor = -4500; }), accepted},
    {"StartOnly",
     {},
     income([](auto& i) { i.serviceStartDate = QStringLiteral("2025-06-01"); }),
     refused},
    {"EndOnly",
     {},
     income([](auto& i) { i.serviceEndDate = QStringLiteral("2025-06-04"); }),
     refused},
    {"EndOnTheStart",
     {},
     income([](auto& i) {
         i.serviceStartDate = QStringLiteral("2025-06-01");
         i.serviceEndDate = QStringLiteral("2025-06-01");
     }),
     refused},
    {"ServicePeriod",
     {},
     income([](auto& i) {
         i.serviceStartDate = QStringLiteral("2025-06-01");
         i.serviceEndDate = QStringLiteral("2025-06-04");
     }),
     accepted},
    {"UnknownComponent",
     {},
     income([](auto& i) { i.componentKind = QStringLiteral("deposit"); }),
     refused},
    {"ShortStayId", {}, income([](auto& i) { i.stayId = QStringLiteral("s1"); }), refused},
    {"OfTheStay", {stay([](auto&) {})}, income([](auto& i) { i.stayId = stayS; }), accepted},
    {"OfAStayThatIsMissing", {}, income([](auto& i) { i.stayId = stayS; }), "income_stay_invalid"},
    {"ListingOfAnotherCurrency",
     {},
     income([](auto& i) { i.currencyCode = QStringLiteral("EUR"); }),
     "income_property_invalid"},
    {"ChangingTheComponent",
     {income([](auto&) {})},
     incomeRowsStatement("UPDATE income_transactions SET component_kind = 'tax'"),
     "income_history_immutable"},
    {"ChangingTheAmountAndDate",
     {income([](auto&) {})},
     incomeRowsStatement(
         "UPDATE income_transactions SET amount_minor = 1, transaction_date = '2025-06-05'"),
     accepted},
    {"Deleting",
     {income([](auto&) {})},
     incomeRowsStatement("DELETE FROM income_transactions"),
     "income_archive_required"},
};

class IncomeRowsCaseTest : public testing::TypedRowsTest,
                           public ::testing::WithParamInterface<IncomeRowsCase> {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(listingA))));
    }
};

TEST_P(IncomeRowsCaseTest, IsAcceptedOrRefusedByTheSchema) {
    const IncomeRowsCase& c = GetParam();
    for (const Write& write : c.setup) {
        written(write(db));
        if (HasFatalFailure()) {
            return;
        }
    }
    const auto result = c.subject(db);
    if (QByteArrayView(c.outcome).isEmpty()) {
        EXPECT_TRUE(result.has_value()) << testing::describe(result.error());
        return;
    }
    ASSERT_FALSE(result.has_value()) << "accepted";
    const auto* error = std::get_if<sqlite::SqliteError>(&result.error());
    ASSERT_NE(error, nullptr) << testing::describe(result.error());
    EXPECT_TRUE(error->isConstraint()) << error->toString().toStdString();
    if (QByteArrayView(c.outcome) != QByteArrayView(refused)) {
        EXPECT_TRUE(error->isTriggerAbort());
        EXPECT_EQ(error->message(), QString::fromLatin1(c.outcome));
    }
}

std::string incomeRowsCaseName(const ::testing::TestParamInfo<IncomeRowsCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stays, IncomeRowsCaseTest, ::testing::ValuesIn(stayCases),
                         incomeRowsCaseName);
INSTANTIATE_TEST_SUITE_P(NightlyValues, IncomeRowsCaseTest, ::testing::ValuesIn(nightCases),
                         incomeRowsCaseName);
INSTANTIATE_TEST_SUITE_P(IncomeTransactions, IncomeRowsCaseTest, ::testing::ValuesIn(incomeCases),
                         incomeRowsCaseName);

// The insert check names every missing required field by its field name, in column order; a
// NULL given to a column that is not nullable is refused on an update too.
TEST(IncomeRows, InsertCheckNamesTheMissingFields) {
    StayRowsCompanion::Slots withoutState;
    withoutState.id = stayS;
    withoutState.sourceKey = std::nullopt;
    StayNightlyValueRowsCompanion::Slots nullAmount;
    nullAmount.amountMinor = std::nullopt;
    IncomeTransactionRowsCompanion::Slots archive;
    archive.archivedAt = typedRowsInstant;
    archive.updatedAt = typedRowsInstant;

    struct Case {
        const char* name;
        TableCompanion companion;
        bool inserting;
        QStringList missing;
    };
    const Case cases[] = {
        {"StayWithIdOnly",
         StayRowsCompanion(withoutState),
         true,
         {"portfolioId", "propertyId", "checkInDate", "checkOutDate", "accommodationAmountMinor",
          "currencyCode", "sourceKind", "reviewState", "nightlyBreakdownState", "createdAt",
          "updatedAt"}},
        {"NightWithNullAmount",
         StayNightlyValueRowsCompanion(nullAmount),
         true,
         {"id", "stayId", "propertyId", "localDate", "currencyCode", "provenanceState",
          "provenanceVersion", "createdAt"}},
        {"IncomeArchive", IncomeTransactionRowsCompanion(archive), false, {}},
        {"EmptyIncome",
         IncomeTransactionRowsCompanion(),
         true,
         {"id", "portfolioId", "propertyId", "transactionDate", "amountMinor", "currencyCode",
          "componentKind", "sourceKind", "reviewState", "createdAt", "updatedAt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.companion.table().validateIntegrity(c.companion, c.inserting).failingFields(),
                  c.missing);
    }

    QList<std::optional<SqlValue>> update(StayRowsTable::instance().columns().size());
    update[12] = SqlValue{nullptr};
    EXPECT_EQ(StayRowsTable::instance().verifyValues(update, false).message(),
              QStringLiteral("stays: nightlyBreakdownState may not be null"));
}

// A query that joins nights, their stay and its income under aliases reads each table's row
// back under its prefix, equal to the row that was written.
TEST_F(IncomeRowsCaseTest, MapWithPrefixReadsEachTableBack) {
    StayRow::Fields keyedStay = stayFields();
    keyedStay.sourceKey = QStringLiteral("booking-1");
    keyedStay.sourceFingerprint = fingerprint;
    StayNightlyValueRow::Fields unavailable = nightFields(110, "2025-06-02");
    unavailable.amountMinor = std::nullopt;
    unavailable.provenanceState = QStringLiteral("incompleteUnavailable");
    IncomeTransactionRow::Fields stayIncome = incomeFields();
    stayIncome.stayId = stayS;
    stayIncome.serviceStartDate = QStringLiteral("2025-06-01");
    stayIncome.serviceEndDate = QStringLiteral("2025-06-04");
    stayIncome.amountMinor = -250;
    written(insertRow(db, StayRow(keyedStay)));
    written(insertRow(db, StayNightlyValueRow(unavailable)));
    written(insertRow(db, IncomeTransactionRow(stayIncome)));

    QList<ResultRow> joined;
    auto statement = db.prepare(QStringLiteral("SELECT %1, %2, %3 FROM stay_nightly_values n JOIN "
                                               "stays s ON s.id = n.stay_id JOIN "
                                               "income_transactions i ON i.stay_id = s.id")
                                    .arg(StayNightlyValueRowsTable::instance().selectColumns(u"n"),
                                         StayRowsTable::instance().selectColumns(u"s"),
                                         IncomeTransactionRowsTable::instance().selectColumns(u"i"))
                                    .toUtf8());
    ASSERT_TRUE(statement.has_value());
    ASSERT_TRUE(
        statement->forEach([&](const sqlite::Statement& row) { joined << currentResultRow(row); })
            .has_value());
    ASSERT_EQ(joined.size(), 1);

    const auto readStay = StayRowsTable::instance().map(joined[0], u"s");
    const auto readNight = StayNightlyValueRowsTable::instance().map(joined[0], u"n");
    const auto readIncome = IncomeTransactionRowsTable::instance().map(joined[0], u"i");
    ASSERT_TRUE(readStay.has_value()) << readStay.error().detail().toStdString();
    ASSERT_TRUE(readNight.has_value()) << readNight.error().detail().toStdString();
    ASSERT_TRUE(readIncome.has_value()) << readIncome.error().detail().toStdString();
    EXPECT_EQ(*readStay, StayRow(keyedStay));
    EXPECT_EQ(*readNight, StayNightlyValueRow(unavailable));
    EXPECT_EQ(*readIncome, IncomeTransactionRow(stayIncome));
    EXPECT_EQ(readNight->amountMinor(), std::nullopt);
    EXPECT_EQ(readIncome->amountMinor(), -250);
    EXPECT_EQ(readStay->sourceFingerprint(), fingerprint);

    // Unprefixed, the joined row has no plain columns to read; a NULL in a required column fails.
    EXPECT_FALSE(StayRowsTable::instance().map(joined[0]).has_value());
    ResultRow broken = joined[0];
    broken.insert(QStringLiteral("i.review_state"), nullptr);
    const auto refusedRead = IncomeTransactionRowsTable::instance().map(broken, u"i");
    ASSERT_FALSE(refusedRead.has_value());
    EXPECT_EQ(refusedRead.error().detail(),
              QStringLiteral("income_transactions.review_state: NULL in a column that is not "
                             "nullable"));
}

TEST(IncomeRows, JsonTextAndWrittenColumnsFollowTheColumnOrder) {
    StayNightlyValueRow::Fields derived = nightFields(110, "2025-06-01");
    derived.provenanceState = QStringLiteral("deterministicallyDerived");
    derived.calculationVersion = QStringLiteral("nightly-v1");
    derived.remainderPolicy = QStringLiteral("largest_remainder_v1");
    derived.remainderRank = 2;
    const StayNightlyValueRow row(derived);
    EXPECT_EQ(QString::fromUtf8(base::writeCompactJson(row.toJson())),
              QStringLiteral("{\"id\":\"01890a5d-ac96-7000-8000-000000000110\",\"stayId\":"
                             "\"01890a5d-ac96-7000-8000-000000000100\",\"propertyId\":"
                             "\"01890a5d-ac96-7000-8000-000000000010\",\"localDate\":\"2025-06-"
                             "01\",\"amountMinor\":10000,\"currencyCode\":\"USD\","
                             "\"provenanceState\":\"deterministicallyDerived\","
                             "\"provenanceVersion\":\"v1\",\"calculationVersion\":\"nightly-v1\","
                             "\"remainderPolicy\":\"largest_remainder_v1\",\"remainderRank\":2,"
                             "\"sourceKey\":null,\"createdAt\":\"2025-03-01T10:00:00.000Z\"}"));
    EXPECT_EQ(row.toString(),
              QStringLiteral("StayNightlyValueRow(id: 01890a5d-ac96-7000-8000-000000000110, "
                             "stayId: 01890a5d-ac96-7000-8000-000000000100, propertyId: "
                             "01890a5d-ac96-7000-8000-000000000010, localDate: 2025-06-01, "
                             "amountMinor: 10000, currencyCode: USD, provenanceState: "
                             "deterministicallyDerived, provenanceVersion: v1, "
                             "calculationVersion: nightly-v1, remainderPolicy: "
                             "largest_remainder_v1, remainderRank: 2, sourceKey: null, "
                             "createdAt: 2025-03-01T10:00:00.000Z)"));

    QStringList written;
    for (const auto& [name, value] : StayRow(stayFields()).columnValues()) {
        written << name;
    }
    EXPECT_EQ(written,
              (QStringList{"id", "portfolio_id", "property_id", "check_in_date", "check_out_date",
                           "accommodation_amount_minor", "currency_code", "source_kind",
                           "review_state", "nightly_breakdown_state", "created_at", "updated_at"}));

    IncomeTransactionRow::Fields otherAmount = incomeFields();
    otherAmount.amountMinor = 4501;
    EXPECT_EQ(IncomeTransactionRow(incomeFields()), IncomeTransactionRow(incomeFields()));
    EXPECT_EQ(qHash(IncomeTransactionRow(incomeFields())),
              qHash(IncomeTransactionRow(incomeFields())));
    EXPECT_NE(IncomeTransactionRow(incomeFields()), IncomeTransactionRow(otherAmount));
}

}  // namespace
}  // namespace corvel::data::income_rows_cases
