#include "corvel_domain/configuration_history_models/year_archive_receipt.h"

#include "corvel_domain/configuration_history_models/configuration_text_rules.h"
#include "corvel_domain/document_processing/record_checks.h"
#include "corvel_domain/core/instant.h"

#include <limits>

namespace corvel::domain {
namespace {

const QString kId = QStringLiteral("id");
const QString kPortfolioId = QStringLiteral("portfolio_id");
const QString kArchiveYear = QStringLiteral("archive_year");
const QString kCompletedAt = QStringLiteral("completed_at");
const QString kPackageHash = QStringLiteral("package_hash");
const QString kRecordCount = QStringLiteral("record_count");
const QString kDocumentCount = QStringLiteral("document_count");
const QString kDestinationLabel = QStringLiteral("destination_label");

bool isCanonicalInstantText(const QString& text) {
    const auto instant = Instant::parse(text);
    return instant.has_value() && instant->toCanonicalText() == text;
}

DomainError invalid() {
    return DomainError::format(QStringLiteral("year_archive_receipt_invalid"));
}

}  // namespace

std::expected<YearArchiveReceipt, DomainError> YearArchiveReceipt::create(Fields fields) {
    return record_checks::Checks()
        .require("id", !fields.id.isEmpty(), QStringLiteral("Must not be empty."))
        .require("portfolioId", !fields.portfolioId.isEmpty(), QStringLiteral("Must not be empty."))
        .require("completedAt", isCanonicalInstantText(fields.completedAt),
                 QStringLiteral("Must be canonical UTC text."))
        .require("packageHash", configuration_rules::isSha256Hex(fields.packageHash),
                 QStringLiteral("Must be 64 lower-case hexadecimal digits."))
        .require("archiveYear", fields.archiveYear >= 1 && fields.archiveYear <= 9999,
                 QStringLiteral("Must be between 1 and 9999."))
        .atLeast("recordCount", fields.recordCount, 0)
        .atLeast("documentCount", fields.documentCount, 0)
        .finish(YearArchiveReceipt(std::move(fields)));
}

std::expected<YearArchiveReceipt, DomainError> YearArchiveReceipt::fromJson(
    const base::JsonValue& json) {
    const base::JsonObject* object = json.toObject();
    if (object == nullptr) {
        return std::unexpected(invalid());
    }
    const auto text = [object](const QString& key) -> const QString* {
        const base::JsonValue* value = object->find(key);
        return value == nullptr ? nullptr : value->toString();
    };
    const auto integer = [object](const QString& key) -> std::optional<std::int64_t> {
        const base::JsonValue* value = object->find(key);
        return value == nullptr ? std::nullopt : value->toInteger();
    };
    const QString* id = text(kId);
    const QString* portfolioId = text(kPortfolioId);
    const QString* completedAt = text(kCompletedAt);
    const QString* packageHash = text(kPackageHash);
    const QString* destinationLabel = text(kDestinationLabel);
    const auto archiveYear = integer(kArchiveYear);
    const auto recordCount = integer(kRecordCount);
    const auto documentCount = integer(kDocumentCount);
    if (id == nullptr || portfolioId == nullptr || completedAt == nullptr ||
        packageHash == nullptr || destinationLabel == nullptr || !archiveYear || !recordCount ||
        !documentCount || *archiveYear < std::numeric_limits<int>::min() ||
        *archiveYear > std::numeric_limits<int>::max()) {
        return std::unexpected(invalid());
    }
    auto receipt = create(Fields{.id = *id,
                                 .portfolioId = *portfolioId,
                                 .completedAt = *completedAt,
                                 .packageHash = *packageHash,
                                 .archiveYear = static_cast<int>(*archiveYear),
                                 .recordCount = *recordCount,
                                 .documentCount = *documentCount});
    if (!receipt) {
        return std::unexpected(invalid());
    }
    return receipt;
}

base::JsonObject YearArchiveReceipt::toJson(const QString& destinationLabel) const {
    return base::JsonObject{
        {kId, fields_.id},
        {kPortfolioId, fields_.portfolioId},
        {kArchiveYear, fields_.archiveYear},
        {kCompletedAt, fields_.completedAt},
        {kPackageHash, fields_.packageHash},
        {kRecordCount, fields_.recordCount},
        {kDocumentCount, fields_.documentCount},
        {kDestinationLabel, destinationLabel},
    };
}

}  // namespace corvel::domain
