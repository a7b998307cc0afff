#pragma once

#include <QString>

#include <optional>

namespace corvel::domain {

// Cleans and checks the label of a custom booking platform, code point by code point: white
// space runs collapse, invisible and control characters are refused, and marks, variation
// selectors and joiners must attach to something they can modify.
class PropertyListingPlatformLabelPolicy {
public:
    static constexpr int maximumCodePoints = 80;

    // The cleaned label, or nullopt when it is not acceptable.
    static std::optional<QString> normalize(const QString& label);

    static bool isCombiningMark(char32_t codePoint);
    static bool isVariationSelector(char32_t codePoint);
    // The other tables the policy reads, for checks that must agree with it.
    static bool isWhiteSpace(char32_t codePoint);
    // Refused anywhere in a label: the forbidden table and the noncharacters.
    static bool isForbidden(char32_t codePoint);
    static bool isEmojiBase(char32_t codePoint);
};

}  // namespace corvel::domain
