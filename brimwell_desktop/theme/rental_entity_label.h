#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace brimwell::desktop {

// The user's word for a rental entity key ("property_id" is a "Rental listing"), or none for a
// key it does not know, letter case included; the caller then shows its own text.
std::optional<QString> rentalEntityLabel(QStringView key);

}  // namespace brimwell::desktop
