#include "corvel_sync_protocol/values/income_fee_schedule.h"

#include "corvel_domain/core/types/local_date.h"

#include <algorithm>

namespace corvel::sync {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// ^\d{1,2}(?:\.\d{1,6})?$ with ASCII digits; two integer digits keep it below 100.
bool isRateText(QStringView text) {
    const qsizetype dot = text.indexOf(u'.');
    const QStringView whole = dot < 0 ? text : text.first(dot);
    const QStringView fraction = dot < 0 ? QStringView() : text.sliced(dot + 1);
    auto digits = [](QStringView part, qsizetype most) {
        return !part.isEmpty() && part.size() <= most &&
               std::all_of(part.begin(), part.end(), isAsciiDigit);
    };
    return digits(whole, 2) && (dot < 0 || digits(fraction, 6));
}

const QString* textAt(const base::JsonObject& json, const char* key) {
    const base::JsonValue* value = json.find(QLatin1String(key));
    return value != nullptr ? value->toString() : nullptr;
}

std::optional<bool> boolAt(const base::JsonObject& json, const char* key) {
    const base::JsonValue* value = json.find(QLatin1String(key));
    return value != nullptr ? value->toBool() : std::nullopt;
}

}  // namespace

IncomeFeeSchedule::IncomeFeeSchedule(domain::DomainId propertyId, domain::DomainId platformId,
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

std::optional<IncomeFeeSchedule> IncomeFeeSchedule::fromJson(const base::JsonObject& json) {
    const QString* propertyText = textAt(json, "property_id");
    const QString* platformText = textAt(json, "platform_id");
    const QString* earlier = textAt(json, "earlier_rate_percent");
    const QString* later = textAt(json, "later_rate_percent");
    const base::JsonValue* changedOn = json.find(QStringLiteral("changed_on"));
    const auto approximate = boolAt(json, "approximate");
    const auto enabled = boolAt(json, "enabled");
    if (propertyText == nullptr || platformText == nullptr || earlier == nullptr ||
        later == nullptr || changedOn == nullptr ||
        (!changedOn->isNull() && !changedOn->isString()) || !approximate || !enabled) {
        return std::nullopt;
    }
    auto propertyId = domain::DomainId::tryParse(*propertyText);
    auto platformId = domain::DomainId::tryParse(*platformText);
    if (!propertyId || !platformId) {
        return std::nullopt;
    }
    std::optional<QString> changedOnText;
    if (changedOn->isString()) {
        changedOnText = *changedOn->toString();
    }
    return IncomeFeeSchedule(std::move(*propertyId), std::move(*platformId), *earlier, *later,
                             std::move(changedOnText), *approximate, *enabled);
}

base::JsonObject IncomeFeeSchedule::toJson() const {
    return base::JsonObject{
        {"property_id", propertyId_.text()},
        {"platform_id", platformId_.text()},
        {"earlier_rate_percent", earlierRatePercent_},
        {"later_rate_percent", laterRatePercent_},
        {"changed_on", changedOn_ ? base::JsonValue(*changedOn_) : base::JsonValue()},
        {"approximate", approximate_},
        {"enabled", enabled_},
    };
}

bool IncomeFeeSchedule::valid() const {
    if (!isRateText(earlierRatePercent_) || !isRateText(laterRatePercent_)) {
        return false;
    }
    return !changedOn_ || domain::LocalDate::parse(*changedOn_).has_value();
}

}  // namespace corvel::sync
