#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/income/income_group_detail_read.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/income/sql_income_repository.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_domain/audit/audit_kinds.h"

namespace corvel::data {

using domain::DomainId;
using domain::IncomeGroupCommitRecord;
using domain::IncomeGroupDetailRecord;
using domain::IncomeGroupLifecycleOperation;
using domain::IncomeGroupLifecyclePreview;
using income_repository::need;

namespace {

// The group's lifecycle change checked against what is stored; none without the group.
std::optional<IncomeGroupLifecyclePreview> lifecyclePreviewOf(
    sqlite::Connection& connection, const domain::PreviewIncomeGroupLifecycleCommand& command) {
    auto detail =
        income_repository::incomeGroupDetail(connection, command.portfolioId, command.groupId);
    if (!detail) {
        return std::nullopt;
    }
    QList<QString> blocking;
    auto block = [&blocking](const QString& code) {
        if (!blocking.contains(code)) {
            blocking.append(code);
        }
    };
    if (detail->revision() != command.expectedRevision) {
        block(QStringLiteral("income_group_version_stale"));
    }
    switch (command.operation) {
        case IncomeGroupLifecycleOperation::archive: {
            if (detail->archived()) {
                block(QStringLiteral("income_group_already_archived"));
            }
            for (const auto& bundle : detail->adjustments()) {
                if (!bundle.adjustment().archivedAt) {
                    block(QStringLiteral("income_archive_active_adjustments"));
                }
            }
            break;
        }
        case IncomeGroupLifecycleOperation::restore:
            if (!detail->archived()) {
                block(QStringLiteral("income_group_not_archived"));
            }
            break;
        case IncomeGroupLifecycleOperation::hardDelete:
            block(QStringLiteral("income_hard_delete_retention_required"));
            if (!detail->auditEvents().isEmpty()) {
                block(QStringLiteral("income_hard_delete_audit_history"));
            }
            for (const auto& impact : detail->linkedImpacts()) {
                block(QStringLiteral("income_hard_delete_") + impact.relation);
            }
            break;
    }
    QString sourceRevision = income_repository::incomeSourceRevision(*detail);
    return IncomeGroupLifecyclePreview::create(std::move(*detail), command.operation,
                                               std::move(sourceRevision), blocking);
}

// Archives (or restores) every income and the stay of the group at revision `revision`.
void applyIncomeLifecycle(sqlite::Connection& connection, const IncomeGroupDetailRecord& detail,
                          bool archive, const QString& now) {
    const std::optional<QString> archivedAt = archive ? std::optional(now) : std::nullopt;
    const QString portfolio = detail.portfolioId().text();
    const QString group = detail.groupId().text();
    const std::int64_t revision = detail.revision() + 1;
    need(connection.run(
        "UPDATE income_transactions SET archived_at = ?1, updated_at = ?2 WHERE portfolio_id = "
        "?3 AND id IN (SELECT income_transaction_id FROM income_record_extensions WHERE "
        "portfolio_id = ?3 AND manual_entry_group_id = ?4)",
        archivedAt, now, portfolio, group));
    need(connection.run(
        "UPDATE income_record_extensions SET authority_revision = ?, updated_at = ? WHERE "
        "portfolio_id = ? AND manual_entry_group_id = ?",
        revision, now, portfolio, group));
    if (const auto& stay = detail.stay()) {
        need(connection.run(
            "UPDATE stays SET archived_at = ?, updated_at = ? WHERE portfolio_id = ? AND id = ?",
            archivedAt, now, portfolio, stay->id.text()));
        need(connection.run(
            "UPDATE stay_record_extensions SET authority_revision = ?, updated_at = ? WHERE "
            "portfolio_id = ? AND stay_id = ?",
            revision, now, portfolio, stay->id.text()));
    }
}

}  // namespace

SqlIncomeRepository::Result<IncomeGroupLifecyclePreview>
SqlIncomeRepository::previewIncomeGroupLifecycle(
    const domain::PreviewIncomeGroupLifecycleCommand& command) {
    using Value = IncomeGroupLifecyclePreview;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        sqlite::Connection& connection = database_->connection();
        return income_repository::inSnapshot<Value>(
            connection, [&]() -> income_repository::Step<Value> {
                auto preview = lifecyclePreviewOf(connection, command);
                if (!preview) {
                    return income_repository::reject(IncomeFailureKind::notFound,
                                                     income_codes::incomeGroupNotFound);
                }
                return std::move(*preview);
            });
    });
}

