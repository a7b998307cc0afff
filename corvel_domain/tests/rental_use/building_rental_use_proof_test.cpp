#include "corvel_domain/rental_use/building_rental_use_proof.h"

#include "corvel_domain/tests/buildings/building_fixtures.h"
#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using namespace fixtures;

QByteArray proofText(const QString& fingerprint, QList<BuildingRentalUsePeriod> periods) {
    return BuildingRentalUseProof(fingerprint, std::move(periods)).toJsonText();
}

BuildingRentalUsePeriod period(std::int64_t basis, std::int64_t result, const char* numerator,
                               const char* denominator, const char* start = "2024-01-01",
                               const char* end = "2024-01-01") {
    return BuildingRentalUsePeriod(fixtures::date(start), fixtures::date(end), basis, result,
                                   QString::fromLatin1(numerator),
                                   QString::fromLatin1(denominator));
}

QString readError(const QByteArray& text) {
    const auto read = BuildingRentalUseProof::fromJson(object(text));
    return read ? QStringLiteral("accepted") : read.error().message();
}

TEST(BuildingRentalUseProofTest, ReaderAcceptsAndRefusesPeriodsByCode) {
    const QString hex(64, u'a');
    const QString digits64(64, u'9');
    const QString digits65(65, u'9');
    struct Case {
        BuildingRentalUsePeriod period;
        const char* expected;
    };
    const Case cases[] = {
        {period(100, 100, "1", "1"), "accepted"},
        {period(100, 0, "0", "1"), "accepted"},
        {BuildingRentalUsePeriod(fixtures::date("2024-01-01"), fixtures::date("2024-01-01"), 5, 1,
                                 digits64, digits64),
         "accepted"},
        {period(100, 100, "2", "1"), "building_rental_period_invalid"},
        {period(100, 100, "1", "0"), "building_rental_period_invalid"},
        {period(100, 101, "1", "1"), "building_rental_period_invalid"},
        {period(-1, 0, "0", "1"), "building_rental_period_invalid"},
        {period(10, 5, "1", "2", "2024-02-01", "2024-01-31"), "building_rental_period_invalid"},
        {period(100, 50, "+1", "2"), "building_rental_factor_invalid"},
        {period(100, 50, "0.5", "1"), "building_rental_factor_invalid"},
        {period(100, 50, "", "1"), "building_rental_factor_invalid"},
        {BuildingRentalUsePeriod(fixtures::date("2024-01-01"), fixtures::date("2024-01-01"), 5, 1,
                                 digits65, digits65),
         "building_rental_factor_invalid"},
    };
    for (const Case& c : cases) {
        const QByteArray text = proofText(hex, {c.period});
        EXPECT_EQ(readError(text), QString::fromLatin1(c.expected)) << text.toStdString();
    }
    const QByteArray good = proofText(hex, {period(100, 60, "3", "5")});
    EXPECT_EQ(BuildingRentalUseProof::fromJson(object(good))->toJsonText(), good);
    EXPECT_TRUE(good.contains("\"basis_minor\":100,\"result_minor\":60"));
}

TEST(BuildingRentalUseProofTest, ReaderChecksEnvelopeCountAndTypes) {
    const BuildingRentalUsePeriod one = period(100, 60, "3", "5");
    EXPECT_EQ(readError(proofText(QString(64, u'A'), {one})),
              QStringLiteral("building_rental_proof_invalid"));
    EXPECT_EQ(readError(proofText(QString(63, u'a'), {one})),
              QStringLiteral("building_rental_proof_invalid"));
    EXPECT_EQ(readError(proofText(QString(64, u'a'), {})),
              QStringLiteral("building_rental_periods_invalid"));
    EXPECT_EQ(readError(proofText(QString(64, u'a'), QList<BuildingRentalUsePeriod>(2400, one))),
              QStringLiteral("accepted"));
    EXPECT_EQ(readError(proofText(QString(64, u'a'), QList<BuildingRentalUsePeriod>(2401, one))),
              QStringLiteral("building_rental_periods_invalid"));
    QByteArray textAmount = proofText(QString(64, u'a'), {one});
    textAmount.replace("\"basis_minor\":100", "\"basis_minor\":\"100\"");
    EXPECT_EQ(readError(textAmount), record_json::typeError().message());
}

TEST(RentalUseFactorTest, ReducesToLowestTermsAndRefusesOutOfRange) {
    const auto factor = RentalUseFactor::create(6, 8);
    ASSERT_TRUE(factor.has_value());
    EXPECT_EQ(factor->numeratorText(), QStringLiteral("3"));
    EXPECT_EQ(factor->denominatorText(), QStringLiteral("4"));
    EXPECT_EQ(RentalUseFactor::create(0, 7)->denominatorText(), QStringLiteral("1"));
    EXPECT_FALSE(RentalUseFactor::create(5, 4));
    EXPECT_FALSE(RentalUseFactor::create(0, 0));
}

}  // namespace
}  // namespace corvel::domain
