#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_group_detail_read.h"
#include "corvel_data/income/income_group_edit_preview.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/sql_income_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_domain/audit/audit_kinds.h"

namespace corvel::data {

using domain::DomainId;
using domain::IncomeComponentKind;
using domain::IncomeGroupCommitRecord;
using domain::IncomeGroupDetailRecord;
using domain::IncomeGroupEditPreview;
using domain::IncomeTransactionRecord;
using income_repository::need;

namespace {

template <typename T>
std::optional<T> editCommitStayOrIncome(
    const std::optional<domain::StayRecord>& stay, const IncomeTransactionRecord* first,
    const std::optional<T> domain::StayRecord::*stayField,
    const std::optional<T> IncomeTransactionRecord::*incomeField) {
    if (stay && ((*stay).*stayField).has_value()) {
        return (*stay).*stayField;
    }
    if (first != nullptr) {
        return (*first).*incomeField;
    }
    return std::nullopt;
}

// An added component, with the group's currency, review state, stay and source metadata.
domain::IncomeInput editCommitComponentInput(const IncomeGroupEditPreview& preview,
                                             const domain::IncomeAdditionalComponentEdit& added) {
    const IncomeGroupDetailRecord& detail = preview.current();
    const auto& stay = detail.stay();
    const IncomeTransactionRecord* first =
        detail.transactions().isEmpty() ? nullptr : &detail.transactions().front();
    auto stored = [&](auto stayField, auto incomeField) {
        return editCommitStayOrIncome(stay, first, stayField, incomeField);
    };
    const auto& metadata = preview.metadataEdit();
    std::optional<QString> label =
        stored(&domain::StayRecord::sourceLabel, &IncomeTransactionRecord::sourceLabel);
    std::optional<QString> reference =
        stored(&domain::StayRecord::externalReference, &IncomeTransactionRecord::externalReference);
    std::optional<QString> notes =
        stored(&domain::StayRecord::notes, &IncomeTransactionRecord::notes);
    if (metadata) {
        label = metadata->sourceLabel;
        reference = metadata->externalReference;
        notes = metadata->notes;
    }
    const auto storedSubtype = stored(&domain::StayRecord::manualSourceSubtype,
                                      &IncomeTransactionRecord::manualSourceSubtype);
    return domain::IncomeInput{
        .transactionDate = added.transactionDate,
        .payoutBreakdown = std::nullopt,
        .bookingMetadata = std::nullopt,
        .rememberFeeRate = false,
        .servicePeriod = std::nullopt,
        .amountMinor = added.amountMinor,
        .currencyCode = first ? first->currencyCode : stay->currencyCode,
        .componentKind = added.componentKind,
        .sourceKind = domain::RecordSourceKind::manual,
        .sourceKey = std::nullopt,
        .sourceFingerprint = std::nullopt,
        .importLinkKey = std::nullopt,
        .reviewState = first ? first->reviewState : stay->reviewState,
        .belongsToStay = stay.has_value(),
        .entryKind = domain::IncomeEntryKind::standard,
        .adjustsTransactionId = std::nullopt,
        .duplicatedFromTransactionId = std::nullopt,
        .notes = notes,
        .referenceLabel = reference,
        .treatmentId = added.treatment,
        .manualSourceSubtype =
            metadata && metadata->sourceKind ? metadata->sourceKind : storedSubtype,
        .requestId = std::nullopt,
        .manualEntryGroupId = detail.groupId(),
        .sourceLabel = label,
        .externalReference = reference,
    };
}

std::optional<QString> editCommitEnumText(
    const std::optional<domain::ManualIncomeSourceSubtype>& subtype) {
    if (!subtype) {
        return std::nullopt;
    }
    return base::enumText(*subtype);
}

// The writes of a checked edit: incomes, added components, group metadata, the stay and the
// overlap holds it releases, each member at revision `revision`.
void applyIncomeEdit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                     const IncomeGroupEditPreview& preview, const QString& now,
                     const DomainId& correlationId, const domain::Instant& occurredAt) {
    const IncomeGroupDetailRecord& detail = preview.current();
    const QString portfolio = detail.portfolioId().text();
    const std::int64_t revision = detail.revision() + 1;
    const bool review = preview.stayReviewOnly();
    if (!review) {
        for (const auto& entry : preview.transactionEdits()) {
            need(connection.run(
                "UPDATE income_transactions SET property_id = ?, transaction_date = ?, "
                "amount_minor = ?, updated_at = ? WHERE portfolio_id = ? AND id = ?",
                entry.propertyId.text(), entry.transactionDate.text(), entry.amount, now, portfolio,
                entry.transactionId.text()));
            need(connection.run(
                "UPDATE income_record_extensions SET financial_treatment_id = ?, "
                "authority_revision = ?, updated_at = ? WHERE portfolio_id = ? AND "
                "income_transaction_id = ?",
                entry.treatment, revision, now, portfolio, entry.transactionId.text()));
            if (entry.replacePayoutBreakdown) {
                std::optional<sqlite::Utf8Text> json;
                if (entry.payoutBreakdown) {
                    json = sqlite::Utf8Text{
                        base::writeCompactJson(base::JsonValue(entry.payoutBreakdown->toJson()))};
                }
                need(connection.run(
                    "UPDATE income_record_extensions SET payout_breakdown_json = ? WHERE "
                    "portfolio_id = ? AND income_transaction_id = ?",
                    json, portfolio, entry.transactionId.text()));
            }
        }
    }
    const auto& stay = detail.stay();
    const auto& stayEdit = preview.stayEdit();
    for (const auto& added : preview.additionalComponents()) {
        const DomainId& propertyId = preview.transactionEdits().isEmpty()
                                         ? stayEdit->propertyId
                                         : preview.transactionEdits().front().propertyId;
        const DomainId id = income_repository::insertIncome(
            connection, ids, correlationId, editCommitComponentInput(preview, added), now,
            detail.portfolioId(), propertyId,
            stay ? std::optional<DomainId>(stay->id) : std::nullopt);
        need(
            connection.run("UPDATE income_record_extensions SET authority_revision = ? WHERE "
                           "income_transaction_id = ?",
                           revision, id.text()));
    }
    if (const auto& metadata = preview.metadataEdit(); metadata && !review) {
        for (const char* table : {"income_record_extensions", "stay_record_extensions"}) {
            need(connection.run(
                QByteArray("UPDATE ") + table +
                    " SET manual_source_kind = ?, source_label = ?, external_reference = ?, "
                    "reference_label = ?, notes = ? WHERE portfolio_id = ? AND "
                    "manual_entry_group_id = ?",
                editCommitEnumText(metadata->sourceKind), metadata->sourceLabel,
                metadata->externalReference, metadata->externalReference, metadata->notes,
                portfolio, detail.groupId().text()));
        }
    }
    if (stay && stayEdit) {
        std::int64_t accommodation = stay->accommodationAmountMinor;
        if (!review) {
            std::optional<std::int64_t> fromEntry;
            for (const auto& entry : preview.transactionEdits()) {
                for (const IncomeTransactionRecord& record : detail.transactions()) {
                    if (!fromEntry && record.id == entry.transactionId &&
                        record.componentKind == IncomeComponentKind::accommodation) {
                        fromEntry = entry.amount;
                    }
                }
            }
            for (const auto& added : preview.additionalComponents()) {
                if (!fromEntry && added.componentKind == IncomeComponentKind::accommodation) {
                    fromEntry = added.amountMinor;
                }
            }
            accommodation = fromEntry.value_or(accommodation);
        }
        const QByteArray nightly =
            preview.impact().nightlyResolutionRequired()
                ? QByteArray(
                      ", nightly_breakdown_state = 'incomplete', active_nightly_version "
                      "= NULL")
                : QByteArray();
        need(connection.run(
            "UPDATE stays SET property_id = ?, check_in_date = ?, check_out_date = ?, "
            "accommodation_amount_minor = ?, updated_at = ?" +
                nightly + " WHERE portfolio_id = ? AND id = ?",
            stayEdit->propertyId.text(), stayEdit->checkIn.text(), stayEdit->checkOut.text(),
            accommodation, now, portfolio, stay->id.text()));
        need(connection.run(
            "UPDATE stay_record_extensions SET lifecycle_state = ?, authority_revision = ?, "
            "updated_at = ? WHERE portfolio_id = ? AND stay_id = ?",
            base::enumText(stayEdit->lifecycle), revision, now, portfolio, stay->id.text()));
    }
    for (const auto& release : preview.otherAffectedStays()) {
        need(connection.run("UPDATE stays SET updated_at = ? WHERE portfolio_id = ? AND id = ?",
                            now, portfolio, release.stayId.text()));
        need(connection.run(
            "UPDATE stay_record_extensions SET lifecycle_state = ?, authority_revision = "
            "authority_revision + 1, updated_at = ? WHERE stay_id = ? AND portfolio_id = ? AND "
            "authority_revision = ?",
            base::enumText(release.lifecycle), now, release.stayId.text(), portfolio,
            release.version));
        if (connection.changes() != 1) {
            income_repository::raiseInternal("stay_review_release_stale");
        }
        income_repository::appendAudit(
            connection, ids,
            income_repository::IncomeAuditEntry{
                .actionKind = domain::AuditActionKind::stayBundleCommitted,
                .correlationId = correlationId,
                .entityId = release.stayId,
                .entityType = QStringLiteral("stay"),
                .occurredAt = occurredAt,
                .operation = QStringLiteral("stay_overlap_hold_released"),
                .portfolioId = detail.portfolioId(),
                .recordCount = 1,
                .metadata = {},
            });
    }
}

std::int64_t editCommitRecordCount(const IncomeGroupDetailRecord& detail) {
    return detail.transactions().size() + (detail.stay() ? 1 : 0);
}

}  // namespace

