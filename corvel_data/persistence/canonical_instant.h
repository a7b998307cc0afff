#pragma once

#include "corvel_domain/core/instant.h"

#include <QString>
#include <QStringView>

#include <expected>

namespace corvel::data {

// The one text form of every stored instant: UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ", with three more
// fraction digits only when the microseconds are not zero. Equal instants give equal texts, so
// optimistic checks may compare stored text for equality. Texts of mixed precision do not sort
// in time order: order instants by their parsed values (readStoredInstant), never as text.
QString canonicalInstant(const domain::Instant& instant);

// Reads a stored instant text back (any ISO-8601 form with a zone), converted to UTC.
std::expected<domain::Instant, domain::DomainError> readStoredInstant(QStringView text);

}  // namespace corvel::data
