#include "corvel_data/replica/shared_income_default_v1.h"

#include "corvel_data/replica/replica_record_value.h"
#include "corvel_data/sync_store/store_failure.h"

namespace corvel::data {

namespace {

using sync::CanonicalMap;

const QString incomeDefaultUnit = QStringLiteral("configuration");
const QString feeSchedulesEntity = QStringLiteral("income_fee_schedules");
const QString feePreferencesEntity = QStringLiteral("income_fee_preferences");

}  // namespace

SharedIncomeDefaultV1::SharedIncomeDefaultV1(sync::SharedFeeScheduleV1 schedule)
    : value_(std::move(schedule)) {}

SharedIncomeDefaultV1::SharedIncomeDefaultV1(SharedFeePreferenceV1 preference)
    : value_(std::move(preference)) {}

std::expected<SharedIncomeDefaultV1, sync::SyncFailure> SharedIncomeDefaultV1::decodeChange(
    const sync::CanonicalValue& change) {
    const auto refused = [] {
        return std::unexpected(sync::SyncFailure{QStringLiteral("invalid_income_default_change")});
    };
    const auto read = readReplicaSetChange(change, incomeDefaultUnit);
    if (!read) {
        return refused();
    }
    std::optional<SharedIncomeDefaultV1> value;
    if (read->entity == feeSchedulesEntity) {
        auto schedule = sync::SharedFeeScheduleV1::decode(read->value);
        if (schedule) {
            value.emplace(std::move(*schedule));
        }
    } else if (read->entity == feePreferencesEntity) {
        auto preference = SharedFeePreferenceV1::decode(read->value);
        if (preference) {
            value.emplace(std::move(*preference));
        }
    }
    if (!value || !sameReplicaKey(QStringLiteral("income_default_key"), value->key(), read->key)) {
        return refused();
    }
    return std::move(*value);
}

QString SharedIncomeDefaultV1::entity() const {
    return schedule() != nullptr ? feeSchedulesEntity : feePreferencesEntity;
}

CanonicalMap SharedIncomeDefaultV1::key() const {
    return std::visit([](const auto& value) { return value.key(); }, value_);
}

CanonicalMap SharedIncomeDefaultV1::content() const {
    if (const sync::SharedFeeScheduleV1* held = schedule()) {
        // Only a schedule holding a text without a canonical form has no content, and none
        // decodes: such a value is never built.
        return protocolValue(held->content());
    }
    return preference()->content();
}

CanonicalMap SharedIncomeDefaultV1::change() const {
    return CanonicalMap{
        {"entity", entity()}, {"key", key()},       {"unit", incomeDefaultUnit},
        {"action", "set"},    {"value", content()}, {"blobs", sync::CanonicalList{}},
    };
}

const domain::DomainId& SharedIncomeDefaultV1::portfolioId() const {
    return std::visit(
        [](const auto& value) -> const domain::DomainId& { return value.portfolioId(); }, value_);
}

}  // namespace corvel::data
