#include "corvel_domain/contracts/services/lan_ocr_failure.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

QString LanOcrFailure::toString() const {
    using K = LanOcrFailureKind;
    static constexpr EnumTexts<K, 8> names{{{K::cancelled, "cancelled"},
                                            {K::serviceUnavailable, "serviceUnavailable"},
                                            {K::unavailable, "unavailable"},
                                            {K::timeout, "timeout"},
                                            {K::busy, "busy"},
                                            {K::tooLarge, "tooLarge"},
                                            {K::rejected, "rejected"},
                                            {K::integrity, "integrity"}}};
    return QStringLiteral("LanOcrFailure(%1)").arg(enumText(names, kind_));
}

}  // namespace corvel::domain
