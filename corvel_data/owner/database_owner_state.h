#pragma once

namespace corvel::data {

// Only `ready` admits serialised work; `closed` is final; a `failed` owner can still be closed.
enum class DatabaseOwnerState { opening, ready, maintenance, closed, failed };

}  // namespace corvel::data