SqlIncomeRepository::Result<IncomeGroupEditPreview> SqlIncomeRepository::previewIncomeGroupEdit(
    const domain::PreviewIncomeGroupEditCommand& command) {
    return income_repository::guarded<IncomeGroupEditPreview>(
        [&]() -> income_repository::Step<IncomeGroupEditPreview> {
            sqlite::Connection& connection = database_->connection();
            return income_repository::inSnapshot<IncomeGroupEditPreview>(
                connection, [&]() -> income_repository::Step<IncomeGroupEditPreview> {
                    auto preview = income_repository::buildEditPreview(connection, command);
                    if (!preview) {
                        return income_repository::reject(IncomeFailureKind::notFound,
                                                         income_codes::incomeGroupNotFound);
                    }
                    return std::move(*preview);
                });
        });
}

SqlIncomeRepository::Result<IncomeGroupCommitRecord> SqlIncomeRepository::commitIncomeGroupEdit(
    const domain::CommitIncomeGroupEditCommand& command) {
    using income_repository::reject;
    return income_repository::guarded<IncomeGroupCommitRecord>(
        [&]() -> income_repository::Step<IncomeGroupCommitRecord> {
            sqlite::Connection& connection = database_->connection();
            return income_repository::inWrite<IncomeGroupCommitRecord>(
                connection, [&]() -> income_repository::Step<IncomeGroupCommitRecord> {
                    const IncomeGroupEditPreview& given = command.preview;
                    const IncomeGroupDetailRecord& seen = given.current();
                    auto receipt = income_repository::operationReceipt(
                        connection, seen.portfolioId(), command.operationId);
                    if (!receipt) {
                        return std::unexpected(std::move(receipt.error()));
                    }
                    if (*receipt) {
                        if ((*receipt)->operationKind != QLatin1String("edit") ||
                            (*receipt)->manualEntryGroupId != seen.groupId() ||
                            (*receipt)->previewFingerprint != given.fingerprint()) {
                            return reject(IncomeFailureKind::conflict,
                                          income_codes::incomeOperationIdempotencyConflict);
                        }
                        auto replayed = income_repository::incomeGroupDetail(
                            connection, seen.portfolioId(), seen.groupId());
                        if (!replayed) {
                            income_repository::raiseCorrupt("income_operation_replay_missing");
                        }
                        return IncomeGroupCommitRecord{std::move(*replayed)};
                    }
                    const domain::PreviewIncomeGroupEditCommand request{
                        .metadataEdit = given.metadataEdit(),
                        .additionalComponents = given.additionalComponents(),
                        .stayReviewOnly = given.stayReviewOnly(),
                        .acceptOverlappingStays = given.acceptOverlappingStays(),
                        .portfolioId = seen.portfolioId(),
                        .groupId = seen.groupId(),
                        .expectedRevision = seen.revision(),
                        .transactionEdits = given.transactionEdits(),
                        .stayEdit = given.stayEdit(),
                        .nightlyResolution = given.nightlyResolution(),
                    };
                    const auto rebuilt = income_repository::buildEditPreview(connection, request);
                    if (!rebuilt) {
                        return reject(IncomeFailureKind::notFound,
                                      income_codes::incomeGroupNotFound);
                    }
                    // The releases are compared too: the commit must not release other stays than
                    // the ones the caller was shown.
                    if (rebuilt->fingerprint() != given.fingerprint() ||
                        rebuilt->otherAffectedStays() != given.otherAffectedStays()) {
                        return reject(IncomeFailureKind::conflict,
                                      income_codes::incomeEditPreviewStale, true);
                    }
                    if (!rebuilt->blockingCodes().isEmpty()) {
                        return std::unexpected(IncomeFailure(IncomeFailureKind::invalidInput,
                                                             rebuilt->blockingCodes().front(),
                                                             false));
                    }
                    const QString now = canonicalInstant(command.occurredAt);
                    applyIncomeEdit(connection, *idGenerator_, *rebuilt, now,
                                    command.auditCorrelationId, command.occurredAt);
                    const auto written = income_repository::incomeGroupDetail(
                        connection, seen.portfolioId(), seen.groupId());
                    if (!written) {
                        income_repository::raiseCorrupt("income_edit_readback_missing");
                    }
                    income_repository::appendAudit(
                        connection, *idGenerator_,
                        income_repository::IncomeAuditEntry{
                            .actionKind = domain::AuditActionKind::incomeCreated,
                            .correlationId = command.auditCorrelationId,
                            .entityId = seen.groupId(),
                            .entityType = QStringLiteral("manual_income_group"),
                            .occurredAt = command.occurredAt,
                            .operation = given.stayReviewOnly()
                                             ? QStringLiteral("stay_dates_reviewed")
                                             : QStringLiteral("income_group_edit"),
                            .portfolioId = seen.portfolioId(),
                            .recordCount = editCommitRecordCount(*written),
                            .metadata = {},
                        });
                    auto audited = income_repository::incomeGroupDetail(
                        connection, seen.portfolioId(), seen.groupId());
                    if (!audited) {
                        income_repository::raiseCorrupt("income_edit_audit_readback_missing");
                    }
                    income_repository::insertOperationReceipt(
                        connection, command.auditCorrelationId, seen.groupId(), command.occurredAt,
                        QStringLiteral("edit"), seen.portfolioId(), rebuilt->fingerprint(),
                        command.operationId, audited->revision());
                    return IncomeGroupCommitRecord{std::move(*audited)};
                });
        });
}

}  // namespace corvel::data
