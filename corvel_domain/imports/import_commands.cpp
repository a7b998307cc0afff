#include "corvel_domain/imports/import_commands.h"

namespace corvel::domain {

ImportPersistenceResult<RollbackImportBatchCommand> RollbackImportBatchCommand::create(
    ImportMutationContext context, DomainId batchId, QString idempotencyKey,
    QMap<DomainId, QString> acceptedAuthorityTokens) {
    if (idempotencyKey.isEmpty() || idempotencyKey.size() > 120) {
        return ImportPersistenceRejected<RollbackImportBatchCommand>(
            ImportPersistenceFailure(ImportPersistenceFailureKind::invalidInput,
                                     QStringLiteral("import_rollback_idempotency_invalid"), false));
    }
    return ImportPersistenceSuccess<RollbackImportBatchCommand>(
        RollbackImportBatchCommand(std::move(context), std::move(batchId),
                                   std::move(idempotencyKey), std::move(acceptedAuthorityTokens)));
}

}  // namespace corvel::domain
