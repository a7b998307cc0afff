#pragma once

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"

#include "corvel_base/json/json.h"

#include <QString>

#include <expected>
#include <optional>

namespace corvel::domain {

// The platform fee rate of one listing on one platform, optionally changing on a date. It is
// read and written without checks so that a stored schedule always loads; valid says whether
// it can be used, and the repository refuses to save one that is not.
class IncomeFeeSchedule {
public:
    IncomeFeeSchedule(DomainId propertyId, DomainId platformId, QString earlierRatePercent,
                      QString laterRatePercent, std::optional<QString> changedOn,
                      bool approximate, bool enabled);

    const DomainId& propertyId() const { return propertyId_; }
    const DomainId& platformId() const { return platformId_; }
    const QString& earlierRatePercent() const { return earlierRatePercent_; }
    const QString& laterRatePercent() const { return laterRatePercent_; }
    const std::optional<QString>& changedOn() const { return changedOn_; }
    bool approximate() const { return approximate_; }
    bool enabled() const { return enabled_; }

    bool valid() const;
    // The rate in force for a booking made on the given date; nullopt when the schedule is off,
    // invalid, or the date is absent or not a calendar date.
    std::optional<QString> rateFor(const std::optional<QString>& bookingDate) const;

    base::JsonObject toJson() const;
    // A type error (argument error named after the key) or the id parse failure; valid is not
    // checked.
    static std::expected<IncomeFeeSchedule, DomainError> fromJson(const base::JsonObject& object);

    friend bool operator==(const IncomeFeeSchedule&, const IncomeFeeSchedule&) = default;

private:
    DomainId propertyId_;
    DomainId platformId_;
    QString earlierRatePercent_;
    QString laterRatePercent_;
    std::optional<QString> changedOn_;
    bool approximate_;
    bool enabled_;
};

// The source fingerprint of an income line made by the CSV import: the fee line of a row gets
// its own fingerprint so that it never collides with the payout line of the same row.
QString importIncomeSourceFingerprint(bool platformFeeComponent, const QString& rowFingerprint);

}  // namespace corvel::domain
