#include "corvel_domain/contracts/feedback/feedback_transport_failure.h"

#include "corvel_domain/core/enum_names.h"

namespace corvel::domain {

QString FeedbackTransportFailure::toString() const {
    using K = FeedbackTransportFailureKind;
    static constexpr EnumTexts<K, 8> names{{{K::unauthorized, "unauthorized"},
                                            {K::quota, "quota"},
                                            {K::rateLimited, "rateLimited"},
                                            {K::unavailable, "unavailable"},
                                            {K::rejected, "rejected"},
                                            {K::cancelled, "cancelled"},
                                            {K::timeout, "timeout"},
                                            {K::tls, "tls"}}};
    return QStringLiteral("FeedbackTransportFailure(%1)").arg(enumText(names, kind_));
}

}  // namespace corvel::domain
