#include "corvel_domain/contracts/feedback/feedback_transport_failure.h"

namespace corvel::domain {

base::EnumTextTable enumTextTable(FeedbackTransportFailureKind) {
    static constexpr base::EnumTextEntry texts[]{
        {FeedbackTransportFailureKind::unauthorized, "unauthorized"},
        {FeedbackTransportFailureKind::quota, "quota"},
        {FeedbackTransportFailureKind::rateLimited, "rateLimited"},
        {FeedbackTransportFailureKind::unavailable, "unavailable"},
        {FeedbackTransportFailureKind::rejected, "rejected"},
        {FeedbackTransportFailureKind::cancelled, "cancelled"},
        {FeedbackTransportFailureKind::timeout, "timeout"},
        {FeedbackTransportFailureKind::tls, "tls"},
    };
    return {"FeedbackTransportFailureKind", texts};
}

QString FeedbackTransportFailure::toString() const {
    return QStringLiteral("FeedbackTransportFailure(%1)").arg(base::enumText(kind_));
}

}  // namespace corvel::domain
