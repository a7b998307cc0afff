#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QString>

namespace corvel::domain::testing {

// Distinct ids in ascending order of n.
inline DomainId idOf(int n) {
    return DomainId::parse(QStringLiteral("018f1f6e-3b2a-7c4d-8e5f-%1").arg(n, 12, 10, QChar(u'0')))
        .value();
}

inline LocalDate dateOf(const char* text) {
    return LocalDate::parse(QString::fromLatin1(text)).value();
}

inline Instant instantOf(const char* text) {
    return Instant::parse(QString::fromLatin1(text)).value();
}

inline QString hexOf(char c) {
    return QString(64, QChar(QLatin1Char(c)));
}

}  // namespace corvel::domain::testing
