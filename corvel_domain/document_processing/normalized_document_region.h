#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/core/domain_error.h"

#include <expected>

namespace corvel::domain {

// A rectangle on a page in page-relative units: x from 0 (left) to 1 (right), y from 0 (top)
// to 1 (bottom). May be empty.
class NormalizedDocumentRegion {
public:
    // Format error "Invalid normalized document region." unless all four values are finite,
    // in [0, 1], and the rectangle stays on the page (compared exactly).
    static std::expected<NormalizedDocumentRegion, DomainError> create(double left, double top,
                                                                       double width, double height);
    static NormalizedDocumentRegion wholePage() { return {0, 0, 1, 1}; }

    base::JsonObject toMap() const;
    // Integers are accepted as numbers; a missing or non-number key is "Malformed document
    // message.".
    static std::expected<NormalizedDocumentRegion, DomainError> fromMap(
        const base::JsonObject& map);

    double left() const { return left_; }
    double top() const { return top_; }
    double width() const { return width_; }
    double height() const { return height_; }
    bool hasArea() const { return width_ > 0 && height_ > 0; }

    friend bool operator==(const NormalizedDocumentRegion&,
                           const NormalizedDocumentRegion&) = default;

private:
    NormalizedDocumentRegion(double left, double top, double width, double height)
        : left_(left), top_(top), width_(width), height_(height) {}

    double left_;
    double top_;
    double width_;
    double height_;
};

// A JSON number as a double (integers converted), or nullopt.
std::optional<double> layoutNumber(const base::JsonValue& value);

}  // namespace corvel::domain
