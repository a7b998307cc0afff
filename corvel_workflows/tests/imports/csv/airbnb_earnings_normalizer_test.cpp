#include "corvel_workflows/imports/csv/airbnb_earnings_normalizer.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_workflows/imports/csv/certified_airbnb_profiles.h"
#include "corvel_workflows/imports/csv/csv_profile_parser.h"
#include "corvel_workflows/imports/csv/deterministic_import_csv_analyzer.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

using domain::ImportFinancialComponent;

const QByteArray kEarningsHeader =
    "Date,Type,Confirmation Code,Booking Date,Start Date,End Date,Nights,Guest,Listing,Details,"
    "Reference Code,Currency,Amount,Paid Out,Service Fee,Fast Pay Fee,Cleaning Fee,"
    "Gross Earnings,Airbnb Remitted Tax\n";

// One earnings line from the cells that matter here; the guest and details stay fixed.
struct EarningsLine {
    QByteArray type = "Reservation";
    QByteArray code = "HMABC12345";
    QByteArray start = "3/1/2024";
    QByteArray end = "3/5/2024";
    QByteArray nights = "4";
    QByteArray listing = "Cozy Loft";
    QByteArray reference;
    QByteArray currency = "USD";
    QByteArray amount;
    QByteArray paidOut;
    QByteArray fee;
    QByteArray fastPay;
    QByteArray cleaning;
    QByteArray gross;

    static QByteArray quoted(const QByteArray& cell) { return '"' + cell + '"'; }

    QByteArray text() const {
        return "3/6/2024," + type + "," + code + ",2/1/2024," + start + "," + end + "," + nights +
               ",Seeded Guest," + listing + ",seeded details," + reference + "," + currency + "," +
               quoted(amount) + "," + quoted(paidOut) + "," + quoted(fee) + "," + quoted(fastPay) +
               "," + quoted(cleaning) + "," + quoted(gross) + ",\n";
    }
};

EarningsLine reservation(QByteArray gross, QByteArray fee, QByteArray amount) {
    EarningsLine line;
    line.gross = std::move(gross);
    line.fee = std::move(fee);
    line.amount = std::move(amount);
    return line;
}

EarningsLine payoutLine(QByteArray reference, QByteArray paidOut) {
    EarningsLine line;
    line.type = "Payout";
    line.code = "";
    line.start = "";
    line.end = "";
    line.nights = "";
    line.listing = "";
    line.reference = std::move(reference);
    line.paidOut = std::move(paidOut);
    return line;
}

CsvParsedDocument earningsDocument(const QList<EarningsLine>& lines) {
    QByteArray text = kEarningsHeader;
    for (const EarningsLine& line : lines) {
        text += line.text();
    }
    CsvProfileParseOutcome parsed =
        CsvProfileParser().parse(nullptr, {}, {airbnbEarningsProfile()}, text);
    if (!parsed.document) {
        throw std::runtime_error("the earnings export did not parse");
    }
    return *parsed.document;
}

ImportNormalizedRow normalizeOne(const EarningsLine& line) {
    const CsvParsedDocument document = earningsDocument({line});
    return AirbnbEarningsNormalizer(document).normalize(document.row(0), std::nullopt);
}

QString earningsSha(const QByteArray& text) {
    return base::Sha256::hexDigest(text);
}

