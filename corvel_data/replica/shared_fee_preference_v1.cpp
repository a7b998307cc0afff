#include "corvel_data/replica/shared_fee_preference_v1.h"

#include "corvel_data/replica/replica_fields.h"
#include "corvel_data/replica/replica_record_value.h"
#include "corvel_domain/income/income_fee_schedule.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <optional>

namespace corvel::data {

namespace {

using sync::CanonicalMap;

std::optional<QString> feePreferenceText(const CanonicalMap& map, const char* key) {
    const sync::CanonicalValue* value = map.find(QLatin1String(key));
    const QString* text = value != nullptr ? value->toString() : nullptr;
    return text != nullptr ? std::optional(*text) : std::nullopt;
}

}  // namespace

SharedFeePreferenceV1::SharedFeePreferenceV1(domain::DomainId portfolioId,
                                             domain::DomainId propertyId,
                                             domain::DomainId platformId, QString bookedFrom,
                                             QString ratePercent, domain::Instant updatedAt)
    : portfolioId_(std::move(portfolioId)),
      propertyId_(std::move(propertyId)),
      platformId_(std::move(platformId)),
      bookedFrom_(std::move(bookedFrom)),
      ratePercent_(std::move(ratePercent)),
      updatedAt_(updatedAt) {}

std::expected<SharedFeePreferenceV1, sync::SyncFailure> SharedFeePreferenceV1::decode(
    const CanonicalMap& map) {
    const auto refused = [] {
        return std::unexpected(sync::SyncFailure{QStringLiteral("invalid_shared_fee_preference")});
    };
    const std::optional<QString> version = feePreferenceText(map, "version");
    if (!sync::exactKeys(map,
                         u"version portfolio_id property_id platform_id booked_from rate_percent "
                         u"updated_at") ||
        version != QStringLiteral("1")) {
        return refused();
    }
    auto propertyId = replicaId(map.value(QStringLiteral("property_id")));
    auto platformId = replicaId(map.value(QStringLiteral("platform_id")));
    auto bookedFrom = replicaDate(map.value(QStringLiteral("booked_from")));
    const std::optional<QString> rate = feePreferenceText(map, "rate_percent");
    if (!propertyId || !platformId || !bookedFrom || !rate) {
        return refused();
    }
    // The rate follows the rules of a schedule that holds it on both sides of its change date.
    const domain::IncomeFeeSchedule schedule(*propertyId, *platformId, *rate, *rate,
                                             bookedFrom->text(), true, true);
    if (!schedule.valid()) {
        return refused();
    }
    auto portfolioId = replicaId(map.value(QStringLiteral("portfolio_id")));
    const auto updatedAt = scopeInstant(map.value(QStringLiteral("updated_at")));
    if (!portfolioId || !updatedAt) {
        return refused();
    }
    return SharedFeePreferenceV1(std::move(*portfolioId), std::move(*propertyId),
                                 std::move(*platformId), bookedFrom->text(), *rate, *updatedAt);
}

CanonicalMap SharedFeePreferenceV1::key() const {
    return CanonicalMap{
        {"portfolio_id", portfolioId_.text()},
        {"property_id", propertyId_.text()},
        {"platform_id", platformId_.text()},
        {"booked_from", bookedFrom_},
    };
}

CanonicalMap SharedFeePreferenceV1::content() const {
    return CanonicalMap{
        {"version", "1"},
        {"portfolio_id", portfolioId_.text()},
        {"property_id", propertyId_.text()},
        {"platform_id", platformId_.text()},
        {"booked_from", bookedFrom_},
        {"rate_percent", ratePercent_},
        {"updated_at", updatedAt_.toCanonicalText()},
    };
}

}  // namespace corvel::data
