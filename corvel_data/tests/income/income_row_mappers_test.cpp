#include "corvel_data/income/income_row_mappers.h"
#include "corvel_base/json/json.h"
#include "corvel_data/tables/income_transaction_row.h"
#include "corvel_data/tables/stay_nightly_value_row.h"
#include "corvel_data/tables/stay_row.h"
#include "corvel_data/tables/typed_insert.h"
#include "corvel_data/tests/tables/typed_rows_fixture.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/income/income_payout_breakdown.h"

#include <QSet>

#include <gtest/gtest.h>

namespace corvel::data::income_row_mappers_cases {
namespace {

using domain::DomainId;
using domain::LocalDate;
using testing::propertySlots;
using testing::typedRowsId;
using testing::typedRowsInstant;
using testing::typedRowsPortfolio;

const QString listingA = typedRowsId(10);
const QString bareStay = typedRowsId(100);
const QString fullStay = typedRowsId(101);
const QString bareIncome = typedRowsId(200);
const QString fullIncome = typedRowsId(201);
const QString laterInstant = QStringLiteral("2025-03-02T08:30:00.000Z");

DomainId mapperId(const QString& text) {
    return *DomainId::tryParse(text);
}

LocalDate mapperDate(const char* text) {
    return *LocalDate::parse(QString::fromLatin1(text));
}

domain::Instant mapperInstant(const QString& text) {
    return *domain::Instant::parse(text);
}

StayRow::Fields mapperStay(const QString& id) {
    return {.id = id,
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

IncomeTransactionRow::Fields mapperIncome(const QString& id) {
    return {.id = id,
            .portfolioId = typedRowsPortfolio,
            .propertyId = listingA,
            .stayId = std::nullopt,
            .transactionDate = QStringLiteral("2025-03-04"),
            .serviceStartDate = std::nullopt,
            .serviceEndDate = std::nullopt,
            .amountMinor = 9000,
            .currencyCode = QStringLiteral("USD"),
            .componentKind = QStringLiteral("accommodation"),
            .sourceKind = QStringLiteral("manual"),
            .sourceKey = std::nullopt,
            .sourceFingerprint = std::nullopt,
            .importLinkKey = std::nullopt,
            .reviewState = QStringLiteral("pending"),
            .createdAt = typedRowsInstant,
            .updatedAt = typedRowsInstant,
            .archivedAt = std::nullopt};
}

domain::IncomePayoutBreakdown userEnteredBreakdown() {
    return {.platformId = std::nullopt,
            .payoutMinor = 9000,
            .grossMinor = 10000,
            .feeMinor = 1000,
            .currency = QStringLiteral("USD"),
            .bookingDate = QStringLiteral("2025-02-20"),
            .ratePercent = QStringLiteral("10"),
            .provenance = base::JsonObject{{QStringLiteral("basis"), "user_entered_fee"}}};
}

// Why the row does not map as a stay (or an income), or nothing when it does.
std::optional<QString> mapperRefusal(const ResultRow& row, bool ofStay) {
    if (ofStay) {
        const auto stay = stayFromQuery(row);
        return stay ? std::nullopt : std::optional(stay.error().detail());
    }
    const auto income = incomeFromQuery(row);
    return income ? std::nullopt : std::optional(income.error().detail());
}

// Listing A with two stays and two incomes; the second of each has a full extension row.
class IncomeRowMappersTest : public testing::TypedRowsTest {
protected:
    void SetUp() override {
        TypedRowsTest::SetUp();
        written(insertCompanion(db, PropertyScopeRowsCompanion(propertySlots(listingA))));
        written(insertRow(db, StayRow(mapperStay(bareStay))));
        StayRow::Fields archived = mapperStay(fullStay);
        archived.sourceKind = QStringLiteral("import");
        archived.sourceKey = QStringLiteral("booking-7");
        archived.importLinkKey = QStringLiteral("batch-1");
        archived.archivedAt = laterInstant;
        written(insertRow(db, StayRow(archived)));
        ok(db.run(
            "INSERT INTO stay_record_extensions (stay_id, portfolio_id, notes, "
            "reference_label, authority_revision, updated_at, lifecycle_state, "
            "manual_source_kind, request_id, manual_entry_group_id, source_label, "
            "external_reference, audit_correlation_id, booking_metadata_json) VALUES (?, ?, "
            "'Late arrival', 'R-7', 3, ?, 'no_show', 'vrbo_manual', ?, ?, 'Vrbo', 'HA-7', "
            "?, '{\"version\":1,\"check_in\":\"2025-06-01\",\"payout_reference\":\"P9\"}')",
            QStringView(fullStay), QStringView(typedRowsPortfolio), QStringView(laterInstant),
            typedRowsId(300), typedRowsId(301), typedRowsId(302)));

        written(insertRow(db, IncomeTransactionRow(mapperIncome(bareIncome))));
        IncomeTransactionRow::Fields serviced = mapperIncome(fullIncome);
        serviced.stayId = bareStay;
        serviced.serviceStartDate = QStringLiteral("2025-03-01");
        serviced.serviceEndDate = QStringLiteral("2025-03-04");
        written(insertRow(db, IncomeTransactionRow(serviced)));
        ok(
            db.run("INSERT INTO income_record_extensions (income_transaction_id, portfolio_id, "
                   "entry_kind, notes, reference_label, authority_revision, updated_at, "
                   "financial_treatment_id, manual_source_kind, request_id, manual_entry_group_id, "
                   "source_label, external_reference, audit_correlation_id, payout_breakdown_json, "
                   "booking_metadata_json) VALUES (?, ?, 'standard', 'Net', 'R-8', 2, ?, "
                   "'net_rental_payout', 'direct_booking', ?, ?, 'Direct', 'D-8', ?, ?, "
                   "'{\"version\":1,\"booked_on\":\"2025-02-20\"}')",
                   QStringView(fullIncome), QStringView(typedRowsPortfolio),
                   QStringView(laterInstant), typedRowsId(310), typedRowsId(311), typedRowsId(312),
                   QString::fromUtf8(base::writeCompactJson(userEnteredBreakdown().toJson()))));
    }

    QList<ResultRow> resultRows(const QString& sql) {
        QList<ResultRow> found = TypedRowsTest::resultRows(sql);
        EXPECT_FALSE(found.isEmpty()) << sql.toStdString();
        return found;
    }

    // The stay projection of one stay.
    ResultRow stayRow(const QString& id) {
        return resultRows(QStringLiteral("SELECT %1%2WHERE s.id = '%3'")
                              .arg(QLatin1StringView(stayProjectionColumns),
                                   QLatin1StringView(stayProjectionFrom), id))
            .value(0);
    }

    ResultRow incomeRow(const QString& id) {
        return resultRows(QStringLiteral("SELECT %1%2WHERE i.id = '%3'")
                              .arg(QLatin1StringView(incomeProjectionColumns),
                                   QLatin1StringView(incomeProjectionFrom), id))
            .value(0);
    }
};

TEST_F(IncomeRowMappersTest, StaysMapWithTheirExtensionRowOrItsDefaults) {
    const auto bare = stayFromQuery(stayRow(bareStay));
    ASSERT_TRUE(bare.has_value()) << bare.error().detail().toStdString();
    EXPECT_EQ(*bare, (domain::StayRecord{
                         .id = mapperId(bareStay),
                         .bookingMetadata = std::nullopt,
                         .portfolioId = mapperId(typedRowsPortfolio),
                         .propertyId = mapperId(listingA),
                         .checkInDate = mapperDate("2025-06-01"),
                         .checkOutDate = mapperDate("2025-06-04"),
                         .accommodationAmountMinor = 30000,
                         .currencyCode = QStringLiteral("USD"),
                         .sourceKind = domain::RecordSourceKind::manual,
                         .sourceKey = std::nullopt,
                         .sourceFingerprint = std::nullopt,
                         .importLinkKey = std::nullopt,
                         .reviewState = domain::ReviewState::confirmed,
                         .nightlyBreakdownState = domain::NightlyBreakdownState::incomplete,
                         .activeNightlyVersion = std::nullopt,
                         .createdAt = mapperInstant(typedRowsInstant),
                         .updatedAt = mapperInstant(typedRowsInstant),
                         .archivedAt = std::nullopt,
                     }));
    EXPECT_EQ(bare->lifecycle, domain::StayLifecycleKind::reviewRequired);
    EXPECT_EQ(bare->authorityRevision, 1);

    const auto full = stayFromQuery(stayRow(fullStay));
    ASSERT_TRUE(full.has_value()) << full.error().detail().toStdString();
    EXPECT_EQ(
        *full,
        (domain::StayRecord{
            .id = mapperId(fullStay),
            .bookingMetadata = *domain::IncomeBookingMetadata::create(
                std::nullopt, QStringLiteral("2025-06-01"), std::nullopt, QStringLiteral("P9")),
            .portfolioId = mapperId(typedRowsPortfolio),
            .propertyId = mapperId(listingA),
            .checkInDate = mapperDate("2025-06-01"),
            .checkOutDate = mapperDate("2025-06-04"),
            .accommodationAmountMinor = 30000,
            .currencyCode = QStringLiteral("USD"),
            .sourceKind = domain::RecordSourceKind::import,
            .sourceKey = QStringLiteral("booking-7"),
            .sourceFingerprint = std::nullopt,
            .importLinkKey = QStringLiteral("batch-1"),
            .reviewState = domain::ReviewState::confirmed,
            .nightlyBreakdownState = domain::NightlyBreakdownState::incomplete,
            .activeNightlyVersion = std::nullopt,
            .createdAt = mapperInstant(typedRowsInstant),
            .updatedAt = mapperInstant(typedRowsInstant),
            .archivedAt = mapperInstant(laterInstant),
            .lifecycle = domain::StayLifecycleKind::noShow,
            .manualSourceSubtype = domain::ManualIncomeSourceSubtype::vrboManual,
            .requestId = mapperId(typedRowsId(300)),
            .manualEntryGroupId = mapperId(typedRowsId(301)),
            .sourceLabel = QStringLiteral("Vrbo"),
            .externalReference = QStringLiteral("HA-7"),
            .auditCorrelationId = mapperId(typedRowsId(302)),
            .notes = QStringLiteral("Late arrival"),
            .referenceLabel = QStringLiteral("R-7"),
            .authorityRevision = 3,
        }));
}

TEST_F(IncomeRowMappersTest, IncomesMapWithTheirExtensionRowOrItsDefaults) {
    const auto bare = incomeFromQuery(incomeRow(bareIncome));
    ASSERT_TRUE(bare.has_value()) << bare.error().detail().toStdString();
    EXPECT_EQ(bare->entryKind, domain::IncomeEntryKind::standard);
    EXPECT_EQ(bare->treatmentId, QStringLiteral("unknown_review_required"));
    EXPECT_EQ(bare->revision, 1);
    EXPECT_EQ(bare->payoutBreakdown, std::nullopt);
    EXPECT_EQ(bare->bookingMetadata, std::nullopt);
    EXPECT_EQ(bare->servicePeriod, std::nullopt);
    EXPECT_EQ(bare->stayId, std::nullopt);
    EXPECT_EQ(bare->manualSourceSubtype, std::nullopt);
    EXPECT_EQ(bare->requestId, std::nullopt);
    EXPECT_EQ(bare->componentKind, domain::IncomeComponentKind::accommodation);
    EXPECT_EQ(bare->reviewState, domain::ReviewState::pending);

    const auto full = incomeFromQuery(incomeRow(fullIncome));
    ASSERT_TRUE(full.has_value()) << full.error().detail().toStdString();
    EXPECT_EQ(*full,
              (domain::IncomeTransactionRecord{
                  .id = mapperId(fullIncome),
                  .payoutBreakdown = userEnteredBreakdown(),
                  .bookingMetadata = *domain::IncomeBookingMetadata::create(
                      QStringLiteral("2025-02-20"), std::nullopt, std::nullopt, std::nullopt),
                  .portfolioId = mapperId(typedRowsPortfolio),
                  .propertyId = mapperId(listingA),
                  .stayId = mapperId(bareStay),
                  .transactionDate = mapperDate("2025-03-04"),
                  .servicePeriod = domain::EffectiveDatePeriod(mapperDate("2025-03-01"),
                                                               mapperDate("2025-03-04")),
                  .amountMinor = 9000,
                  .currencyCode = QStringLiteral("USD"),
                  .componentKind = domain::IncomeComponentKind::accommodation,
                  .entryKind = domain::IncomeEntryKind::standard,
                  .adjustsTransactionId = std::nullopt,
                  .duplicatedFromTransactionId = std::nullopt,
                  .sourceKind = domain::RecordSourceKind::manual,
                  .sourceKey = std::nullopt,
                  .sourceFingerprint = std::nullopt,
                  .importLinkKey = std::nullopt,
                  .reviewState = domain::ReviewState::pending,
                  .createdAt = mapperInstant(typedRowsInstant),
                  .updatedAt = mapperInstant(typedRowsInstant),
                  .archivedAt = std::nullopt,
                  .treatmentId = QStringLiteral("net_rental_payout"),
                  .manualSourceSubtype = domain::ManualIncomeSourceSubtype::directBooking,
                  .requestId = mapperId(typedRowsId(310)),
                  .manualEntryGroupId = mapperId(typedRowsId(311)),
                  .sourceLabel = QStringLiteral("Direct"),
                  .externalReference = QStringLiteral("D-8"),
                  .auditCorrelationId = mapperId(typedRowsId(312)),
                  .notes = QStringLiteral("Net"),
                  .referenceLabel = QStringLiteral("R-8"),
                  .revision = 2,
              }));
}

// Stored values the schema lets through, or that only a damaged file holds, edited into a real
// projection row: codes nobody knows fall back where the record has a default, and fail the
// read where it has none.
TEST_F(IncomeRowMappersTest, StoredTextsOutsideTheirDomainFallBackOrFail) {
    const ResultRow stay = stayRow(fullStay);
    const ResultRow income = incomeRow(fullIncome);
    ASSERT_FALSE(stay.isEmpty());
    ASSERT_FALSE(income.isEmpty());

    ResultRow unknownCodes = stay;
    unknownCodes.insert(QStringLiteral("extension_lifecycle_state"), QStringLiteral("lost"));
    unknownCodes.insert(QStringLiteral("extension_manual_source_kind"), QStringLiteral("fax"));
    const auto fallback = stayFromQuery(unknownCodes);
    ASSERT_TRUE(fallback.has_value()) << fallback.error().detail().toStdString();
    EXPECT_EQ(fallback->lifecycle, domain::StayLifecycleKind::reviewRequired);
    EXPECT_EQ(fallback->manualSourceSubtype, std::nullopt);

    ResultRow refund = income;
    refund.insert(QStringLiteral("extension_entry_kind"), QStringLiteral("refund"));
    refund.insert(QStringLiteral("extension_adjusts_transaction_id"), bareIncome);
    const auto refundRead = incomeFromQuery(refund);
    ASSERT_TRUE(refundRead.has_value()) << refundRead.error().detail().toStdString();
    EXPECT_EQ(refundRead->entryKind, domain::IncomeEntryKind::refund);
    EXPECT_EQ(refundRead->adjustsTransactionId, mapperId(bareIncome));

    struct Case {
        const char* name;
        bool ofStay;
        QList<std::pair<const char*, SqlValue>> edits;
        const char* detail;
    };
    const Case cases[] = {
        {"UnknownEntryKind",
         false,
         {{"extension_entry_kind", QStringLiteral("reversal")}},
         "extension_entry_kind: no member is stored as \"reversal\""},
        {"ServiceStartWithoutEnd",
         false,
         {{"service_end_date", nullptr}},
         "service_end_date: a service start without end"},
        {"ServiceEndOnItsStart",
         false,
         {{"service_end_date", QStringLiteral("2025-03-01")}},
         "service_end_date: not after the service start"},
        {"BookingMetadataVersion2",
         false,
         {{"extension_booking_metadata_json", QStringLiteral("{\"version\":2}")}},
         "extension_booking_metadata_json: booking_metadata_version"},
        {"BookingMetadataArray",
         true,
         {{"extension_booking_metadata_json", QStringLiteral("[1]")}},
         "extension_booking_metadata_json: not a JSON object"},
        {"BookingMetadataNotJson",
         true,
         {{"extension_booking_metadata_json", QStringLiteral("{version")}},
         nullptr},
        {"BreakdownThatDoesNotAddUp",
         false,
         {{"extension_payout_breakdown_json",
           QStringLiteral("{\"version\":1,\"platform_id\":null,\"payout_minor\":9000,"
                          "\"gross_minor\":10000,\"fee_minor\":999,\"currency\":\"USD\","
                          "\"booking_date\":\"2025-02-20\",\"rate_percent\":\"10\","
                          "\"original_estimate\":{\"basis\":\"user_entered_fee\"},"
                          "\"import_batch_id\":null,\"import_row_fingerprint\":null}")}},
         "extension_payout_breakdown_json: payout_breakdown_invalid"},
        {"UpperCaseStayId",
         true,
         {{"id", fullStay.toUpper()}},
         "id: Invalid canonical UUIDv7 domain ID."},
        {"ShortRequestId",
         true,
         {{"extension_request_id", QStringLiteral("r-1")}},
         "extension_request_id: Invalid canonical UUIDv7 domain ID."},
        {"CheckInOnFebruary30",
         true,
         {{"check_in_date", QStringLiteral("2024-02-30")}},
         "check_in_date: Invalid local calendar date."},
        {"UnknownReviewState",
         true,
         {{"review_state", QStringLiteral("open")}},
         "review_state: no member is stored as \"open\""},
        {"CreatedAtNotAnInstant", true, {{"created_at", QStringLiteral("yesterday")}}, nullptr},
        {"RevisionAsText",
         true,
         {{"extension_authority_revision", QStringLiteral("3")}},
         "extension_authority_revision: not an integer"},
        {"NullCurrency",
         false,
         {{"currency_code", nullptr}},
         "income_transactions.currency_code: NULL in a column that is not nullable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultRow row = c.ofStay ? stay : income;
        for (const auto& [column, value] : c.edits) {
            row.insert(QString::fromLatin1(column), value);
        }
        const std::optional<QString> detail = mapperRefusal(row, c.ofStay);
        ASSERT_TRUE(detail.has_value()) << "mapped";
        if (c.detail != nullptr) {
            EXPECT_EQ(*detail, QString::fromUtf8(c.detail));
        }
    }

    // A query that left the extension columns out is refused, not read as defaults.
    const QList<ResultRow> plain =
        resultRows(QStringLiteral("SELECT * FROM stays WHERE id = '%1'").arg(fullStay));
    ASSERT_EQ(plain.size(), 1);
    const auto withoutExtension = stayFromQuery(plain[0]);
    ASSERT_FALSE(withoutExtension.has_value());
    EXPECT_TRUE(withoutExtension.error().detail().startsWith(QStringLiteral("extension_")));
}

TEST_F(IncomeRowMappersTest, BookingMetadataAndManualSourceReadAlone) {
    const auto none = bookingMetadataFromQuery(stayRow(bareStay));
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, std::nullopt);
    const auto present = bookingMetadataFromQuery(stayRow(fullStay));
    ASSERT_TRUE(present.has_value());
    ASSERT_TRUE(present->has_value());
    EXPECT_EQ((*present)->payoutReference(), QStringLiteral("P9"));

    EXPECT_EQ(manualSourceSubtype(QStringLiteral("vrbo_manual")),
              domain::ManualIncomeSourceSubtype::vrboManual);
    EXPECT_EQ(manualSourceSubtype(QStringLiteral("adjustment")),
              domain::ManualIncomeSourceSubtype::adjustment);
    // The member name is not its stored code.
    EXPECT_EQ(manualSourceSubtype(QStringLiteral("vrboManual")), std::nullopt);
    EXPECT_EQ(manualSourceSubtype(std::nullopt), std::nullopt);
}

TEST_F(IncomeRowMappersTest, NightlyValuesMapWithOrWithoutAmount) {
    StayNightlyValueRow::Fields unavailable{
        .id = typedRowsId(110),
        .stayId = bareStay,
        .propertyId = listingA,
        .localDate = QStringLiteral("2025-06-01"),
        .amountMinor = std::nullopt,
        .currencyCode = QStringLiteral("USD"),
        .provenanceState = QStringLiteral("incompleteUnavailable"),
        .provenanceVersion = QStringLiteral("v1"),
        .calculationVersion = std::nullopt,
        .remainderPolicy = std::nullopt,
        .remainderRank = std::nullopt,
        .sourceKey = QStringLiteral("night-1"),
        .createdAt = typedRowsInstant};
    StayNightlyValueRow::Fields derived = unavailable;
    derived.id = typedRowsId(111);
    derived.localDate = QStringLiteral("2025-06-02");
    derived.amountMinor = 10001;
    derived.provenanceState = QStringLiteral("deterministicallyDerived");
    derived.calculationVersion = QStringLiteral("nightly-v1");
    derived.remainderPolicy = QStringLiteral("largest_remainder_v1");
    derived.remainderRank = 0;
    derived.sourceKey = std::nullopt;
    written(insertRow(db, StayNightlyValueRow(unavailable)));
    written(insertRow(db, StayNightlyValueRow(derived)));

    const QList<ResultRow> nights =
        resultRows(QStringLiteral("SELECT * FROM stay_nightly_values ORDER BY local_date"));
    ASSERT_EQ(nights.size(), 2);
    const auto first = nightlyFromQuery(nights[0]);
    const auto second = nightlyFromQuery(nights[1]);
    ASSERT_TRUE(first.has_value()) << first.error().detail().toStdString();
    ASSERT_TRUE(second.has_value()) << second.error().detail().toStdString();
    EXPECT_EQ(*first, (domain::StayNightlyValueRecord{
                          .id = mapperId(typedRowsId(110)),
                          .stayId = mapperId(bareStay),
                          .propertyId = mapperId(listingA),
                          .localDate = mapperDate("2025-06-01"),
                          .amountMinor = std::nullopt,
                          .currencyCode = QStringLiteral("USD"),
                          .provenanceState = domain::NightlyProvenanceState::incompleteUnavailable,
                          .provenanceVersion = QStringLiteral("v1"),
                          .calculationVersion = std::nullopt,
                          .remainderPolicy = std::nullopt,
                          .remainderRank = std::nullopt,
                          .sourceKey = QStringLiteral("night-1"),
                          .createdAt = mapperInstant(typedRowsInstant),
                      }));
    EXPECT_EQ(second->amountMinor, 10001);
    EXPECT_EQ(second->provenanceState, domain::NightlyProvenanceState::deterministicallyDerived);
    EXPECT_EQ(second->remainderRank, 0);
    EXPECT_EQ(second->remainderPolicy, QStringLiteral("largest_remainder_v1"));

    ResultRow farRank = nights[1];
    farRank.insert(QStringLiteral("remainder_rank"), std::int64_t{1} << 40);
    ASSERT_FALSE(nightlyFromQuery(farRank).has_value());
}

// The adjustment nightly table is read by its own column names; the row below has exactly the
// table's columns, so a renamed column would show here.
TEST_F(IncomeRowMappersTest, AdjustmentNightlyValuesNeedAnAmount) {
    ResultRow row{
        {QStringLiteral("id"), typedRowsId(120)},
        {QStringLiteral("adjustment_transaction_id"), fullIncome},
        {QStringLiteral("original_stay_id"), bareStay},
        {QStringLiteral("property_id"), listingA},
        {QStringLiteral("local_date"), QStringLiteral("2025-06-03")},
        {QStringLiteral("amount_minor"), std::int64_t{-500}},
        {QStringLiteral("currency_code"), QStringLiteral("USD")},
        {QStringLiteral("provenance_state"), QStringLiteral("userConfirmedExact")},
        {QStringLiteral("provenance_version"), QStringLiteral("adj-1")},
        {QStringLiteral("calculation_version"), nullptr},
        {QStringLiteral("remainder_policy"), nullptr},
        {QStringLiteral("remainder_rank"), nullptr},
        {QStringLiteral("source_key"), nullptr},
        {QStringLiteral("created_at"), laterInstant},
    };
    QSet<QString> tableColumns;
    for (const ResultRow& column :
         resultRows(QStringLiteral("PRAGMA table_info(income_adjustment_nightly_values)"))) {
        tableColumns.insert(std::get<QString>(column.value(QStringLiteral("name"))));
    }
    const QList<QString> rowColumns = row.keys();
    EXPECT_EQ(tableColumns, QSet<QString>(rowColumns.begin(), rowColumns.end()));

    const auto read = adjustmentNightlyFromQuery(row);
    ASSERT_TRUE(read.has_value()) << read.error().detail().toStdString();
    EXPECT_EQ(*read, (domain::IncomeAdjustmentNightlyValueRecord{
                         .id = mapperId(typedRowsId(120)),
                         .adjustmentTransactionId = mapperId(fullIncome),
                         .originalStayId = mapperId(bareStay),
                         .propertyId = mapperId(listingA),
                         .localDate = mapperDate("2025-06-03"),
                         .amountMinor = -500,
                         .currencyCode = QStringLiteral("USD"),
                         .provenanceState = domain::NightlyProvenanceState::userConfirmedExact,
                         .provenanceVersion = QStringLiteral("adj-1"),
                         .calculationVersion = std::nullopt,
                         .remainderPolicy = std::nullopt,
                         .remainderRank = std::nullopt,
                         .sourceKey = std::nullopt,
                         .createdAt = mapperInstant(laterInstant),
                     }));

    row.insert(QStringLiteral("amount_minor"), nullptr);
    const auto withoutAmount = adjustmentNightlyFromQuery(row);
    ASSERT_FALSE(withoutAmount.has_value());
    EXPECT_EQ(withoutAmount.error().detail(),
              QStringLiteral("amount_minor: NULL where a value is required"));
}

}  // namespace
}  // namespace corvel::data::income_row_mappers_cases