TEST(AirbnbEarningsNormalizerTest, SplitsReservationsAndAdjustmentsStrictly) {
    using Components = ImportNormalizedComponents;
    using Codes = QList<ImportResultCode>;
    EarningsLine exact = reservation("200.00", "6.00", "194.00");
    exact.cleaning = "50.00";
    EarningsLine wrongAmount = reservation("200.00", "6.00", "195.00");
    EarningsLine fastPay = reservation("200.00", "6.00", "194.00");
    fastPay.fastPay = "1.50";
    EarningsLine grouped = reservation("1,200.00", "36.00", "1,164.00");
    EarningsLine adjustment;
    adjustment.type = "Adjustment";
    adjustment.amount = "-50.00";
    adjustment.fee = "3.00";
    EarningsLine resolution;
    resolution.type = "Resolution Payout";
    resolution.amount = "25.00";
    EarningsLine resolutionWithFee = resolution;
    resolutionWithFee.fee = "1.00";
    EarningsLine matchedGross;
    matchedGross.type = "Resolution Adjustment";
    matchedGross.amount = "-20.00";
    matchedGross.gross = "-20.00";
    EarningsLine adjustedFastPay = adjustment;
    adjustedFastPay.fastPay = "0.50";
    EarningsLine euro = exact;
    euro.currency = "EUR";
    EarningsLine unknownType = exact;
    unknownType.type = "Co-host payout";

    struct Case {
        const char* name;
        EarningsLine line;
        Components components;
        Codes codes;
    };
    const Case cases[]{
        {"exact reservation",
         exact,
         {{ImportFinancialComponent::otherGuestRevenue, 20000, QStringLiteral("USD")},
          {ImportFinancialComponent::platformFee, 600, QStringLiteral("USD")}},
         {}},
        {"amount one dollar off", wrongAmount, {}, {ImportResultCode::unknownRequiredSemantic}},
        {"fast pay fee", fastPay, {}, {ImportResultCode::unknownRequiredSemantic}},
        {"grouped thousands",
         grouped,
         {{ImportFinancialComponent::otherGuestRevenue, 120000, QStringLiteral("USD")},
          {ImportFinancialComponent::platformFee, 3600, QStringLiteral("USD")}},
         {}},
        {"adjustment with a fee",
         adjustment,
         {{ImportFinancialComponent::otherGuestRevenue, -5300, QStringLiteral("USD")},
          {ImportFinancialComponent::platformFee, -300, QStringLiteral("USD")}},
         {}},
        {"resolution payout",
         resolution,
         {{ImportFinancialComponent::netRentalPayout, 2500, QStringLiteral("USD")}},
         {ImportResultCode::adjustmentBreakdownUnknown}},
        {"gross equal to amount",
         matchedGross,
         {{ImportFinancialComponent::otherGuestRevenue, -2000, QStringLiteral("USD")}},
         {}},
        {"adjustment with fast pay",
         adjustedFastPay,
         {},
         {ImportResultCode::unknownRequiredSemantic}},
        {"euro line",
         euro,
         {{ImportFinancialComponent::otherGuestRevenue, 20000, QStringLiteral("USD")},
          {ImportFinancialComponent::platformFee, 600, QStringLiteral("USD")}},
         {ImportResultCode::currencyMismatch}},
        {"unknown type", unknownType, {}, {ImportResultCode::unknownRequiredSemantic}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ImportNormalizedRow row = normalizeOne(testCase.line);
        EXPECT_EQ(row.components, testCase.components);
        EXPECT_EQ(row.resultCodes, testCase.codes);
    }

    EXPECT_EQ(normalizeOne(resolutionWithFee).attributes,
              (ImportRowAttributes{{"source_type", "Resolution Payout"},
                                   {"booking_reference",
                                    earningsSha("reference|airbnb_reservations_us_en|HMABC12345")},
                                   {"unclassified_service_fee_minor", "100"}}));
    EXPECT_EQ(normalizeOne(resolution).attributes.size(), 2);
    EXPECT_EQ(normalizeOne(unknownType).rowClass, ImportRowClass::adjustment);
}

TEST(AirbnbEarningsNormalizerTest, PayoutLinesAreInformationalAndNeedOnlyPaidOut) {
    const ImportNormalizedRow payout = normalizeOne(payoutLine("PAY-1", "194.00"));
    EXPECT_EQ(payout.rowClass, ImportRowClass::informational);
    EXPECT_TRUE(payout.components.isEmpty());
    EXPECT_TRUE(payout.resultCodes.isEmpty());
    EXPECT_EQ(payout.bookingReference, std::nullopt);
    EXPECT_EQ(payout.startDate(), std::nullopt);
    EXPECT_EQ(payout.endDate(), std::nullopt);
    EXPECT_EQ(payout.transactionDate(), *engine::LocalDate::create(2024, 3, 6));
    EXPECT_EQ(normalizeOne(payoutLine("PAY-1", "")).resultCodes,
              QList{ImportResultCode::unknownRequiredSemantic});
}

TEST(AirbnbEarningsNormalizerTest, SharesKeysWithTheReservationsExportAndWritesNullDates) {
    EarningsLine line = reservation("200.00", "6.00", "194.00");
    const ImportNormalizedRow earnings = normalizeOne(line);
    ImportCsvAnalysisRequest request;
    request.document =
        "Confirmation code,Status,Start date,End date,# of nights,Listing,Earnings\n"
        "HMABC12345,Past guest,3/1/2024,3/5/2024,4,Cozy Loft,$194.00\n";
    request.profiles = {airbnbReservationsProfile(true)};
    request.maxBytes = 1048576;
    const ImportCsvAnalysis reservations = DeterministicImportCsvAnalyzer().analyze(request);
    ASSERT_EQ(reservations.rows.size(), 1);
    EXPECT_EQ(earnings.sourceListingKey(), reservations.rows[0].sourceListingKey());
    EXPECT_EQ(earnings.bookingReference, reservations.rows[0].bookingReference);

    EarningsLine adjustment;
    adjustment.type = "Adjustment";
    adjustment.amount = "-50.00";
    adjustment.fee = "3.00";
    adjustment.end = "";
    const ImportNormalizedRow row = normalizeOne(adjustment);
    const QByteArray reference =
        earningsSha("reference|airbnb_reservations_us_en|HMABC12345").toLatin1();
    const QByteArray content =
        "Adjustment|" + reference + "|Cozy Loft|2024-03-06|-5000|null|300|null|null|";
    EXPECT_EQ(row.rowFingerprint.hex(),
              earningsSha("airbnb_earnings_us_en|1.0.0|" + content + "|2024-03-01|null"));
    ASSERT_TRUE(row.bookingReference.has_value());
    EXPECT_EQ(row.bookingReference->hex(), earningsSha("adjustment|" + content));
    EXPECT_EQ(row.endDate(), std::nullopt);
}

TEST(AirbnbEarningsNormalizerTest, LinksOnlyPayoutsThatAddUpExactly) {
    const EarningsLine before = reservation("100.00", "3.00", "97.00");
    EarningsLine second = reservation("50.00", "1.50", "48.50");
    second.code = "HMDEF67890";
    const EarningsLine paid = reservation("200.00", "6.00", "194.00");
    const QByteArray longReference(161, 'R');
    const QList<EarningsLine> lines{
        before,                               // row 2: before any payout
        payoutLine("  PAY-OK  ", "242.50"),   // row 3
        paid,                                 // row 4
        second,                               // row 5
        payoutLine("PAY-SHORT", "242.51"),    // row 6: one cent more than its members
        paid,                                 // row 7
        second,                               // row 8
        payoutLine("PAY-EMPTY", "1.00"),      // row 9: followed by another payout
        payoutLine(longReference, "194.00"),  // row 10: reference too long
        paid,                                 // row 11
    };
    const QHash<qint64, QString> references =
        verifiedAirbnbPayoutReferences(earningsDocument(lines));
    EXPECT_EQ(references, (QHash<qint64, QString>{{4, "PAY-OK"}, {5, "PAY-OK"}}));

    ImportCsvAnalysisRequest request;
    QByteArray text = kEarningsHeader;
    for (const EarningsLine& line : lines) {
        text += line.text();
    }
    request.document = text;
    request.profiles = {airbnbEarningsProfile()};
    request.maxBytes = 1048576;
    const ImportCsvAnalysis analysis = DeterministicImportCsvAnalyzer().analyze(request);
    ASSERT_EQ(analysis.rows.size(), 10);
    EXPECT_EQ(analysis.rows[2].payoutReference(), "PAY-OK");
    EXPECT_EQ(analysis.rows[0].payoutReference(), std::nullopt);
    EXPECT_EQ(analysis.rows[5].payoutReference(), std::nullopt);
    EXPECT_TRUE(analysis.issues.isEmpty());
}

}  // namespace
}  // namespace corvel::workflows
