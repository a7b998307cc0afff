#include "corvel_workflows/imports/csv/certified_airbnb_profiles.h"

namespace corvel::workflows {
namespace {

using Component = domain::ImportFinancialComponent;

}  // namespace

CsvImportProfile airbnbReservationsProfile(bool netPayout) {
    const ImportRowClass cancelled =
        netPayout ? ImportRowClass::cancellationEarning : ImportRowClass::informational;
    const ImportRowClass confirmed =
        netPayout ? ImportRowClass::scheduledReservation : ImportRowClass::informational;
    CsvImportProfile::Fields fields{
        .descriptor = ImportParserProfileDescriptor(
            QStringLiteral("airbnb_reservations_us_en"),
            netPayout ? QStringLiteral("1.1.0") : QStringLiteral("1.0.0"),
            domain::ImportProfileSupportState::certified, QStringLiteral("airbnb_reservations_csv"),
            {QStringLiteral("USD")},
            {QStringLiteral("confirmation_code"), QStringLiteral("status"),
             QStringLiteral("start_date"), QStringLiteral("end_date"),
             QStringLiteral("night_count"), QStringLiteral("listing"), QStringLiteral("earnings")},
            {QStringLiteral("guest_name"), QStringLiteral("contact"), QStringLiteral("adult_count"),
             QStringLiteral("child_count"), QStringLiteral("infant_count"),
             QStringLiteral("booked_date")}),
        .delimiters = {QStringLiteral(",")},
        .headerAliases =
            {
                {QStringLiteral("confirmation code"), QStringLiteral("confirmation_code")},
                {QStringLiteral("status"), QStringLiteral("status")},
                {QStringLiteral("guest name"), QStringLiteral("guest_name")},
                {QStringLiteral("contact"), QStringLiteral("contact")},
                {QStringLiteral("# of adults"), QStringLiteral("adult_count")},
                {QStringLiteral("# of children"), QStringLiteral("child_count")},
                {QStringLiteral("# of infants"), QStringLiteral("infant_count")},
                {QStringLiteral("start date"), QStringLiteral("start_date")},
                {QStringLiteral("end date"), QStringLiteral("end_date")},
                {QStringLiteral("# of nights"), QStringLiteral("night_count")},
                {QStringLiteral("booked"), QStringLiteral("booked_date")},
                {QStringLiteral("listing"), QStringLiteral("listing")},
                {QStringLiteral("earnings"), QStringLiteral("earnings")},
            },
        .rowClassHeaderKey = QStringLiteral("status"),
        .rowClasses =
            {
                {QStringLiteral("Past guest"), ImportRowClass::reservationEarning},
                {QStringLiteral("Checking out today"), ImportRowClass::reservationEarning},
                {QStringLiteral("Review guest - Expires soon"), ImportRowClass::reservationEarning},
                {QStringLiteral("Canceled by guest"), cancelled},
                {QStringLiteral("Confirmed"), confirmed},
            },
        .transactionDateHeaderKey =
            netPayout ? std::optional<QString>(QStringLiteral("end_date")) : std::nullopt,
        .nightCountHeaderKey = QStringLiteral("night_count"),
        .bookingDateHeaderKey =
            netPayout ? std::optional<QString>(QStringLiteral("booked_date")) : std::nullopt,
        .bookingDateRule = CsvSourceDateRule::isoOrUsSlashMonthDayYear,
        .componentBindings = {{QStringLiteral("earnings"),
                               netPayout ? Component::netRentalPayout
                                         : Component::otherGuestRevenue,
                               CsvSourceSignRule::preserve,
                               CsvSourceMoneyRule::usdSymbolMajorUnits}},
        .ignoredHeaderKeys = {QStringLiteral("guest_name"), QStringLiteral("contact")},
    };
    return CsvImportProfile(std::move(fields));
}

CsvImportProfile airbnbEarningsProfile() {
    CsvImportProfile::Fields fields{
        .descriptor = ImportParserProfileDescriptor(
            QStringLiteral("airbnb_earnings_us_en"), QStringLiteral("1.0.0"),
            domain::ImportProfileSupportState::certified, QStringLiteral("airbnb_earnings_csv"),
            {QStringLiteral("USD")},
            {QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("confirmation_code"),
             QStringLiteral("booking_date"), QStringLiteral("start_date"),
             QStringLiteral("end_date"), QStringLiteral("nights"), QStringLiteral("listing"),
             QStringLiteral("currency"), QStringLiteral("amount"), QStringLiteral("paid_out"),
             QStringLiteral("service_fee"), QStringLiteral("cleaning_fee"),
             QStringLiteral("gross_earnings")},
            {QStringLiteral("arriving_by_date"), QStringLiteral("guest"), QStringLiteral("details"),
             QStringLiteral("reference_code"), QStringLiteral("fast_pay_fee"),
             QStringLiteral("airbnb_remitted_tax"), QStringLiteral("earnings_year")}),
        .delimiters = {QStringLiteral(",")},
        .headerAliases =
            {
                {QStringLiteral("date"), QStringLiteral("date")},
                {QStringLiteral("arriving by date"), QStringLiteral("arriving_by_date")},
                {QStringLiteral("type"), QStringLiteral("type")},
                {QStringLiteral("confirmation code"), QStringLiteral("confirmation_code")},
                {QStringLiteral("booking date"), QStringLiteral("booking_date")},
                {QStringLiteral("start date"), QStringLiteral("start_date")},
                {QStringLiteral("end date"), QStringLiteral("end_date")},
                {QStringLiteral("nights"), QStringLiteral("nights")},
                {QStringLiteral("guest"), QStringLiteral("guest")},
                {QStringLiteral("listing"), QStringLiteral("listing")},
                {QStringLiteral("details"), QStringLiteral("details")},
                {QStringLiteral("reference code"), QStringLiteral("reference_code")},
                {QStringLiteral("currency"), QStringLiteral("currency")},
                {QStringLiteral("amount"), QStringLiteral("amount")},
                {QStringLiteral("paid out"), QStringLiteral("paid_out")},
                {QStringLiteral("service fee"), QStringLiteral("service_fee")},
                {QStringLiteral("fast pay fee"), QStringLiteral("fast_pay_fee")},
                {QStringLiteral("cleaning fee"), QStringLiteral("cleaning_fee")},
                {QStringLiteral("gross earnings"), QStringLiteral("gross_earnings")},
                {QStringLiteral("airbnb remitted tax"), QStringLiteral("airbnb_remitted_tax")},
                {QStringLiteral("earnings year"), QStringLiteral("earnings_year")},
            },
        .rowClassHeaderKey = QStringLiteral("type"),
        .rowClasses =
            {
                {QStringLiteral("Reservation"), ImportRowClass::reservationEarning},
                {QStringLiteral("Payout"), ImportRowClass::informational},
                {QStringLiteral("Resolution Payout"), ImportRowClass::adjustment},
                {QStringLiteral("Resolution Adjustment"), ImportRowClass::adjustment},
                {QStringLiteral("Adjustment"), ImportRowClass::adjustment},
            },
        .transactionDateHeaderKey = QStringLiteral("date"),
        .currencyHeaderKey = QStringLiteral("currency"),
        .nightCountHeaderKey = QStringLiteral("nights"),
        .bookingDateHeaderKey = QStringLiteral("booking_date"),
        .payoutReferenceHeaderKey = QStringLiteral("reference_code"),
        .attributeHeaderKeys = {QStringLiteral("amount"), QStringLiteral("paid_out"),
                                QStringLiteral("service_fee"), QStringLiteral("fast_pay_fee"),
                                QStringLiteral("cleaning_fee"), QStringLiteral("gross_earnings"),
                                QStringLiteral("airbnb_remitted_tax"),
                                QStringLiteral("earnings_year")},
        .ignoredHeaderKeys = {QStringLiteral("guest"), QStringLiteral("details")},
    };
    return CsvImportProfile(std::move(fields));
}

}  // namespace corvel::workflows
