#include "corvel_data/replica/income_value_texts.h"

#include "corvel_data/replica/replica_record_value.h"
#include "corvel_domain/income/income_booking_metadata.h"
#include "corvel_domain/income/income_fee_schedule.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_sync_protocol/canonical/content_digest.h"
#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QString>
#include <QStringList>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using sync::ProtocolCheck;

std::unexpected<sync::ProtocolFormatError> textsRefused(QString message = QString()) {
    return sync::protocolFailure(std::move(message));
}

// Every key of `required` is present and no key lies outside `required` and `optional`.
ProtocolCheck textsAllowed(const CanonicalMap& map, const QStringList& required,
                           const QStringList& optional) {
    for (const QString& key : required) {
        if (!map.contains(key)) {
            return textsRefused(QStringLiteral("unknown_or_missing_field"));
        }
    }
    for (const auto& member : map.members()) {
        if (!required.contains(member.first) && !optional.contains(member.first)) {
            return textsRefused(QStringLiteral("unknown_or_missing_field"));
        }
    }
    return {};
}

QStringList textsWords(const char* spaced) {
    return QString::fromLatin1(spaced).split(u' ');
}

const CanonicalMap* textsObject(const CanonicalMap& map, const char* key) {
    const CanonicalValue* value = map.find(QLatin1String(key));
    return value != nullptr ? value->toObject() : nullptr;
}

// "0" or an optional minus and digits without a leading zero: the one text an integer of any
// size prints as.
bool textsBigInteger(const CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return false;
    }
    QStringView digits(*text);
    if (digits.startsWith(u'-')) {
        digits = digits.mid(1);
        if (digits == u"0") {
            return false;
        }
    }
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == u'0')) {
        return false;
    }
    for (const QChar unit : digits) {
        if (unit < u'0' || unit > u'9') {
            return false;
        }
    }
    return true;
}

