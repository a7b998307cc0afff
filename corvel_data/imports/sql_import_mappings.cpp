#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/imports/import_repository_support.h"
#include "corvel_data/imports/sql_import_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

namespace corvel::data {

using domain::DomainId;
using domain::ImportListingMappingRecord;

namespace {

ImportListingMappingRecord importMappingReadBack(sqlite::Connection& connection,
                                                 const DomainId& portfolioId,
                                                 const DomainId& mappingId) {
    const auto row = import_support::mappingRow(connection, portfolioId, mappingId);
    if (!row) {
        persistence_raise::raiseInternal("written import mapping is gone");
    }
    return import_support::mappingRecord(*row);
}

}  // namespace

SqlImportRepository::Result<ImportListingMappingRecord> SqlImportRepository::saveMapping(
    const domain::SaveImportListingMappingCommand& command) {
    using namespace import_support;
    return guardWrite<ImportListingMappingRecord>(database_->connection(), [&] {
        requireText(command.sourceProfileId, 80, "import_profile_id_invalid");
        requireText(command.sourceListingKey, 160, "import_listing_key_invalid");
        requireText(command.sourceProvenance, 80, "import_mapping_provenance_invalid");
        if (!command.propertyId ||
            command.expectedMappingId.has_value() != command.expectedVersion.has_value()) {
            violate(ImportPersistenceFailureKind::invalidInput, "import_mapping_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        const DomainId& portfolioId = command.context.portfolioId;
        const QString now = stamp(command.context.occurredAt);
        std::int64_t version = 1;
        if (!command.expectedMappingId) {
            if (activeMappingRow(connection, portfolioId, command.sourceProfileId,
                                 command.sourceListingKey)) {
                violate(ImportPersistenceFailureKind::conflict, "import_mapping_active_conflict");
            }
        } else {
            const auto expected = mappingRow(connection, portfolioId, *command.expectedMappingId);
            if (!expected) {
                violate(ImportPersistenceFailureKind::notFound, "import_mapping_not_found");
            }
            const ImportListingMappingRecord current = mappingRecord(*expected);
            if (current.fields().status != domain::ImportMappingStatus::active ||
                current.fields().version != *command.expectedVersion) {
                violate(ImportPersistenceFailureKind::conflict, "import_mapping_version_conflict");
            }
            need(connection.run(
                "UPDATE import_listing_mappings SET status = 'archived', archived_at = ?, "
                "updated_at = ? WHERE portfolio_id = ? AND id = ? AND status = 'active' AND "
                "version = ?",
                now, now, portfolioId.text(), command.expectedMappingId->text(),
                *command.expectedVersion));
            version = *command.expectedVersion + 1;
        }
        const DomainId id = idGenerator_->next();
        need(connection.run(
            "INSERT INTO import_listing_mappings (id, portfolio_id, source_profile_id, "
            "source_listing_key, property_id, state, status, user_confirmed, version, "
            "source_provenance, created_at, updated_at, archived_at) VALUES (?, ?, ?, ?, ?, ?, "
            "'active', ?, ?, ?, ?, ?, NULL)",
            id.text(), portfolioId.text(), command.sourceProfileId, command.sourceListingKey,
            command.propertyId->text(), QStringLiteral("confirmed"), true, version,
            command.sourceProvenance, now, now));
        return importMappingReadBack(connection, portfolioId, id);
    });
}

SqlImportRepository::Result<ImportListingMappingRecord> SqlImportRepository::setMappingArchived(
    const domain::SetImportListingMappingArchiveCommand& command) {
    using namespace import_support;
    return guardWrite<ImportListingMappingRecord>(database_->connection(), [&] {
        // Restoring an archived mapping is not an operation of this repository.
        if (!command.archived) {
            violate(ImportPersistenceFailureKind::invalidInput, "import_mapping_invalid");
        }
        sqlite::Connection& connection = database_->connection();
        const DomainId& portfolioId = command.context.portfolioId;
        const auto row = mappingRow(connection, portfolioId, command.mappingId);
        if (!row) {
            violate(ImportPersistenceFailureKind::notFound, "import_mapping_not_found");
        }
        const ImportListingMappingRecord current = mappingRecord(*row);
        if (current.fields().status == domain::ImportMappingStatus::archived) {
            return current;
        }
        const QString now = stamp(command.context.occurredAt);
        need(connection.run(
            "UPDATE import_listing_mappings SET status = ?, archived_at = ?, "
            "updated_at = ? WHERE portfolio_id = ? AND id = ?",
            QStringLiteral("archived"), now, now, portfolioId.text(), command.mappingId.text()));
        return importMappingReadBack(connection, portfolioId, command.mappingId);
    });
}

}  // namespace corvel::data
