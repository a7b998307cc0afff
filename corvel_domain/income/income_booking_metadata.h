#pragma once

#include "corvel_domain/core/domain_error.h"

#include "corvel_base/json/json.h"

#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

// Booking facts kept beside a stay or an income transaction, stored as JSON text. Dates are
// "YYYY-MM-DD" calendar dates; check-in need not lie before check-out, as sources report them.
class IncomeBookingMetadata {
public:
    static constexpr qsizetype maximumPayoutReferenceLength = 160;

    // The format errors "booking_metadata_reference" and "booking_metadata_date".
    static std::expected<IncomeBookingMetadata, DomainError> create(
        std::optional<QString> bookedOn, std::optional<QString> checkIn,
        std::optional<QString> checkOut, std::optional<QString> payoutReference);

    const std::optional<QString>& bookedOn() const { return bookedOn_; }
    const std::optional<QString>& checkIn() const { return checkIn_; }
    const std::optional<QString>& checkOut() const { return checkOut_; }
    const std::optional<QString>& payoutReference() const { return payoutReference_; }

    // "version": 1 first, then only the present values.
    base::JsonObject toJson() const;
    // The format errors "booking_metadata_version", "booking_metadata_reference",
    // "booking_metadata_date", or a type error (argument error named after the key).
    static std::expected<IncomeBookingMetadata, DomainError> fromJson(
        const base::JsonObject& object);

    friend bool operator==(const IncomeBookingMetadata&, const IncomeBookingMetadata&) = default;

private:
    IncomeBookingMetadata(std::optional<QString> bookedOn, std::optional<QString> checkIn,
                          std::optional<QString> checkOut, std::optional<QString> payoutReference);

    std::optional<QString> bookedOn_;
    std::optional<QString> checkIn_;
    std::optional<QString> checkOut_;
    std::optional<QString> payoutReference_;
};

}  // namespace corvel::domain
