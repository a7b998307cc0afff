#pragma once

#include "corvel_data/replica/shared_import_value_v1.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_domain/core/domain_id.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"
#include "corvel_sync_protocol/canonical/sync_failure.h"

#include <QList>

#include <expected>

namespace corvel::data {

class SyncTransaction;
namespace sqlite {
class Connection;
}

// The stored rows of the four import tables of one portfolio, as the capture queries return them:
// plain data that can be handed to another thread.
struct ImportNativeRows {
    QList<SqlRow> batches;
    QList<SqlRow> mappings;
    QList<SqlRow> rows;
    QList<SqlRow> links;
};

// The CSV imports of one portfolio as replica values, sorted by entity key in code-unit order (all
// batches, then mappings, then links, then rows, each by id) and checked as a whole: batches and
// mappings of the portfolio, one active mapping per source listing, rows on their batch with a
// confirmed mapping that agrees with them, links on a finished row of their batch, and every batch
// complete for its commit and rollback state. Exists only once checked; immutable.
class SharedImportsV1 {
public:
    // Sorts and checks the values; the first broken rule decides the code:
    // "duplicate_import_identity", "invalid_import_batch_identity",
    // "invalid_import_mapping_identity", "invalid_import_link_identity",
    // "invalid_import_row_identity", "invalid_import_row_mapping" (values visited in order), then
    // per batch by id "import_batch_rows_missing", "import_commit_incomplete",
    // "import_links_before_commit", "import_rollback_incomplete". Linear in the values, plus the
    // sort.
    static std::expected<SharedImportsV1, sync::SyncFailure> create(
        domain::DomainId portfolioId, QList<SharedImportValueV1> values);
    // Decodes every row with decodeImportNativeRowV1 (batches, mappings, rows, links) and builds
    // the family. Pure: it touches nothing but its inputs, so it may run on any thread.
    static std::expected<SharedImportsV1, sync::SyncFailure> decodeRows(
        domain::DomainId portfolioId, const ImportNativeRows& rows);
    // Reads the portfolio's four tables with one query each (rows through their batch) and builds
    // the family. Only reads. Failures as decodeRows; SQLite failures are thrown.
    static std::expected<SharedImportsV1, sync::SyncFailure> capture(
        sqlite::Connection& connection, const domain::DomainId& portfolioId);
    // The same inside an open sync transaction; its failures are thrown as it throws them.
    static std::expected<SharedImportsV1, sync::SyncFailure> capture(
        SyncTransaction& transaction, const domain::DomainId& portfolioId);
    static ImportNativeRows captureRows(sqlite::Connection& connection,
                                        const domain::DomainId& portfolioId);

    const domain::DomainId& portfolioId() const { return portfolioId_; }
    const QList<SharedImportValueV1>& values() const { return values_; }
    // The value of the kind with the record id, or nullptr; by binary search of the sorted values.
    const SharedImportValueV1* find(SharedImportValueV1::Kind kind, const QString& id) const;

    // The change of every value that is new or whose digest differs from `previous` (an earlier
    // family of the same portfolio), in family order; never a deletion. Import history only grows
    // and moves forward: "wrong_import_portfolio", "import_history_omitted" (a value of
    // `previous` is missing), "import_identity_changed", "import_provenance_changed" (a key
    // outside the kind's mutable keys differs), "import_batch_history_requires_rebase" (a preview
    // status moving other than from mappingRequired to ready, a commit or rollback undone),
    // "import_mapping_history_requires_rebase" (a row's mapping or listing changed other than by
    // the first mapping of a row in mappingRequired), "import_link_history_changed" (a rolled-back
    // link's instant changed or cleared); the first value of `previous` in its order decides. Pure.
    std::expected<sync::CanonicalList, sync::SyncFailure> changesSince(
        const SharedImportsV1& previous) const;

private:
    SharedImportsV1(domain::DomainId portfolioId, QList<SharedImportValueV1> values);

    domain::DomainId portfolioId_;
    QList<SharedImportValueV1> values_;
};

}  // namespace corvel::data