template <class T>
ProtocolCheck textsPassed(const sync::ProtocolResult<T>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

ProtocolCheck textsRounding(const CanonicalMap& rounding) {
    CORVEL_PROTOCOL_TRY(
        sync::exactKeys(rounding, u"source factor rounded trace calculation_version"));
    CORVEL_PROTOCOL_TRY(textsPassed(replicaMoney(rounding.value(QStringLiteral("source")))));
    CORVEL_PROTOCOL_TRY(textsPassed(replicaRatio(rounding.value(QStringLiteral("factor")))));
    CORVEL_PROTOCOL_TRY(textsPassed(replicaMoney(rounding.value(QStringLiteral("rounded")))));
    const CanonicalMap* trace = textsObject(rounding, "trace");
    if (trace == nullptr) {
        return textsRefused();
    }
    CORVEL_PROTOCOL_TRY(
        sync::exactKeys(*trace,
                        u"exact_product_numerator denominator truncated_quotient signed_remainder "
                        u"rounding_increment rounding_direction"));
    for (const char* key : {"exact_product_numerator", "denominator", "truncated_quotient",
                            "signed_remainder", "rounding_increment"}) {
        if (!textsBigInteger(trace->value(QLatin1String(key)))) {
            return textsRefused();
        }
    }
    CORVEL_PROTOCOL_TRY(textsPassed(replicaWord(trace->value(QStringLiteral("rounding_direction")),
                                                textsWords("exact toward_zero away_from_zero"))));
    const CanonicalMap* version = textsObject(rounding, "calculation_version");
    if (version == nullptr) {
        return textsRefused();
    }
    CORVEL_PROTOCOL_TRY(sync::exactKeys(*version, u"calculation_id version result_tag"));
    const auto sent = sync::contentDigest(u"income_rounding_version", *version);
    const auto current =
        sync::contentDigest(u"income_rounding_version", currentIncomeRoundingVersion());
    if (!sent || !current || *sent != *current) {
        return textsRefused();
    }
    return {};
}

ProtocolCheck textsFeeSchedule(const CanonicalMap& estimate) {
    const CanonicalValue* schedule = estimate.find(QStringLiteral("fee_schedule"));
    if (schedule == nullptr) {
        return {};
    }
    // Present means an object: a null schedule is not "no schedule".
    const CanonicalMap* object = schedule->toObject();
    if (object == nullptr) {
        return textsRefused();
    }
    CORVEL_PROTOCOL_TRY(sync::exactKeys(*object,
                                        u"property_id platform_id earlier_rate_percent "
                                        u"later_rate_percent changed_on approximate enabled"));
    const auto read = domain::IncomeFeeSchedule::fromJson(*object);
    if (!read) {
        return textsRefused(read.error().message());
    }
    if (!read->valid()) {
        return textsRefused();
    }
    return {};
}

ProtocolCheck textsNetEstimate(const CanonicalMap& estimate) {
    if (estimate.size() == 1) {
        return {};
    }
    CORVEL_PROTOCOL_TRY(textsAllowed(
        estimate,
        textsWords("version basis property_id property_platform_id rate rate_evidence_reference "
                   "rate_booked_from rate_booked_through booking_date payout estimated_gross "
                   "estimated_fee rounding"),
        {QStringLiteral("fee_schedule")}));
    const CanonicalValue version = estimate.value(QStringLiteral("version"));
    if (version.toString() == nullptr || *version.toString() != u"income-net-fee-estimate-1") {
        return textsRefused();
    }
    CORVEL_PROTOCOL_TRY(textsPassed(replicaId(estimate.value(QStringLiteral("property_id")))));
    CORVEL_PROTOCOL_TRY(
        textsPassed(replicaId(estimate.value(QStringLiteral("property_platform_id")))));
    CORVEL_PROTOCOL_TRY(textsPassed(
        replicaText(estimate.value(QStringLiteral("rate_evidence_reference")), 1, 65536)));
    for (const char* key : {"rate_booked_from", "rate_booked_through", "booking_date"}) {
        CORVEL_PROTOCOL_TRY(textsPassed(replicaDate(estimate.value(QLatin1String(key)))));
    }
    CORVEL_PROTOCOL_TRY(textsPassed(replicaRatio(estimate.value(QStringLiteral("rate")))));
    for (const char* key : {"payout", "estimated_gross", "estimated_fee"}) {
        CORVEL_PROTOCOL_TRY(textsPassed(replicaMoney(estimate.value(QLatin1String(key)))));
    }
    const CanonicalMap* rounding = textsObject(estimate, "rounding");
    if (rounding == nullptr) {
        return textsRefused();
    }
    CORVEL_PROTOCOL_TRY(textsRounding(*rounding));
    return textsFeeSchedule(estimate);
}

ProtocolCheck textsEstimate(const CanonicalMap& estimate) {
    const CanonicalValue basis = estimate.value(QStringLiteral("basis"));
    const QString* name = basis.toString();
    if (name == nullptr) {
        return textsRefused();
    }
    if (*name == u"user_entered_fee") {
        return sync::exactKeys(estimate, u"basis");
    }
    if (*name == u"documented_csv") {
        CORVEL_PROTOCOL_TRY(sync::exactKeys(estimate, u"basis fee_rate_not_inferred"));
        const CanonicalValue flag = estimate.value(QStringLiteral("fee_rate_not_inferred"));
        return sync::requireProtocol(flag.isBool() && *flag.toBool(), QString());
    }
    if (*name == u"estimated_from_net_payout") {
        return textsNetEstimate(estimate);
    }
    return textsRefused();
}

}  // namespace

const CanonicalMap& currentIncomeRoundingVersion() {
    // The engine's "money-types" version; this library does not link the engine, so the
    // constant is kept here and must move with it.
    static const CanonicalMap version{
        {"calculation_id", "money-types"}, {"version", "1.0.0"}, {"result_tag", "money-types-v1"}};
    return version;
}

ProtocolCheck checkIncomeBookingText(const CanonicalValue& value) {
    auto read = replicaJsonText(value);
    if (!read) {
        return std::unexpected(std::move(read).error());
    }
    CORVEL_PROTOCOL_TRY(textsAllowed(read->object, {QStringLiteral("version")},
                                     textsWords("booked_on check_in check_out payout_reference")));
    const auto metadata = domain::IncomeBookingMetadata::fromJson(read->object);
    if (!metadata) {
        return textsRefused(metadata.error().message());
    }
    return {};
}

ProtocolCheck checkIncomePayoutText(const CanonicalValue& value) {
    auto read = replicaJsonText(value);
    if (!read) {
        return std::unexpected(std::move(read).error());
    }
    const CanonicalMap& object = read->object;
    CORVEL_PROTOCOL_TRY(sync::exactKeys(
        object,
        u"version platform_id payout_minor gross_minor fee_minor currency booking_date "
        u"rate_percent original_estimate import_batch_id import_row_fingerprint"));
    const auto breakdown = domain::IncomePayoutBreakdown::fromJson(object);
    if (!breakdown) {
        return textsRefused(breakdown.error().message());
    }
    return textsEstimate(breakdown->provenance);
}

}  // namespace corvel::data
