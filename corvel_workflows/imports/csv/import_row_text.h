#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvel::workflows {

// A text of a normalised row (or none) held in one pointer. The texts that many rows repeat
// (profile ids and versions, currency codes, listing keys) are few: each is held once for the
// whole process and rows point at it, so copying such a text copies a pointer, with no reference
// count that the workers of an analysis would contend for. Any other text is the row's own copy.
class ImportRowText {
public:
    ImportRowText() = default;
    ImportRowText(std::nullopt_t) {}
    // A shared text when the process still holds room for it, otherwise the row's own.
    ImportRowText(const QString& text) : m_bits(sharedBits(text)) {}
    ImportRowText(const std::optional<QString>& text) : m_bits(text ? sharedBits(*text) : 0) {}
    // Always the row's own copy: for texts that rows rarely repeat.
    static ImportRowText own(const QString& text);

    ImportRowText(const ImportRowText& other)
        : m_bits(other.owned() ? ownBits(*other.holder()) : other.m_bits) {}
    ImportRowText(ImportRowText&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    ImportRowText& operator=(const ImportRowText& other) {
        if (this != &other) {
            ImportRowText copy(other);
            std::swap(m_bits, copy.m_bits);
        }
        return *this;
    }
    ImportRowText& operator=(ImportRowText&& other) noexcept {
        std::swap(m_bits, other.m_bits);
        return *this;
    }
    ~ImportRowText() {
        if (owned()) {
            delete holder();
        }
    }

    bool hasValue() const { return m_bits != 0; }
    // The text; an empty one when there is none.
    const QString& text() const { return m_bits != 0 ? **holder() : emptyText(); }
    const std::optional<QString>& value() const { return m_bits != 0 ? *holder() : noText(); }

    friend bool operator==(const ImportRowText& left, const ImportRowText& right) {
        return left.m_bits == right.m_bits || left.value() == right.value();
    }

private:
    // The low bit marks a text of the row's own; a shared one is never freed.
    static constexpr std::uintptr_t kOwnedBit = 1;

    static std::uintptr_t sharedBits(const QString& text);
    static std::uintptr_t ownBits(const std::optional<QString>& text) {
        return reinterpret_cast<std::uintptr_t>(new std::optional<QString>(text)) | kOwnedBit;
    }
    static const QString& emptyText();
    static const std::optional<QString>& noText();

    bool owned() const { return (m_bits & kOwnedBit) != 0; }
    std::optional<QString>* holder() const {
        return reinterpret_cast<std::optional<QString>*>(m_bits & ~kOwnedBit);
    }

    std::uintptr_t m_bits = 0;
};

}  // namespace corvel::workflows
