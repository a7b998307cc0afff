#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace corvel::domain {

class DomainIdGenerator;

// The identifier of every record: a version-7 UUID in its canonical lower-case text. Only
// parse, tryParse and DomainIdGenerator make one, so every held text is canonical.
class DomainId {
public:
    // The id when the text is exactly canonical (no trimming, no case folding), else nullopt.
    static std::optional<DomainId> tryParse(QStringView text);
    // As tryParse, with the format error "Invalid canonical UUIDv7 domain ID.".
    static std::expected<DomainId, DomainError> parse(QStringView text);

    const QString& text() const { return text_; }

    // Code-unit order of the texts, which is the numeric order of the 128-bit values.
    int compareTo(const DomainId& other) const;

    friend bool operator==(const DomainId& a, const DomainId& b) { return a.text_ == b.text_; }
    friend std::strong_ordering operator<=>(const DomainId& a, const DomainId& b) {
        return a.compareTo(b) <=> 0;
    }

private:
    friend class DomainIdGenerator;
    explicit DomainId(QString text) : text_(std::move(text)) {}

    QString text_;
};

inline size_t qHash(const DomainId& id, size_t seed = 0) noexcept {
    return qHash(id.text(), seed);
}

}  // namespace corvel::domain

template <>
struct std::hash<corvel::domain::DomainId> {
    std::size_t operator()(const corvel::domain::DomainId& id) const noexcept {
        return qHash(id.text());
    }
};
