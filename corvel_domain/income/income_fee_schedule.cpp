#include "corvel_domain/income/income_fee_schedule.h"

#include "corvel_domain/expenses/record_text_rules.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_domain/core/local_date.h"

#include "corvel_base/crypto/sha256.h"

#include <utility>

namespace corvel::domain {

using base::JsonObject;
using base::JsonValue;

IncomeFeeSchedule::IncomeFeeSchedule(DomainId propertyId, DomainId platformId,
                                     QString earlierRatePercent, QString laterRatePercent,
                                     std::optional<QString> changedOn, bool approximate,
                                     bool enabled)
    : propertyId_(std::move(propertyId)),
      platformId_(std::move(platformId)),
      earlierRatePercent_(std::move(earlierRatePercent)),
      laterRatePercent_(std::move(laterRatePercent)),
      changedOn_(std::move(changedOn)),
      approximate_(approximate),
      enabled_(enabled) {}

bool IncomeFeeSchedule::valid() const {
    if (!isIncomeRatePercentText(earlierRatePercent_) ||
        !isIncomeRatePercentText(laterRatePercent_)) {
        return false;
    }
    return !changedOn_ || LocalDate::parse(*changedOn_).has_value();
}

std::optional<QString> IncomeFeeSchedule::rateFor(
    const std::optional<QString>& bookingDate) const {
    if (!enabled_ || !valid() || !bookingDate || !LocalDate::parse(*bookingDate)) {
        return std::nullopt;
    }
    if (!changedOn_) {
        return laterRatePercent_;
    }
    // Both texts are canonical calendar dates here, so code-unit order is calendar order.
    return *bookingDate < *changedOn_ ? earlierRatePercent_ : laterRatePercent_;
}

JsonObject IncomeFeeSchedule::toJson() const {
    return JsonObject{
        {QStringLiteral("property_id"), propertyId_.text()},
        {QStringLiteral("platform_id"), platformId_.text()},
        {QStringLiteral("earlier_rate_percent"), earlierRatePercent_},
        {QStringLiteral("later_rate_percent"), laterRatePercent_},
        {QStringLiteral("changed_on"), changedOn_ ? JsonValue(*changedOn_) : JsonValue()},
        {QStringLiteral("approximate"), approximate_},
        {QStringLiteral("enabled"), enabled_},
    };
}

std::expected<IncomeFeeSchedule, DomainError> IncomeFeeSchedule::fromJson(
    const JsonObject& object) {
    const auto propertyText = jsonText(object, QStringLiteral("property_id"));
    if (!propertyText) {
        return std::unexpected(propertyText.error());
    }
    const auto propertyId = DomainId::parse(*propertyText);
    if (!propertyId) {
        return std::unexpected(propertyId.error());
    }
    const auto platformText = jsonText(object, QStringLiteral("platform_id"));
    if (!platformText) {
        return std::unexpected(platformText.error());
    }
    const auto platformId = DomainId::parse(*platformText);
    if (!platformId) {
        return std::unexpected(platformId.error());
    }
    const auto earlier = jsonText(object, QStringLiteral("earlier_rate_percent"));
    if (!earlier) {
        return std::unexpected(earlier.error());
    }
    const auto later = jsonText(object, QStringLiteral("later_rate_percent"));
    if (!later) {
        return std::unexpected(later.error());
    }
    // The writer always writes the key, so a missing one is a broken form, not "no change".
    const QString changedKey = QStringLiteral("changed_on");
    if (!object.contains(changedKey)) {
        return std::unexpected(jsonTypeError(changedKey));
    }
    const auto changedOn = jsonOptionalText(object, changedKey);
    if (!changedOn) {
        return std::unexpected(changedOn.error());
    }
    const auto approximate = jsonBool(object, QStringLiteral("approximate"));
    if (!approximate) {
        return std::unexpected(approximate.error());
    }
    const auto enabled = jsonBool(object, QStringLiteral("enabled"));
    if (!enabled) {
        return std::unexpected(enabled.error());
    }
    return IncomeFeeSchedule(*propertyId, *platformId, *earlier, *later, *changedOn, *approximate,
                             *enabled);
}

QString importIncomeSourceFingerprint(bool platformFeeComponent, const QString& rowFingerprint) {
    if (!platformFeeComponent) {
        return rowFingerprint;
    }
    return base::Sha256::hexDigest((rowFingerprint + QStringLiteral("|platform_fee")).toUtf8());
}

}  // namespace corvel::domain
