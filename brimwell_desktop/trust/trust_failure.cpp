#include "brimwell_desktop/trust/trust_failure.h"

namespace brimwell::desktop::trust {

TrustFailure::TrustFailure(QString code)
    : code_(std::move(code)), text_(QStringLiteral("TrustFailure(%1)").arg(code_).toUtf8()) {}

QString TrustFailure::toString() const {
    return QString::fromUtf8(text_);
}

}  // namespace brimwell::desktop::trust
