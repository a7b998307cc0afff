#include "corvel_data/replica/replica_fields.h"

#include "corvel_sync_protocol/canonical/protocol_checks.h"

#include <QString>

#include <limits>

namespace corvel::data {

namespace {

std::unexpected<sync::ProtocolFormatError> fieldsRefused() {
    return sync::protocolFailure(QString());
}

}  // namespace

sync::ProtocolResult<domain::Instant> scopeInstant(const sync::CanonicalValue& value) {
    const QString* text = value.toString();
    if (text == nullptr) {
        return fieldsRefused();
    }
    const auto instant = domain::Instant::parse(*text);
    // Only the one rendering: no offset in place of "Z", no missing or padded fraction.
    if (!instant || instant->toCanonicalText() != *text) {
        return fieldsRefused();
    }
    return *instant;
}

sync::ProtocolResult<std::int64_t> scopeCounter(const sync::CanonicalValue& value,
                                                std::int64_t minimum) {
    const QString* text = value.toString();
    if (text == nullptr || text->isEmpty() || text->size() > 19 ||
        (text->size() > 1 && text->front() == u'0')) {
        return fieldsRefused();
    }
    std::int64_t number = 0;
    for (const QChar unit : *text) {
        if (unit < u'0' || unit > u'9') {
            return fieldsRefused();
        }
        const int digit = unit.unicode() - u'0';
        if (number > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return fieldsRefused();
        }
        number = number * 10 + digit;
    }
    if (number < minimum) {
        return fieldsRefused();
    }
    return number;
}

sync::ProtocolCheck valueKeys(const sync::CanonicalMap& map, QStringView names) {
    CORVEL_PROTOCOL_TRY(sync::exactKeys(map, QStringLiteral("codec_version ") + names.toString()));
    const sync::CanonicalValue* version = map.find(QStringLiteral("codec_version"));
    const QString* text = version != nullptr ? version->toString() : nullptr;
    if (text == nullptr || *text != u"1") {
        return fieldsRefused();
    }
    return {};
}

}  // namespace corvel::data
