#pragma once

namespace corvel::data {

// The file carries a schema version this build cannot open (written by a later build, or
// outside the known versions).
class UnsupportedPortfolioSchema {
public:
    friend bool operator==(const UnsupportedPortfolioSchema&,
                           const UnsupportedPortfolioSchema&) = default;
};

}  // namespace corvel::data
