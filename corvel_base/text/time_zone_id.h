#pragma once

#include <QString>

namespace corvel::base {

// True when `id` is a zone name that the time zone database of this machine knows, exactly as
// written: "America/Chicago" and "UTC" are, while "Mars/Olympus" (right shape, no such zone),
// "America/Chicago " and "america/chicago" are not. Callers still apply their own shape rule.
bool isAvailableTimeZoneId(const QString& id);

}  // namespace corvel::base
