#pragma once

#include "corvel_base/json/json.h"
#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <utility>

namespace corvel::domain {

// A finished year archive as entered in the workspace history.
class YearArchiveReceipt {
public:
    struct Fields {
        QString id{};
        QString portfolioId{};
        // Canonical UTC text of the completion instant.
        QString completedAt{};
        // Lower-case SHA-256 hex of the archive package.
        QString packageHash{};
        int archiveYear = 0;
        std::int64_t recordCount = 0;
        std::int64_t documentCount = 0;
    };

    // Refuses (argument error on the field) an empty id or portfolio id, a completion time that
    // is not canonical UTC text, a hash that is not 64 lower-case hex digits, a year outside
    // 1..9999 and negative counts.
    static std::expected<YearArchiveReceipt, DomainError> create(Fields fields);

    // Reads the stored object: "id", "portfolio_id", "archive_year", "completed_at",
    // "package_hash", "record_count", "document_count" and "destination_label", each required
    // with its type (the label is checked but not kept). Any other shape or value is the
    // format error "year_archive_receipt_invalid".
    static std::expected<YearArchiveReceipt, DomainError> fromJson(const base::JsonValue& json);

    // The stored object in the reader's key order, with the label of where the archive went.
    base::JsonObject toJson(const QString& destinationLabel) const;

    const Fields& fields() const { return fields_; }

private:
    explicit YearArchiveReceipt(Fields fields) : fields_(std::move(fields)) {}
    Fields fields_;
};

}  // namespace corvel::domain