SqlIncomeRepository::Result<IncomeGroupCommitRecord>
SqlIncomeRepository::commitIncomeGroupLifecycle(
    const domain::CommitIncomeGroupLifecycleCommand& command) {
    using Value = IncomeGroupCommitRecord;
    using income_repository::reject;
    return income_repository::guarded<Value>([&]() -> income_repository::Step<Value> {
        sqlite::Connection& connection = database_->connection();
        return income_repository::inWrite<Value>(
            connection, [&]() -> income_repository::Step<Value> {
                const IncomeGroupLifecyclePreview& given = command.preview;
                const IncomeGroupDetailRecord& seen = given.current();
                const QString kind = base::enumText(given.operation());
                auto receipt = income_repository::operationReceipt(connection, seen.portfolioId(),
                                                                   command.operationId);
                if (!receipt) {
                    return std::unexpected(std::move(receipt.error()));
                }
                if (*receipt) {
                    if ((*receipt)->operationKind != kind ||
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
                    return Value{std::move(*replayed)};
                }
                const auto rebuilt = lifecyclePreviewOf(
                    connection,
                    domain::PreviewIncomeGroupLifecycleCommand{seen.portfolioId(), seen.groupId(),
                                                               seen.revision(), given.operation()});
                if (!rebuilt) {
                    return reject(IncomeFailureKind::notFound, income_codes::incomeGroupNotFound);
                }
                if (rebuilt->fingerprint() != given.fingerprint()) {
                    return reject(IncomeFailureKind::conflict,
                                  income_codes::incomeLifecyclePreviewStale, true);
                }
                if (!rebuilt->blockingCodes().isEmpty()) {
                    return std::unexpected(IncomeFailure(IncomeFailureKind::invalidInput,
                                                         rebuilt->blockingCodes().front(), false));
                }
                const bool archive = given.operation() == IncomeGroupLifecycleOperation::archive;
                const QString now = canonicalInstant(command.occurredAt);
                applyIncomeLifecycle(connection, rebuilt->current(), archive, now);
                const auto written = income_repository::incomeGroupDetail(
                    connection, seen.portfolioId(), seen.groupId());
                if (!written) {
                    income_repository::raiseCorrupt("income_lifecycle_readback_missing");
                }
                income_repository::appendAudit(
                    connection, *idGenerator_,
                    income_repository::IncomeAuditEntry{
                        .actionKind = archive ? domain::AuditActionKind::stayArchived
                                              : domain::AuditActionKind::incomeCreated,
                        .correlationId = command.auditCorrelationId,
                        .entityId = seen.groupId(),
                        .entityType = QStringLiteral("manual_income_group"),
                        .occurredAt = command.occurredAt,
                        .operation = QStringLiteral("income_group_") + kind,
                        .portfolioId = seen.portfolioId(),
                        .recordCount = written->transactions().size() + (written->stay() ? 1 : 0),
                        .metadata = {},
                    });
                auto audited = income_repository::incomeGroupDetail(connection, seen.portfolioId(),
                                                                    seen.groupId());
                if (!audited) {
                    income_repository::raiseCorrupt("income_lifecycle_audit_readback_missing");
                }
                income_repository::insertOperationReceipt(
                    connection, command.auditCorrelationId, seen.groupId(), command.occurredAt,
                    kind, seen.portfolioId(), rebuilt->fingerprint(), command.operationId,
                    audited->revision());
                return Value{std::move(*audited)};
            });
    });
}

}  // namespace corvel::data
