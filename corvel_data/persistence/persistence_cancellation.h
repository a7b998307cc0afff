#pragma once

namespace corvel::data {

// The caller of a persistence operation cancelled it before it finished.
class PersistenceCancellation {
public:
    friend bool operator==(const PersistenceCancellation&,
                           const PersistenceCancellation&) = default;
};

}  // namespace corvel::data
