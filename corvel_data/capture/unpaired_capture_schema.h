#pragma once

#include "corvel_data/capture/capture_schema_error.h"

#include <QStringList>

#include <expected>

namespace corvel::data {
namespace sqlite {
class Connection;
}

// The eight objects of the pre-enrollment capture journal ("bw_dev_sync_*"), by name.
const QStringList& unpairedCaptureObjectNames();

// Passes when the "bw_dev_sync_*" objects of the database are exactly the eight expected ones,
// each statement equal to its expected text up to runs of whitespace and letter case; fails with
// "unpaired_capture_schema_mismatch" otherwise, also when there is none of them. Only reads.
std::expected<void, CaptureSchemaError> verifyUnpairedCaptureSchema(sqlite::Connection& connection);

}  // namespace corvel::data
