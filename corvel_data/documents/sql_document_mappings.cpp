#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/document_mapping_rows.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

namespace corvel::data {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;
using domain::DocumentLocalMappingRecord;

namespace {

constexpr char kMappingVersionInvalid[] = "document_mapping_version_invalid";

DocumentLocalMappingRecord storedMapping(sqlite::Connection& connection,
                                         const domain::DomainId& portfolioId,
                                         const domain::DomainId& mappingId) {
    const auto row = document_frame::oneRow(
        connection, "SELECT * FROM document_local_mappings WHERE portfolio_id = ? AND id = ?",
        portfolioId.text(), mappingId.text());
    if (!row) {
        persistence_raise::raiseCorrupt("document_mapping_vanished");
    }
    return document_mapping_rows::mappingFromRow(*row);
}

}  // namespace

SqlDocumentRepository::Result<DocumentLocalMappingRecord> SqlDocumentRepository::saveMapping(
    const domain::SaveDocumentMappingCommand& command) {
    return document_frame::guarded<DocumentLocalMappingRecord>([&] {
        document_frame::requireText(command.sourceKey, 240, "document_mapping_source_invalid");
        document_frame::requireText(command.sourceProvenance, 80,
                                    "document_mapping_provenance_invalid");
        if (command.mappingId.has_value() != command.expectedVersion.has_value() ||
            (command.expectedVersion && *command.expectedVersion < 1)) {
            refuse(DocumentPersistenceFailureKind::invalidInput, kMappingVersionInvalid);
        }
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        const QString now = document_frame::stamp(context.occurredAt);
        const QString kind = base::enumText(command.kind);
        return document_frame::inWrite(connection, [&] {
            if (!command.mappingId) {
                const domain::DomainId id = idGenerator_->next();
                persistence_raise::need(connection.run(
                    "INSERT INTO document_local_mappings (id, portfolio_id, kind, source_key, "
                    "target_record_id, version, status, source_provenance, created_at, "
                    "updated_at, archived_at) VALUES (?, ?, ?, ?, ?, 1, 'active', ?, ?, ?, NULL)",
                    id.text(), context.portfolioId.text(), kind, command.sourceKey,
                    command.targetRecordId.text(), command.sourceProvenance, now, now));
                return storedMapping(connection, context.portfolioId, id);
            }
            if (document_frame::changeRows(
                    connection,
                    "UPDATE document_local_mappings SET kind = ?, source_key = ?, "
                    "target_record_id = ?, source_provenance = ?, version = version + 1, "
                    "updated_at = ? WHERE portfolio_id = ? AND id = ? AND version = ? AND status "
                    "= 'active'",
                    kind, command.sourceKey, command.targetRecordId.text(),
                    command.sourceProvenance, now, context.portfolioId.text(),
                    command.mappingId->text(), *command.expectedVersion) != 1) {
                refuse(DocumentPersistenceFailureKind::conflict,
                       "document_mapping_version_conflict");
            }
            return storedMapping(connection, context.portfolioId, *command.mappingId);
        });
    });
}

SqlDocumentRepository::Result<DocumentLocalMappingRecord> SqlDocumentRepository::setMappingArchived(
    const domain::SetDocumentMappingArchiveCommand& command) {
    return document_frame::guarded<DocumentLocalMappingRecord>([&] {
        sqlite::Connection& connection = database_->connection();
        const domain::DocumentMutationContext& context = command.context;
        return document_frame::inWrite(connection, [&] {
            const auto row = document_frame::oneRow(
                connection,
                "SELECT * FROM document_local_mappings WHERE portfolio_id = ? AND id = ?",
                context.portfolioId.text(), command.mappingId.text());
            if (!row) {
                refuse(DocumentPersistenceFailureKind::notFound, "document_mapping_not_found");
            }
            DocumentLocalMappingRecord mapping = document_mapping_rows::mappingFromRow(*row);
            const auto wanted = command.archive ? domain::DocumentMappingStatus::archived
                                                : domain::DocumentMappingStatus::active;
            if (mapping.fields().status == wanted) {
                return mapping;
            }
            const QString now = document_frame::stamp(context.occurredAt);
            const std::optional<QString> archivedAt =
                command.archive ? std::optional<QString>(now) : std::nullopt;
            persistence_raise::need(connection.run(
                "UPDATE document_local_mappings SET status = ?, archived_at = ?, version = "
                "version + 1, updated_at = ? WHERE portfolio_id = ? AND id = ?",
                base::enumText(wanted), archivedAt, now, context.portfolioId.text(),
                command.mappingId.text()));
            return storedMapping(connection, context.portfolioId, command.mappingId);
        });
    });
}

}  // namespace corvel::data
