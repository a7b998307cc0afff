#include "corvel_domain/properties/property_listing_platform_label_policy.h"

#include <unicode/uchar.h>

#include <QList>

#include <utility>

namespace corvel::domain {

namespace {

using Range = std::pair<char32_t, char32_t>;

constexpr Range whiteSpace[] = {
    {0x0009, 0x0009}, {0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

// Line breaks are forbidden here rather than treated as white space; U+200D stays allowed.
constexpr Range forbidden[] = {
    {0x0000, 0x0008},   {0x000A, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},
    {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180E, 0x180E},   {0x200B, 0x200C},   {0x200E, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0x2800, 0x2800},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFC},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE00FF}, {0xE01F0, 0xE0FFF},
};

constexpr Range variationSelectors[] = {
    {0x180B, 0x180D},
    {0x180F, 0x180F},
    {0xFE00, 0xFE0F},
    {0xE0100, 0xE01EF},
};

constexpr Range emojiBases[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328},
    {0x2388, 0x2388}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x24C2, 0x24C2},
    {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x27BF},
    {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1FAFF},
};

constexpr char32_t space = 0x20;
constexpr char32_t zeroWidthJoiner = 0x200D;

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t codePoint) {
    for (const auto& [first, last] : ranges) {
        if (codePoint >= first && codePoint <= last) {
            return true;
        }
    }
    return false;
}

bool isNoncharacter(char32_t codePoint) {
    const char32_t low = codePoint & 0xFFFF;
    return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || low == 0xFFFE || low == 0xFFFF;
}

// The label's code points, or nullopt when it holds an unpaired surrogate.
std::optional<QList<char32_t>> codePoints(const QString& label) {
    QList<char32_t> out;
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar unit = label[i];
        if (unit.isHighSurrogate()) {
            if (i + 1 >= label.size() || !label[i + 1].isLowSurrogate()) {
                return std::nullopt;
            }
            out.append(QChar::surrogateToUcs4(unit, label[i + 1]));
            ++i;
        } else if (unit.isLowSurrogate()) {
            return std::nullopt;
        } else {
            out.append(unit.unicode());
        }
    }
    return out;
}

bool attachmentsAreSound(const QList<char32_t>& output) {
    bool wordHasBase = false;
    bool lastBaseIsEmoji = false;
    bool anyBase = false;
    bool previousWasSelector = false;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const char32_t c = output[i];
        if (c == space) {
            wordHasBase = false;
            lastBaseIsEmoji = false;
            previousWasSelector = false;
        } else if (PropertyListingPlatformLabelPolicy::isVariationSelector(c)) {
            if (i == 0 || previousWasSelector) {
                return false;
            }
            const char32_t previous = output[i - 1];
            if (previous == space || previous == zeroWidthJoiner ||
                PropertyListingPlatformLabelPolicy::isCombiningMark(previous)) {
                return false;
            }
            previousWasSelector = true;
        } else if (PropertyListingPlatformLabelPolicy::isCombiningMark(c)) {
            if (!wordHasBase) {
                return false;
            }
            previousWasSelector = false;
        } else if (c == zeroWidthJoiner) {
            if (!wordHasBase || !lastBaseIsEmoji || i + 1 >= output.size() ||
                !PropertyListingPlatformLabelPolicy::isEmojiBase(output[i + 1])) {
                return false;
            }
            previousWasSelector = false;
        } else {
            wordHasBase = true;
            anyBase = true;
            lastBaseIsEmoji = PropertyListingPlatformLabelPolicy::isEmojiBase(c);
            previousWasSelector = false;
        }
    }
    return anyBase;
}

}  // namespace

bool PropertyListingPlatformLabelPolicy::isCombiningMark(char32_t codePoint) {
    const int8_t category = u_charType(static_cast<UChar32>(codePoint));
    return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
           category == U_ENCLOSING_MARK;
}

bool PropertyListingPlatformLabelPolicy::isVariationSelector(char32_t codePoint) {
    return inRanges(variationSelectors, codePoint);
}

bool PropertyListingPlatformLabelPolicy::isWhiteSpace(char32_t codePoint) {
    return inRanges(whiteSpace, codePoint);
}

bool PropertyListingPlatformLabelPolicy::isForbidden(char32_t codePoint) {
    return inRanges(forbidden, codePoint) || isNoncharacter(codePoint);
}

bool PropertyListingPlatformLabelPolicy::isEmojiBase(char32_t codePoint) {
    return inRanges(emojiBases, codePoint);
}

std::optional<QString> PropertyListingPlatformLabelPolicy::normalize(const QString& label) {
    const std::optional<QList<char32_t>> input = codePoints(label);
    if (!input) {
        return std::nullopt;
    }
    QList<char32_t> output;
    bool pendingSpace = false;
    for (const char32_t c : *input) {
        if (isWhiteSpace(c)) {
            pendingSpace = !output.isEmpty();
            continue;
        }
        if (isForbidden(c)) {
            return std::nullopt;
        }
        if (pendingSpace) {
            output.append(space);
            pendingSpace = false;
        }
        output.append(c);
    }
    if (output.isEmpty() || output.size() > maximumCodePoints || !attachmentsAreSound(output)) {
        return std::nullopt;
    }
    return QString::fromUcs4(output.constData(), output.size());
}

}  // namespace corvel::domain
