#pragma once

namespace corvel::workflows {

// A history domain's refusal of a value, a change list or a combination of values as an
// aggregate. The resolver turns it into an outcome or an integrity code where it can; anywhere
// else it reaches the caller as it is.
struct InvalidAggregate {
    friend bool operator==(const InvalidAggregate&, const InvalidAggregate&) = default;
};

}  // namespace corvel::workflows
