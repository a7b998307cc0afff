#include "corvel_sync_protocol/values/shared_fee_schedule_v1.h"

#include "corvel_sync_protocol/canonical/protocol_checks.h"

namespace corvel::sync {

namespace {

const QString* textAt(const CanonicalMap& map, const char* key) {
    const base::JsonValue* value = map.find(QLatin1String(key));
    return value != nullptr ? value->toString() : nullptr;
}

std::optional<SharedFeeScheduleV1> decodeContent(const CanonicalMap& map) {
    if (!exactKeys(map, u"version portfolio_id property_id platform_id schedule_json updated_at")) {
        return std::nullopt;
    }
    const QString* version = textAt(map, "version");
    if (version == nullptr || *version != u"1") {
        return std::nullopt;
    }
    // The schedule travels as canonical JSON text: sorted keys, no whitespace.
    const QString* scheduleJson = textAt(map, "schedule_json");
    if (scheduleJson == nullptr) {
        return std::nullopt;
    }
    const auto decoded = decodeCanonical(scheduleJson->toUtf8());
    const base::JsonObject* scheduleMap = decoded ? decoded->toObject() : nullptr;
    if (scheduleMap == nullptr ||
        !exactKeys(*scheduleMap,
                   u"property_id platform_id earlier_rate_percent "
                   u"later_rate_percent changed_on approximate enabled")) {
        return std::nullopt;
    }
    auto schedule = domain::IncomeFeeSchedule::fromJson(*scheduleMap);
    if (!schedule || !schedule->valid()) {
        return std::nullopt;
    }
    const QString* propertyId = textAt(map, "property_id");
    const QString* platformId = textAt(map, "platform_id");
    if (propertyId == nullptr || platformId == nullptr ||
        schedule->propertyId().text() != *propertyId ||
        schedule->platformId().text() != *platformId) {
        return std::nullopt;
    }
    const QString* portfolioText = textAt(map, "portfolio_id");
    auto portfolioId =
        portfolioText != nullptr ? domain::DomainId::tryParse(*portfolioText) : std::nullopt;
    if (!portfolioId) {
        return std::nullopt;
    }
    // Only the canonical text of an instant is accepted: no offset, no missing fraction.
    const QString* updatedText = textAt(map, "updated_at");
    if (updatedText == nullptr) {
        return std::nullopt;
    }
    auto updatedAt = domain::Instant::parse(*updatedText);
    if (!updatedAt || updatedAt->toCanonicalText() != *updatedText) {
        return std::nullopt;
    }
    return SharedFeeScheduleV1(std::move(*portfolioId), std::move(*schedule), *updatedAt);
}

}  // namespace

SharedFeeScheduleV1::SharedFeeScheduleV1(domain::DomainId portfolioId,
                                         domain::IncomeFeeSchedule schedule,
                                         domain::Instant updatedAt)
    : portfolioId_(std::move(portfolioId)), schedule_(std::move(schedule)), updatedAt_(updatedAt) {}

std::expected<SharedFeeScheduleV1, SyncFailure> SharedFeeScheduleV1::decode(
    const CanonicalMap& map) {
    auto value = decodeContent(map);
    if (!value) {
        return std::unexpected(SyncFailure{QStringLiteral("invalid_shared_fee_schedule")});
    }
    return std::move(*value);
}

CanonicalMap SharedFeeScheduleV1::key() const {
    return CanonicalMap{
        {"platform_id", schedule_.platformId().text()},
        {"portfolio_id", portfolioId_.text()},
        {"property_id", schedule_.propertyId().text()},
    };
}

ProtocolResult<CanonicalMap> SharedFeeScheduleV1::content() const {
    auto scheduleBytes = canonicalBytes(schedule_.toJson());
    if (!scheduleBytes) {
        return std::unexpected(std::move(scheduleBytes).error());
    }
    return CanonicalMap{
        {"platform_id", schedule_.platformId().text()},
        {"portfolio_id", portfolioId_.text()},
        {"property_id", schedule_.propertyId().text()},
        {"schedule_json", QString::fromUtf8(*scheduleBytes)},
        {"updated_at", updatedAt_.toCanonicalText()},
        {"version", "1"},
    };
}

}  // namespace corvel::sync
