#include "corvel_data/income/income_row_mappers.h"

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/tables/income_transaction_row.h"
#include "corvel_data/tables/stay_nightly_value_row.h"
#include "corvel_data/tables/stay_row.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/instant.h"
#include "corvel_domain/core/local_date.h"
#include "corvel_domain/income/income_payout_breakdown.h"

#include <QLatin1StringView>

#include <limits>
#include <utility>

namespace corvel::data {

using domain::DomainId;
using domain::Instant;
using domain::LocalDate;

namespace {

// A stored value that does not convert. Thrown only inside this file: each mapper catches it at
// its boundary and answers it as its refusal, so a conversion can fail from any depth.
struct IncomeMapperRefusal {
    QString detail;
};

[[noreturn]] void incomeMapperRefuse(const char* column, const QString& why) {
    throw IncomeMapperRefusal{QString::fromLatin1(column) + QStringLiteral(": ") + why};
}

QString incomeMapperReason(const domain::DomainError& error) {
    if (error.name().isEmpty()) {
        return error.message();
    }
    return error.name() + QStringLiteral(": ") + error.message();
}

template <typename T>
T incomeMapperTyped(std::expected<T, InternalPersistenceError> read) {
    if (!read) {
        throw IncomeMapperRefusal{read.error().detail()};
    }
    return std::move(*read);
}

const SqlValue& incomeMapperValue(const ResultRow& row, const char* column) {
    const auto found = row.constFind(QLatin1StringView(column));
    if (found == row.cend()) {
        incomeMapperRefuse(column, QStringLiteral("the result has no such column"));
    }
    return *found;
}

std::optional<QString> incomeMapperOptionalText(const ResultRow& row, const char* column) {
    const SqlValue& value = incomeMapperValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    incomeMapperRefuse(column, QStringLiteral("not text"));
}

QString incomeMapperText(const ResultRow& row, const char* column) {
    std::optional<QString> text = incomeMapperOptionalText(row, column);
    if (!text) {
        incomeMapperRefuse(column, QStringLiteral("NULL where a value is required"));
    }
    return std::move(*text);
}

std::optional<std::int64_t> incomeMapperOptionalInteger(const ResultRow& row, const char* column) {
    const SqlValue& value = incomeMapperValue(row, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    incomeMapperRefuse(column, QStringLiteral("not an integer"));
}

DomainId incomeMapperId(const char* column, const QString& text) {
    auto id = DomainId::parse(text);
    if (!id) {
        incomeMapperRefuse(column, incomeMapperReason(id.error()));
    }
    return *id;
}

std::optional<DomainId> incomeMapperOptionalId(const char* column,
                                               const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return incomeMapperId(column, *text);
}

LocalDate incomeMapperDate(const char* column, const QString& text) {
    auto date = LocalDate::parse(text);
    if (!date) {
        incomeMapperRefuse(column, incomeMapperReason(date.error()));
    }
    return *date;
}

Instant incomeMapperInstant(const char* column, const QString& text) {
    auto instant = readStoredInstant(text);
    if (!instant) {
        incomeMapperRefuse(column, incomeMapperReason(instant.error()));
    }
    return *instant;
}

std::optional<Instant> incomeMapperOptionalInstant(const char* column,
                                                   const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return incomeMapperInstant(column, *text);
}

template <base::TextEnum E>
E incomeMapperEnum(const char* column, const QString& text) {
    const std::optional<E> member = base::parseEnumText<E>(text);
    if (!member) {
        incomeMapperRefuse(column, QStringLiteral("no member is stored as \"%1\"").arg(text));
    }
    return *member;
}

std::optional<int> incomeMapperRank(const char* column, std::optional<std::int64_t> rank) {
    if (!rank) {
        return std::nullopt;
    }
    if (*rank < std::numeric_limits<int>::min() || *rank > std::numeric_limits<int>::max()) {
        incomeMapperRefuse(column, QStringLiteral("out of range"));
    }
    return static_cast<int>(*rank);
}

base::JsonObject incomeMapperJsonObject(const char* column, const QString& text) {
    auto decoded = base::readJson(text.toUtf8());
    if (!decoded) {
        incomeMapperRefuse(column, QStringLiteral("not JSON: ") + decoded.error().message);
    }
    const base::JsonObject* object = decoded->toObject();
    if (object == nullptr) {
        incomeMapperRefuse(column, QStringLiteral("not a JSON object"));
    }
    return *object;
}

std::int64_t incomeMapperRevision(const ResultRow& row) {
    return incomeMapperOptionalInteger(row, "extension_authority_revision").value_or(1);
}

std::optional<domain::IncomeBookingMetadata> incomeMapperBookingMetadata(const ResultRow& row) {
    constexpr char column[] = "extension_booking_metadata_json";
    const std::optional<QString> text = incomeMapperOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto metadata = domain::IncomeBookingMetadata::fromJson(incomeMapperJsonObject(column, *text));
    if (!metadata) {
        incomeMapperRefuse(column, incomeMapperReason(metadata.error()));
    }
    return std::move(*metadata);
}

std::optional<domain::IncomePayoutBreakdown> incomeMapperPayoutBreakdown(const ResultRow& row) {
    constexpr char column[] = "extension_payout_breakdown_json";
    const std::optional<QString> text = incomeMapperOptionalText(row, column);
    if (!text) {
        return std::nullopt;
    }
    auto breakdown = domain::IncomePayoutBreakdown::fromJson(incomeMapperJsonObject(column, *text));
    if (!breakdown) {
        incomeMapperRefuse(column, incomeMapperReason(breakdown.error()));
    }
    return std::move(*breakdown);
}

std::optional<domain::EffectiveDatePeriod> incomeMapperServicePeriod(
    const IncomeTransactionRow& stored) {
    const std::optional<QString> start = stored.serviceStartDate();
    if (!start) {
        return std::nullopt;
    }
    const std::optional<QString> end = stored.serviceEndDate();
    if (!end) {
        incomeMapperRefuse("service_end_date", QStringLiteral("a service start without end"));
    }
    const LocalDate startDate = incomeMapperDate("service_start_date", *start);
    const LocalDate endDate = incomeMapperDate("service_end_date", *end);
    if (!(startDate < endDate)) {
        incomeMapperRefuse("service_end_date", QStringLiteral("not after the service start"));
    }
    return domain::EffectiveDatePeriod(startDate, endDate);
}

template <typename T, typename Body>
IncomeRowRead<T> incomeMapperRun(Body&& body) {
    try {
        return body();
    } catch (IncomeMapperRefusal& refusal) {
        return std::unexpected(InternalPersistenceError(std::move(refusal.detail)));
    }
}

}  // namespace

std::optional<domain::ManualIncomeSourceSubtype> manualSourceSubtype(
    const std::optional<QString>& code) {
    if (!code) {
        return std::nullopt;
    }
    return base::parseEnumText<domain::ManualIncomeSourceSubtype>(*code);
}

IncomeRowRead<std::optional<domain::IncomeBookingMetadata>> bookingMetadataFromQuery(
    const ResultRow& row) {
    return incomeMapperRun<std::optional<domain::IncomeBookingMetadata>>(
        [&] { return incomeMapperBookingMetadata(row); });
}

IncomeRowRead<domain::StayRecord> stayFromQuery(const ResultRow& row) {
    return incomeMapperRun<domain::StayRecord>([&] {
        const StayRow stored = incomeMapperTyped(StayRowsTable::instance().map(row));
        const std::optional<QString> lifecycle =
            incomeMapperOptionalText(row, "extension_lifecycle_state");
        return domain::StayRecord{
            .id = incomeMapperId("id", stored.id()),
            .bookingMetadata = incomeMapperBookingMetadata(row),
            .portfolioId = incomeMapperId("portfolio_id", stored.portfolioId()),
            .propertyId = incomeMapperId("property_id", stored.propertyId()),
            .checkInDate = incomeMapperDate("check_in_date", stored.checkInDate()),
            .checkOutDate = incomeMapperDate("check_out_date", stored.checkOutDate()),
            .accommodationAmountMinor = stored.accommodationAmountMinor(),
            .currencyCode = stored.currencyCode(),
            .sourceKind =
                incomeMapperEnum<domain::RecordSourceKind>("source_kind", stored.sourceKind()),
            .sourceKey = stored.sourceKey(),
            .sourceFingerprint = stored.sourceFingerprint(),
            .importLinkKey = stored.importLinkKey(),
            .reviewState =
                incomeMapperEnum<domain::ReviewState>("review_state", stored.reviewState()),
            .nightlyBreakdownState = incomeMapperEnum<domain::NightlyBreakdownState>(
                "nightly_breakdown_state", stored.nightlyBreakdownState()),
            .activeNightlyVersion = stored.activeNightlyVersion(),
            .createdAt = incomeMapperInstant("created_at", stored.createdAt()),
            .updatedAt = incomeMapperInstant("updated_at", stored.updatedAt()),
            .archivedAt = incomeMapperOptionalInstant("archived_at", stored.archivedAt()),
            .lifecycle = base::parseEnumText<domain::StayLifecycleKind>(
                             lifecycle.value_or(QStringLiteral("review_required")))
                             .value_or(domain::StayLifecycleKind::reviewRequired),
            .manualSourceSubtype =
                manualSourceSubtype(incomeMapperOptionalText(row, "extension_manual_source_kind")),
            .requestId = incomeMapperOptionalId(
                "extension_request_id", incomeMapperOptionalText(row, "extension_request_id")),
            .manualEntryGroupId = incomeMapperOptionalId(
                "extension_manual_entry_group_id",
                incomeMapperOptionalText(row, "extension_manual_entry_group_id")),
            .sourceLabel = incomeMapperOptionalText(row, "extension_source_label"),
            .externalReference = incomeMapperOptionalText(row, "extension_external_reference"),
            .auditCorrelationId = incomeMapperOptionalId(
                "extension_audit_correlation_id",
                incomeMapperOptionalText(row, "extension_audit_correlation_id")),
            .notes = incomeMapperOptionalText(row, "extension_notes"),
            .referenceLabel = incomeMapperOptionalText(row, "extension_reference_label"),
            .authorityRevision = incomeMapperRevision(row),
        };
    });
}

IncomeRowRead<domain::IncomeTransactionRecord> incomeFromQuery(const ResultRow& row) {
    return incomeMapperRun<domain::IncomeTransactionRecord>([&] {
        const IncomeTransactionRow stored =
            incomeMapperTyped(IncomeTransactionRowsTable::instance().map(row));
        const std::optional<QString> entryKind =
            incomeMapperOptionalText(row, "extension_entry_kind");
        return domain::IncomeTransactionRecord{
            .id = incomeMapperId("id", stored.id()),
            .payoutBreakdown = incomeMapperPayoutBreakdown(row),
            .bookingMetadata = incomeMapperBookingMetadata(row),
            .portfolioId = incomeMapperId("portfolio_id", stored.portfolioId()),
            .propertyId = incomeMapperId("property_id", stored.propertyId()),
            .stayId = incomeMapperOptionalId("stay_id", stored.stayId()),
            .transactionDate = incomeMapperDate("transaction_date", stored.transactionDate()),
            .servicePeriod = incomeMapperServicePeriod(stored),
            .amountMinor = stored.amountMinor(),
            .currencyCode = stored.currencyCode(),
            .componentKind = incomeMapperEnum<domain::IncomeComponentKind>("component_kind",
                                                                           stored.componentKind()),
            .entryKind = entryKind ? incomeMapperEnum<domain::IncomeEntryKind>(
                                         "extension_entry_kind", *entryKind)
                                   : domain::IncomeEntryKind::standard,
            .adjustsTransactionId = incomeMapperOptionalId(
                "extension_adjusts_transaction_id",
                incomeMapperOptionalText(row, "extension_adjusts_transaction_id")),
            .duplicatedFromTransactionId = incomeMapperOptionalId(
                "extension_duplicated_from_transaction_id",
                incomeMapperOptionalText(row, "extension_duplicated_from_transaction_id")),
            .sourceKind =
                incomeMapperEnum<domain::RecordSourceKind>("source_kind", stored.sourceKind()),
            .sourceKey = stored.sourceKey(),
            .sourceFingerprint = stored.sourceFingerprint(),
            .importLinkKey = stored.importLinkKey(),
            .reviewState =
                incomeMapperEnum<domain::ReviewState>("review_state", stored.reviewState()),
            .createdAt = incomeMapperInstant("created_at", stored.createdAt()),
            .updatedAt = incomeMapperInstant("updated_at", stored.updatedAt()),
            .archivedAt = incomeMapperOptionalInstant("archived_at", stored.archivedAt()),
            .treatmentId = incomeMapperOptionalText(row, "extension_financial_treatment_id")
                               .value_or(QStringLiteral("unknown_review_required")),
            .manualSourceSubtype =
                manualSourceSubtype(incomeMapperOptionalText(row, "extension_manual_source_kind")),
            .requestId = incomeMapperOptionalId(
                "extension_request_id", incomeMapperOptionalText(row, "extension_request_id")),
            .manualEntryGroupId = incomeMapperOptionalId(
                "extension_manual_entry_group_id",
                incomeMapperOptionalText(row, "extension_manual_entry_group_id")),
            .sourceLabel = incomeMapperOptionalText(row, "extension_source_label"),
            .externalReference = incomeMapperOptionalText(row, "extension_external_reference"),
            .auditCorrelationId = incomeMapperOptionalId(
                "extension_audit_correlation_id",
                incomeMapperOptionalText(row, "extension_audit_correlation_id")),
            .notes = incomeMapperOptionalText(row, "extension_notes"),
            .referenceLabel = incomeMapperOptionalText(row, "extension_reference_label"),
            .revision = incomeMapperRevision(row),
        };
    });
}

IncomeRowRead<domain::StayNightlyValueRecord> nightlyFromQuery(const ResultRow& row) {
    return incomeMapperRun<domain::StayNightlyValueRecord>([&] {
        const StayNightlyValueRow stored =
            incomeMapperTyped(StayNightlyValueRowsTable::instance().map(row));
        return domain::StayNightlyValueRecord{
            .id = incomeMapperId("id", stored.id()),
            .stayId = incomeMapperId("stay_id", stored.stayId()),
            .propertyId = incomeMapperId("property_id", stored.propertyId()),
            .localDate = incomeMapperDate("local_date", stored.localDate()),
            .amountMinor = stored.amountMinor(),
            .currencyCode = stored.currencyCode(),
            .provenanceState = incomeMapperEnum<domain::NightlyProvenanceState>(
                "provenance_state", stored.provenanceState()),
            .provenanceVersion = stored.provenanceVersion(),
            .calculationVersion = stored.calculationVersion(),
            .remainderPolicy = stored.remainderPolicy(),
            .remainderRank = incomeMapperRank("remainder_rank", stored.remainderRank()),
            .sourceKey = stored.sourceKey(),
            .createdAt = incomeMapperInstant("created_at", stored.createdAt()),
        };
    });
}

IncomeRowRead<domain::IncomeAdjustmentNightlyValueRecord> adjustmentNightlyFromQuery(
    const ResultRow& row) {
    return incomeMapperRun<domain::IncomeAdjustmentNightlyValueRecord>([&] {
        const std::optional<std::int64_t> amount = incomeMapperOptionalInteger(row, "amount_minor");
        if (!amount) {
            incomeMapperRefuse("amount_minor", QStringLiteral("NULL where a value is required"));
        }
        return domain::IncomeAdjustmentNightlyValueRecord{
            .id = incomeMapperId("id", incomeMapperText(row, "id")),
            .adjustmentTransactionId = incomeMapperId(
                "adjustment_transaction_id", incomeMapperText(row, "adjustment_transaction_id")),
            .originalStayId =
                incomeMapperId("original_stay_id", incomeMapperText(row, "original_stay_id")),
            .propertyId = incomeMapperId("property_id", incomeMapperText(row, "property_id")),
            .localDate = incomeMapperDate("local_date", incomeMapperText(row, "local_date")),
            .amountMinor = *amount,
            .currencyCode = incomeMapperText(row, "currency_code"),
            .provenanceState = incomeMapperEnum<domain::NightlyProvenanceState>(
                "provenance_state", incomeMapperText(row, "provenance_state")),
            .provenanceVersion = incomeMapperText(row, "provenance_version"),
            .calculationVersion = incomeMapperOptionalText(row, "calculation_version"),
            .remainderPolicy = incomeMapperOptionalText(row, "remainder_policy"),
            .remainderRank = incomeMapperRank("remainder_rank",
                                              incomeMapperOptionalInteger(row, "remainder_rank")),
            .sourceKey = incomeMapperOptionalText(row, "source_key"),
            .createdAt = incomeMapperInstant("created_at", incomeMapperText(row, "created_at")),
        };
    });
}

}  // namespace corvel::data
