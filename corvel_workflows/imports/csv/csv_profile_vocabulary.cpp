#include "corvel_workflows/imports/csv/csv_profile_vocabulary.h"

#include <stdexcept>

namespace corvel::workflows {
namespace {

constexpr base::EnumTextEntry kCsvVocabularyRowClass[]{
    {ImportRowClass::reservationEarning, "reservation_earning", "reservationEarning"},
    {ImportRowClass::cancellationEarning, "cancellation_earning", "cancellationEarning"},
    {ImportRowClass::scheduledReservation, "scheduled_reservation", "scheduledReservation"},
    {ImportRowClass::payout, "payout", "payout"},
    {ImportRowClass::adjustment, "adjustment", "adjustment"},
    {ImportRowClass::informational, "informational", "informational"},
    {ImportRowClass::unsupported, "unsupported", "unsupported"},
};
constexpr base::EnumTextEntry kCsvVocabularyHeaderRule[]{
    {CsvHeaderNormalizationRule::asciiTrimLowerV1, "ascii_trim_lower_v1", "asciiTrimLowerV1"},
};
constexpr base::EnumTextEntry kCsvVocabularySignRule[]{
    {CsvSourceSignRule::preserve, "preserve"},
};
constexpr base::EnumTextEntry kCsvVocabularyMoneyRule[]{
    {CsvSourceMoneyRule::usdSymbolMajorUnits, "usdSymbolMajorUnits"},
};
constexpr base::EnumTextEntry kCsvVocabularyDateRule[]{
    {CsvSourceDateRule::isoDate, "isoDate"},
    {CsvSourceDateRule::usSlashMonthDayYear, "usSlashMonthDayYear"},
    {CsvSourceDateRule::isoOrUsSlashMonthDayYear, "isoOrUsSlashMonthDayYear"},
};

}  // namespace

base::EnumTextTable enumTextTable(ImportRowClass) {
    return {"ImportRowClass", kCsvVocabularyRowClass};
}

base::EnumTextTable enumTextTable(CsvHeaderNormalizationRule) {
    return {"CsvHeaderNormalizationRule", kCsvVocabularyHeaderRule};
}

base::EnumTextTable enumTextTable(CsvSourceSignRule) {
    return {"CsvSourceSignRule", kCsvVocabularySignRule};
}

base::EnumTextTable enumTextTable(CsvSourceMoneyRule) {
    return {"CsvSourceMoneyRule", kCsvVocabularyMoneyRule};
}

base::EnumTextTable enumTextTable(CsvSourceDateRule) {
    return {"CsvSourceDateRule", kCsvVocabularyDateRule};
}

QString importRowClassCode(ImportRowClass rowClass) {
    return base::enumText(rowClass);
}

std::optional<ImportRowClass> parseImportRowClassCode(QStringView code) {
    return base::parseEnumText<ImportRowClass>(code);
}

QString importFinancialComponentCode(domain::ImportFinancialComponent component) {
    using C = domain::ImportFinancialComponent;
    switch (component) {
        case C::accommodationRevenue:
            return QStringLiteral("accommodation_revenue");
        case C::cleaningRevenue:
            return QStringLiteral("cleaning_revenue");
        case C::otherGuestRevenue:
            return QStringLiteral("other_guest_revenue");
        case C::platformFee:
            return QStringLiteral("platform_fee");
        case C::passThroughTax:
            return QStringLiteral("pass_through_tax");
        case C::refund:
            return QStringLiteral("refund");
        case C::adjustment:
            return QStringLiteral("adjustment");
        case C::cohostAmount:
            return QStringLiteral("cohost_amount");
        case C::netRentalPayout:
            return QStringLiteral("net_rental_payout");
        case C::payoutCashMovement:
            return QStringLiteral("payout_cash_movement");
    }
    throw std::logic_error("ImportFinancialComponent value outside its enumeration");
}

QString csvHeaderNormalizationRuleCode(CsvHeaderNormalizationRule rule) {
    return base::enumText(rule);
}

}  // namespace corvel::workflows
