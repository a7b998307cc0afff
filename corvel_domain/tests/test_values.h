#pragma once

#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"

#include <QLatin1Char>
#include <QString>

namespace corvel::domain::test_values {

// The n-th of a family of valid version-7 ids.
inline DomainId id(int n) {
    return *DomainId::parse(
        QStringLiteral("01890000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline const Instant kAt = Instant::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);

inline LocalDate date(const char* text) {
    return LocalDate::parse(QString::fromLatin1(text)).value();
}

}  // namespace corvel::domain::test_values
