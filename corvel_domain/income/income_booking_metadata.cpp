#include "corvel_domain/income/income_booking_metadata.h"

#include "corvel_domain/core/local_date.h"
#include "corvel_domain/expenses/record_text_rules.h"

#include <QRegularExpression>

#include <utility>

namespace corvel::domain {

using base::JsonObject;
using base::JsonValue;

namespace {

bool isNumberOne(const JsonValue* value) {
    if (value == nullptr) {
        return false;
    }
    if (value->isInteger()) {
        return *value->toInteger() == 1;
    }
    return value->isReal() && *value->toReal() == 1.0;
}

bool referenceOk(const QString& reference) {
    if (reference.isEmpty() ||
        reference.size() > IncomeBookingMetadata::maximumPayoutReferenceLength) {
        return false;
    }
    for (QChar c : reference) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

bool dateOk(const QString& text) {
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    // LocalDate refuses dates that would roll over (2023-02-30) rather than moving them.
    return shape.match(text).hasMatch() && LocalDate::parse(text).has_value();
}

}  // namespace

IncomeBookingMetadata::IncomeBookingMetadata(std::optional<QString> bookedOn,
                                             std::optional<QString> checkIn,
                                             std::optional<QString> checkOut,
                                             std::optional<QString> payoutReference)
    : bookedOn_(std::move(bookedOn)),
      checkIn_(std::move(checkIn)),
      checkOut_(std::move(checkOut)),
      payoutReference_(std::move(payoutReference)) {}

std::expected<IncomeBookingMetadata, DomainError> IncomeBookingMetadata::create(
    std::optional<QString> bookedOn, std::optional<QString> checkIn,
    std::optional<QString> checkOut, std::optional<QString> payoutReference) {
    if (payoutReference && !referenceOk(*payoutReference)) {
        return std::unexpected(DomainError::format(QStringLiteral("booking_metadata_reference")));
    }
    for (const auto* date : {&bookedOn, &checkIn, &checkOut}) {
        if (*date && !dateOk(**date)) {
            return std::unexpected(DomainError::format(QStringLiteral("booking_metadata_date")));
        }
    }
    return IncomeBookingMetadata(std::move(bookedOn), std::move(checkIn), std::move(checkOut),
                                 std::move(payoutReference));
}

JsonObject IncomeBookingMetadata::toJson() const {
    JsonObject object{{QStringLiteral("version"), 1}};
    if (bookedOn_) {
        object.insert(QStringLiteral("booked_on"), *bookedOn_);
    }
    if (checkIn_) {
        object.insert(QStringLiteral("check_in"), *checkIn_);
    }
    if (checkOut_) {
        object.insert(QStringLiteral("check_out"), *checkOut_);
    }
    if (payoutReference_) {
        object.insert(QStringLiteral("payout_reference"), *payoutReference_);
    }
    return object;
}

std::expected<IncomeBookingMetadata, DomainError> IncomeBookingMetadata::fromJson(
    const JsonObject& object) {
    if (!isNumberOne(object.find(QStringLiteral("version")))) {
        return std::unexpected(DomainError::format(QStringLiteral("booking_metadata_version")));
    }
    const auto reference = jsonOptionalText(object, QStringLiteral("payout_reference"));
    if (!reference) {
        return std::unexpected(reference.error());
    }
    if (*reference && !referenceOk(**reference)) {
        return std::unexpected(DomainError::format(QStringLiteral("booking_metadata_reference")));
    }
    const auto bookedOn = jsonOptionalText(object, QStringLiteral("booked_on"));
    if (!bookedOn) {
        return std::unexpected(bookedOn.error());
    }
    const auto checkIn = jsonOptionalText(object, QStringLiteral("check_in"));
    if (!checkIn) {
        return std::unexpected(checkIn.error());
    }
    const auto checkOut = jsonOptionalText(object, QStringLiteral("check_out"));
    if (!checkOut) {
        return std::unexpected(checkOut.error());
    }
    return create(*bookedOn, *checkIn, *checkOut, *reference);
}

}  // namespace corvel::domain
