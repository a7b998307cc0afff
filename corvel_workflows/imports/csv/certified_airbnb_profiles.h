#pragma once

#include "corvel_workflows/imports/csv/csv_import_profile.h"

namespace corvel::workflows {

// The built-in Airbnb export layouts. The reservations export has one builder: 1.0.0 reads the
// earnings column as guest revenue and knows no booking or transaction date; 1.1.0
// (`netPayout`) reads it as the net payout and classifies cancellations and confirmed stays.
CsvImportProfile airbnbReservationsProfile(bool netPayout);
CsvImportProfile airbnbEarningsProfile();

}  // namespace corvel::workflows
