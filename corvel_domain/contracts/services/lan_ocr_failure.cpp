#include "corvel_domain/contracts/services/lan_ocr_failure.h"

namespace corvel::domain {

base::EnumTextTable enumTextTable(LanOcrFailureKind) {
    static constexpr base::EnumTextEntry texts[]{
        {LanOcrFailureKind::cancelled, "cancelled"},
        {LanOcrFailureKind::serviceUnavailable, "serviceUnavailable"},
        {LanOcrFailureKind::unavailable, "unavailable"},
        {LanOcrFailureKind::timeout, "timeout"},
        {LanOcrFailureKind::busy, "busy"},
        {LanOcrFailureKind::tooLarge, "tooLarge"},
        {LanOcrFailureKind::rejected, "rejected"},
        {LanOcrFailureKind::integrity, "integrity"},
    };
    return {"LanOcrFailureKind", texts};
}

QString LanOcrFailure::toString() const {
    return QStringLiteral("LanOcrFailure(%1)").arg(base::enumText(kind_));
}

}  // namespace corvel::domain
