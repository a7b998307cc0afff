#include "corvel_data/tables/import_tables.h"

#include "corvel_data/sqlite/connection.h"

#include <QStringList>

namespace corvel::data::import_tables {

namespace {

using namespace schema_text;

const QString safeFailureCodeCheck = QStringLiteral(
    "CHECK (safe_failure_code IS NULL OR (length(safe_failure_code) BETWEEN 1 AND 80 AND "
    "safe_failure_code NOT LIKE '% %'))");

QString dateShapeCheck(const char* column) {
    return QStringLiteral(
               "CHECK (%1 IS NULL OR (length(%1) = 10 AND substr(%1, 5, 1) = '-' AND substr(%1, "
               "8, 1) = '-'))")
        .arg(QString::fromLatin1(column));
}

QString importLinksValidateInsertFirstSql() {
    const QStringList checks{
        abortCheck(QStringLiteral("NOT EXISTS (SELECT 1 FROM import_rows r JOIN import_batches b "
                                  "ON b.id = r.batch_id WHERE r.id = NEW.row_id AND r.batch_id = "
                                  "NEW.batch_id AND b.portfolio_id = NEW.portfolio_id AND "
                                  "r.status = 'ready' AND b.preview_status = 'ready')"),
                   QStringLiteral("import_link_source_invalid")),
        abortCheck(QStringLiteral("NEW.record_kind = 'stay' AND NOT EXISTS (SELECT 1 FROM stays s "
                                  "WHERE s.id = NEW.record_id AND s.portfolio_id = "
                                  "NEW.portfolio_id AND s.source_kind = 'import' AND "
                                  "s.import_link_key = NEW.batch_id AND s.archived_at IS NULL AND "
                                  "s.updated_at = NEW.authority_token_at_commit)"),
                   QStringLiteral("import_link_record_invalid")),
        abortCheck(QStringLiteral("NEW.record_kind = 'income' AND NOT EXISTS (SELECT 1 FROM "
                                  "income_transactions i WHERE i.id = NEW.record_id AND "
                                  "i.portfolio_id = NEW.portfolio_id AND i.source_kind = 'import' "
                                  "AND i.import_link_key = NEW.batch_id AND i.archived_at IS NULL "
                                  "AND i.updated_at = NEW.authority_token_at_commit)"),
                   QStringLiteral("import_link_record_invalid")),
        abortCheck(QStringLiteral("NEW.record_kind = 'expense' AND NOT EXISTS (SELECT 1 FROM "
                                  "expenses e WHERE e.id = NEW.record_id AND e.portfolio_id = "
                                  "NEW.portfolio_id AND e.source_kind = 'import' AND "
                                  "e.import_link_key = NEW.batch_id AND e.archived_at IS NULL AND "
                                  "CAST(e.authority_revision AS TEXT) || ':' || e.updated_at = "
                                  "NEW.authority_token_at_commit)"),
                   QStringLiteral("import_link_record_invalid")),
    };
    return QStringLiteral(
               "CREATE TRIGGER import_links_validate_insert BEFORE INSERT ON import_record_links "
               "BEGIN ") +
           checks.join(u' ') + QStringLiteral(" END");
}

}  // namespace

const TableDescriptor& importBatchRows() {
    static const TableDescriptor table(
        QStringLiteral("import_batches"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("source_profile_id", "TEXT"),
            notNull("source_profile_version", "TEXT"),
            notNull("file_hash", "TEXT"),
            notNull("file_duplicate_decision", "TEXT"),
            notNull("preview_status", "TEXT"),
            notNull("commit_status", "TEXT"),
            notNull("rollback_status", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            nullable("commit_idempotency_key", "TEXT"),
            nullable("rollback_idempotency_key", "TEXT"),
            nullable("safe_failure_code", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("committed_at", "TEXT"),
            nullable("rolled_back_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            utf16LengthCheck("source_profile_id", 1, 80),
            utf16LengthCheck("source_profile_version", 1, 40),
            QStringLiteral("CHECK (length(file_hash) = 64 AND file_hash = lower(file_hash))"),
            QStringLiteral("CHECK (file_duplicate_decision IN ('none', 'skip', 'replace'))"),
            QStringLiteral("CHECK (preview_status IN ('ready', 'mappingRequired', 'duplicate', "
                           "'invalid'))"),
            QStringLiteral("CHECK (commit_status IN ('pending', 'committed', 'failed'))"),
            QStringLiteral("CHECK (rollback_status IN ('notRequested', 'eligible', 'rolledBack', "
                           "'conflicted'))"),
            utf16LengthCheck("idempotency_key", 1, 120),
            nullableUtf16LengthCheck("commit_idempotency_key", 1, 120),
            nullableUtf16LengthCheck("rollback_idempotency_key", 1, 120),
            safeFailureCodeCheck,
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("committed_at"),
            nullableInstantCheck("rolled_back_at"),
            QStringLiteral("CHECK ((commit_status = 'committed') = (committed_at IS NOT NULL))"),
            QStringLiteral(
                "CHECK ((rollback_status = 'rolledBack') = (rolled_back_at IS NOT NULL))"),
        });
    return table;
}

const TableDescriptor& importListingMappingRows() {
    static const TableDescriptor table(
        QStringLiteral("import_listing_mappings"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("source_profile_id", "TEXT"),
            notNull("source_listing_key", "TEXT"),
            nullable("property_id", "TEXT", references("properties")),
            notNull("state", "TEXT"),
            notNull("status", "TEXT"),
            boolean("user_confirmed"),
            notNull("version", "INTEGER"),
            notNull("source_provenance", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
            nullable("archived_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            utf16LengthCheck("source_profile_id", 1, 80),
            utf16LengthCheck("source_listing_key", 1, 160),
            QStringLiteral("CHECK (state IN ('confirmed', 'ambiguous'))"),
            QStringLiteral("CHECK (status IN ('active', 'archived'))"),
            QStringLiteral("CHECK (version >= 1)"),
            utf16LengthCheck("source_provenance", 1, 80),
            QStringLiteral("CHECK ((state = 'confirmed' AND property_id IS NOT NULL AND "
                           "user_confirmed = 1) OR (state = 'ambiguous' AND property_id IS NULL "
                           "AND user_confirmed = 0))"),
            QStringLiteral("CHECK ((status = 'active' AND archived_at IS NULL) OR (status = "
                           "'archived' AND archived_at IS NOT NULL))"),
            instantCheck("created_at"),
            instantCheck("updated_at"),
            nullableInstantCheck("archived_at"),
        });
    return table;
}

const TableDescriptor& importSourceRows() {
    static const TableDescriptor table(
        QStringLiteral("import_rows"),
        {
            notNull("id", "TEXT"),
            notNull("batch_id", "TEXT", references("import_batches")),
            notNull("row_index", "INTEGER"),
            notNull("row_fingerprint", "TEXT"),
            notNull("sanitized_row_identity", "TEXT"),
            notNull("source_listing_key", "TEXT"),
            nullable("mapping_id", "TEXT", references("import_listing_mappings")),
            nullable("property_id", "TEXT", references("properties")),
            notNull("duplicate_decision", "TEXT"),
            notNull("status", "TEXT"),
            nullable("safe_failure_code", "TEXT"),
            nullable("local_start_date", "TEXT"),
            nullable("local_end_exclusive_date", "TEXT"),
            nullable("currency_code", "TEXT"),
            nullable("gross_amount_minor", "INTEGER"),
            nullable("platform_fee_minor", "INTEGER"),
            nullable("nightly_source_version", "TEXT"),
            notNull("created_at", "TEXT"),
            notNull("updated_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (row_index >= 0)"),
            QStringLiteral("CHECK (length(row_fingerprint) = 64 AND row_fingerprint = "
                           "lower(row_fingerprint))"),
            utf16LengthCheck("sanitized_row_identity", 1, 160),
            utf16LengthCheck("source_listing_key", 1, 160),
            QStringLiteral("CHECK (duplicate_decision IN ('none', 'skip', 'replace'))"),
            QStringLiteral("CHECK (status IN ('ready', 'mappingRequired', 'duplicate', 'skipped', "
                           "'committed', 'failed', 'rolledBack'))"),
            safeFailureCodeCheck,
            dateShapeCheck("local_start_date"),
            dateShapeCheck("local_end_exclusive_date"),
            QStringLiteral("CHECK (currency_code IS NULL OR (length(currency_code) = 3 AND "
                           "currency_code = upper(currency_code)))"),
            nullableUtf16LengthCheck("nightly_source_version", 1, 80),
            QStringLiteral("CHECK ((mapping_id IS NULL AND property_id IS NULL) OR (mapping_id IS "
                           "NOT NULL AND property_id IS NOT NULL))"),
            instantCheck("created_at"),
            instantCheck("updated_at"),
        });
    return table;
}

const TableDescriptor& importRecordLinkRows() {
    static const TableDescriptor table(
        QStringLiteral("import_record_links"),
        {
            notNull("id", "TEXT"),
            notNull("portfolio_id", "TEXT", references("portfolios")),
            notNull("batch_id", "TEXT", references("import_batches")),
            notNull("row_id", "TEXT", references("import_rows")),
            notNull("record_kind", "TEXT"),
            notNull("record_id", "TEXT"),
            notNull("authority_token_at_commit", "TEXT"),
            notNull("idempotency_key", "TEXT"),
            notNull("created_at", "TEXT"),
            nullable("rolled_back_at", "TEXT"),
        },
        {QStringLiteral("id")},
        {
            shortIdCheck("id"),
            QStringLiteral("CHECK (record_kind IN ('stay', 'income', 'expense'))"),
            lengthCheck("record_id", 36),
            utf16LengthCheck("authority_token_at_commit", 1, 80),
            utf16LengthCheck("idempotency_key", 1, 120),
            instantCheck("created_at"),
            nullableInstantCheck("rolled_back_at"),
        });
    return table;
}

SchemaStatement importLinksRecordIndex() {
    return index("import_links_record", "import_record_links",
                 "CREATE UNIQUE INDEX import_links_record ON import_record_links (batch_id, "
                 "record_kind, record_id)");
}

const QList<SchemaStatement>& importPersistenceIndexes() {
    static const QList<SchemaStatement> indexes{
        index("import_batches_idempotency", "import_batches",
              "CREATE UNIQUE INDEX import_batches_idempotency ON import_batches (portfolio_id, "
              "idempotency_key)"),
        index("import_batches_file_hash", "import_batches",
              "CREATE INDEX import_batches_file_hash ON import_batches (portfolio_id, file_hash, "
              "commit_status)"),
        index("import_batches_history", "import_batches",
              "CREATE INDEX import_batches_history ON import_batches (portfolio_id, created_at, "
              "commit_status, rollback_status)"),
        index("import_mappings_lookup", "import_listing_mappings",
              "CREATE INDEX import_mappings_lookup ON import_listing_mappings (portfolio_id, "
              "source_profile_id, source_listing_key)"),
        index("import_mappings_one_active_source", "import_listing_mappings",
              "CREATE UNIQUE INDEX import_mappings_one_active_source ON import_listing_mappings "
              "(portfolio_id, source_profile_id, source_listing_key) WHERE status = 'active'"),
        index("import_rows_fingerprint", "import_rows",
              "CREATE INDEX import_rows_fingerprint ON import_rows (row_fingerprint, status)"),
        index("import_rows_listing", "import_rows",
              "CREATE INDEX import_rows_listing ON import_rows (source_listing_key, status)"),
        index("import_rows_property", "import_rows",
              "CREATE INDEX import_rows_property ON import_rows (property_id, status)"),
        index("import_rows_batch_index", "import_rows",
              "CREATE UNIQUE INDEX import_rows_batch_index ON import_rows (batch_id, row_index)"),
        index("import_rows_batch_fingerprint", "import_rows",
              "CREATE UNIQUE INDEX import_rows_batch_fingerprint ON import_rows (batch_id, "
              "row_fingerprint)"),
        index("import_links_batch_row", "import_record_links",
              "CREATE INDEX import_links_batch_row ON import_record_links (batch_id, row_id)"),
        index("import_links_idempotency", "import_record_links",
              "CREATE UNIQUE INDEX import_links_idempotency ON import_record_links (portfolio_id, "
              "idempotency_key)"),
        index("import_links_record", "import_record_links",
              "CREATE UNIQUE INDEX import_links_record ON import_record_links (record_kind, "
              "record_id)"),
    };
    return indexes;
}

const QList<SchemaStatement>& declaredIndexes() {
    static const QList<SchemaStatement> indexes = [] {
        QList<SchemaStatement> all = importPersistenceIndexes().mid(0, 12);
        all << importLinksRecordIndex();
        return all;
    }();
    return indexes;
}

const QList<SchemaStatement>& importPersistenceTriggers() {
    static const QList<SchemaStatement> triggers{
        conditionalAbortTrigger(
            QStringLiteral("import_mappings_validate_insert"), QStringLiteral("BEFORE INSERT"),
            QStringLiteral("import_listing_mappings"),
            QStringLiteral("NEW.property_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM properties p "
                           "WHERE p.id = NEW.property_id AND p.portfolio_id = NEW.portfolio_id AND "
                           "p.archived_at IS NULL)"),
            QStringLiteral("import_mapping_property_invalid")),
        // A mapping changes only by being archived (and replaced) or restored.
        conditionalAbortTrigger(
            QStringLiteral("import_mappings_immutable_history"), QStringLiteral("BEFORE UPDATE"),
            QStringLiteral("import_listing_mappings"),
            QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                           "NEW.source_profile_id <> OLD.source_profile_id OR "
                           "NEW.source_listing_key <> OLD.source_listing_key OR NEW.state <> "
                           "OLD.state OR NEW.user_confirmed <> OLD.user_confirmed OR NEW.version "
                           "<> OLD.version OR NEW.source_provenance <> OLD.source_provenance OR "
                           "NEW.created_at <> OLD.created_at OR NEW.property_id IS NOT "
                           "OLD.property_id OR NOT ((OLD.status = 'active' AND NEW.status = "
                           "'archived' AND OLD.archived_at IS NULL AND NEW.archived_at IS NOT "
                           "NULL) OR (OLD.status = 'archived' AND NEW.status = 'active' AND "
                           "OLD.archived_at IS NOT NULL AND NEW.archived_at IS NULL))"),
            QStringLiteral("import_mapping_history_immutable")),
        alwaysAbortTrigger(QStringLiteral("import_mappings_reject_delete"),
                           QStringLiteral("DELETE"), QStringLiteral("import_listing_mappings"),
                           QStringLiteral("import_mapping_archive_required")),
        conditionalAbortTrigger(
            QStringLiteral("import_rows_validate_insert"), QStringLiteral("BEFORE INSERT"),
            QStringLiteral("import_rows"),
            QStringLiteral("NEW.mapping_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                           "import_listing_mappings m JOIN import_batches b ON b.id = "
                           "NEW.batch_id WHERE m.id = NEW.mapping_id AND m.portfolio_id = "
                           "b.portfolio_id AND m.property_id = NEW.property_id AND m.state = "
                           "'confirmed' AND m.status = 'active' AND m.user_confirmed = 1)"),
            QStringLiteral("import_row_mapping_invalid")),
        // Status, failure code and updated_at move freely; mapping and property are filled in
        // once, by the step from 'mappingRequired' to 'ready'.
        conditionalAbortTrigger(
            QStringLiteral("import_rows_immutable_provenance"), QStringLiteral("BEFORE UPDATE"),
            QStringLiteral("import_rows"),
            QStringLiteral(
                "NEW.id <> OLD.id OR NEW.batch_id <> OLD.batch_id OR NEW.row_index <> "
                "OLD.row_index OR NEW.row_fingerprint <> OLD.row_fingerprint OR "
                "NEW.sanitized_row_identity <> OLD.sanitized_row_identity OR "
                "NEW.source_listing_key <> OLD.source_listing_key OR NEW.duplicate_decision <> "
                "OLD.duplicate_decision OR NEW.created_at <> OLD.created_at OR "
                "NEW.local_start_date IS NOT OLD.local_start_date OR "
                "NEW.local_end_exclusive_date IS NOT OLD.local_end_exclusive_date OR "
                "NEW.currency_code IS NOT OLD.currency_code OR NEW.gross_amount_minor IS NOT "
                "OLD.gross_amount_minor OR NEW.platform_fee_minor IS NOT OLD.platform_fee_minor "
                "OR NEW.nightly_source_version IS NOT OLD.nightly_source_version OR "
                "((NEW.mapping_id IS NOT OLD.mapping_id OR NEW.property_id IS NOT "
                "OLD.property_id) AND NOT (OLD.status = 'mappingRequired' AND NEW.status = "
                "'ready' AND OLD.mapping_id IS NULL AND OLD.property_id IS NULL AND "
                "NEW.mapping_id IS NOT NULL AND NEW.property_id IS NOT NULL))"),
            QStringLiteral("import_row_provenance_immutable")),
        alwaysAbortTrigger(QStringLiteral("import_rows_reject_delete"), QStringLiteral("DELETE"),
                           QStringLiteral("import_rows"), QStringLiteral("import_row_immutable")),
        // Committed and rolled back are final.
        conditionalAbortTrigger(
            QStringLiteral("import_batches_immutable_provenance"), QStringLiteral("BEFORE UPDATE"),
            QStringLiteral("import_batches"),
            QStringLiteral(
                "NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                "NEW.source_profile_id <> OLD.source_profile_id OR NEW.source_profile_version <> "
                "OLD.source_profile_version OR NEW.file_hash <> OLD.file_hash OR "
                "NEW.file_duplicate_decision <> OLD.file_duplicate_decision OR "
                "NEW.idempotency_key <> OLD.idempotency_key OR NEW.created_at <> OLD.created_at "
                "OR (NEW.preview_status <> OLD.preview_status AND NOT (OLD.preview_status = "
                "'mappingRequired' AND NEW.preview_status = 'ready')) OR (OLD.commit_status = "
                "'committed' AND NEW.commit_status <> OLD.commit_status) OR (OLD.rollback_status "
                "= 'rolledBack' AND NEW.rollback_status <> OLD.rollback_status)"),
            QStringLiteral("import_batch_provenance_immutable")),
        {QStringLiteral("import_batches_validate_commit"), QStringLiteral("import_batches"),
         QStringLiteral("CREATE TRIGGER import_batches_validate_commit BEFORE UPDATE OF "
                        "commit_status ON import_batches WHEN NEW.commit_status = 'committed' "
                        "BEGIN ") +
             abortCheck(QStringLiteral(
                            "NEW.preview_status <> 'ready' OR EXISTS (SELECT 1 FROM import_rows r "
                            "WHERE r.batch_id = NEW.id AND r.status NOT IN ('committed', "
                            "'skipped')) OR NOT EXISTS (SELECT 1 FROM import_rows r WHERE "
                            "r.batch_id = NEW.id AND r.status = 'committed') OR EXISTS (SELECT 1 "
                            "FROM import_rows r WHERE r.batch_id = NEW.id AND r.status = "
                            "'committed' AND NOT EXISTS (SELECT 1 FROM import_record_links l "
                            "WHERE l.row_id = r.id AND l.batch_id = NEW.id))"),
                        QStringLiteral("import_commit_incomplete")) +
             QStringLiteral(" END")},
        {QStringLiteral("import_batches_validate_rollback"), QStringLiteral("import_batches"),
         QStringLiteral("CREATE TRIGGER import_batches_validate_rollback BEFORE UPDATE OF "
                        "rollback_status ON import_batches WHEN NEW.rollback_status = "
                        "'rolledBack' BEGIN ") +
             abortCheck(QStringLiteral(
                            "EXISTS (SELECT 1 FROM import_record_links l WHERE l.batch_id = "
                            "NEW.id AND l.rolled_back_at IS NULL) OR EXISTS (SELECT 1 FROM "
                            "import_rows r WHERE r.batch_id = NEW.id AND r.status = 'committed')"),
                        QStringLiteral("import_rollback_incomplete")) +
             QStringLiteral(" END")},
        alwaysAbortTrigger(QStringLiteral("import_batches_reject_delete"), QStringLiteral("DELETE"),
                           QStringLiteral("import_batches"),
                           QStringLiteral("import_batch_immutable")),
        {QStringLiteral("import_links_validate_insert"), QStringLiteral("import_record_links"),
         importLinksValidateInsertFirstSql()},
        conditionalAbortTrigger(
            QStringLiteral("import_links_validate_rollback"), QStringLiteral("BEFORE UPDATE"),
            QStringLiteral("import_record_links"),
            QStringLiteral("NEW.id <> OLD.id OR NEW.portfolio_id <> OLD.portfolio_id OR "
                           "NEW.batch_id <> OLD.batch_id OR NEW.row_id <> OLD.row_id OR "
                           "NEW.record_kind <> OLD.record_kind OR NEW.record_id <> OLD.record_id "
                           "OR NEW.authority_token_at_commit <> OLD.authority_token_at_commit OR "
                           "NEW.idempotency_key <> OLD.idempotency_key OR NEW.created_at <> "
                           "OLD.created_at OR OLD.rolled_back_at IS NOT NULL OR "
                           "NEW.rolled_back_at IS NULL"),
            QStringLiteral("import_link_immutable")),
        alwaysAbortTrigger(QStringLiteral("import_links_reject_delete"), QStringLiteral("DELETE"),
                           QStringLiteral("import_record_links"),
                           QStringLiteral("import_link_immutable")),
    };
    return triggers;
}

QString stayLinkSourceReplacement() {
    // r and b are the row and batch of the source check. The repaired stay and its income are
    // named st and ri so that the cancellation step's fragment keeps its one occurrence.
    return QStringLiteral(
        "AND ((r.status = 'ready' AND b.preview_status = 'ready') OR (r.status = 'committed' AND "
        "b.commit_status = 'committed' AND b.rollback_status IN ('notRequested', 'eligible') AND "
        "b.source_profile_id = 'airbnb_earnings_us_en' AND r.sanitized_row_identity LIKE "
        "'r:%|ref:%|in:%|out:%' AND NEW.record_kind = 'stay' AND NEW.idempotency_key = "
        "'stay-repair-' || r.id AND EXISTS (SELECT 1 FROM income_transactions ri JOIN "
        "income_record_extensions rx ON rx.income_transaction_id = ri.id JOIN import_record_links "
        "rl ON rl.record_id = ri.id JOIN stays st ON st.id = NEW.record_id JOIN "
        "stay_record_extensions stx ON stx.stay_id = st.id WHERE ri.portfolio_id = b.portfolio_id "
        "AND ri.property_id = r.property_id AND st.property_id = r.property_id AND ri.stay_id = "
        "st.id AND rx.manual_entry_group_id = r.id AND stx.manual_entry_group_id = r.id AND "
        "ri.source_fingerprint = r.row_fingerprint AND st.source_fingerprint = r.row_fingerprint "
        "AND ri.archived_at IS NULL AND ri.review_state = 'confirmed' AND ri.updated_at = "
        "ri.created_at AND rx.authority_revision = 1 AND rl.record_kind = 'income' AND rl.row_id "
        "= r.id AND rl.batch_id = b.id AND rl.rolled_back_at IS NULL AND "
        "rl.authority_token_at_commit = ri.updated_at))))");
}

QString stayLinkIncomeReplacement() {
    // The one stay_id change allowed: an untouched, confirmed imported net earning that has no
    // stay gets the stay repaired from its own committed earnings row.
    return QStringLiteral(
        "OR (NEW.stay_id IS NOT OLD.stay_id AND NOT (OLD.stay_id IS NULL AND OLD.source_kind = "
        "'import' AND OLD.archived_at IS NULL AND OLD.review_state = 'confirmed' AND "
        "OLD.created_at = OLD.updated_at AND EXISTS (SELECT 1 FROM import_batches b JOIN "
        "import_rows r ON r.batch_id = b.id JOIN import_record_links l ON l.row_id = r.id AND "
        "l.batch_id = b.id JOIN income_record_extensions x ON x.income_transaction_id = OLD.id "
        "JOIN stays s ON s.id = NEW.stay_id JOIN stay_record_extensions sx ON sx.stay_id = s.id "
        "WHERE b.id = OLD.import_link_key AND b.portfolio_id = OLD.portfolio_id AND "
        "b.source_profile_id = 'airbnb_earnings_us_en' AND b.commit_status = 'committed' AND "
        "b.rollback_status IN ('notRequested', 'eligible') AND r.status = 'committed' AND "
        "r.sanitized_row_identity LIKE 'r:%|ref:%|in:%|out:%' AND l.record_kind = 'income' AND "
        "l.record_id = OLD.id AND l.rolled_back_at IS NULL AND l.authority_token_at_commit = "
        "OLD.updated_at AND x.authority_revision = 1 AND x.manual_entry_group_id = r.id AND "
        "sx.manual_entry_group_id = r.id AND s.portfolio_id = OLD.portfolio_id AND s.property_id "
        "= OLD.property_id AND s.source_kind = 'import' AND s.import_link_key = b.id AND "
        "s.source_fingerprint = r.row_fingerprint AND s.archived_at IS NULL))) ");
}

QString cancellationLinkReplacement() {
    // s is the stay of the stay check; cr/cb are the cancellation row and its reservations
    // batch, er/eb the earnings row that created the stay and its batch. Both rows carry the
    // same 64-character booking reference after "|ref:".
    return QStringLiteral(
        "AND s.source_kind = 'import' AND (s.import_link_key = NEW.batch_id OR EXISTS (SELECT 1 "
        "FROM stay_record_extensions sx JOIN import_rows cr ON cr.id = NEW.row_id AND cr.batch_id "
        "= NEW.batch_id JOIN import_batches cb ON cb.id = cr.batch_id JOIN import_rows er ON er.id "
        "= sx.manual_entry_group_id JOIN import_batches eb ON eb.id = er.batch_id WHERE sx.stay_id "
        "= s.id AND sx.lifecycle_state = 'cancelled' AND sx.external_reference IS NOT NULL AND "
        "cr.property_id = s.property_id AND cb.portfolio_id = s.portfolio_id AND "
        "cb.source_profile_id = 'airbnb_reservations_us_en' AND cr.sanitized_row_identity LIKE "
        "'%|kind:c|%' AND er.status = 'committed' AND eb.id = s.import_link_key AND "
        "eb.portfolio_id = s.portfolio_id AND eb.source_profile_id = 'airbnb_earnings_us_en' AND "
        "eb.commit_status = 'committed' AND eb.rollback_status <> 'rolledBack' AND "
        "er.property_id = s.property_id AND er.row_fingerprint = s.source_fingerprint AND "
        "instr(cr.sanitized_row_identity, '|ref:') > 0 AND instr(er.sanitized_row_identity, "
        "'|ref:') > 0 AND length(substr(cr.sanitized_row_identity, "
        "instr(cr.sanitized_row_identity, '|ref:') + 5, 64)) = 64 AND "
        "substr(cr.sanitized_row_identity, instr(cr.sanitized_row_identity, '|ref:') + 5, 64) = "
        "substr(er.sanitized_row_identity, instr(er.sanitized_row_identity, '|ref:') + 5, 64) "
        "AND EXISTS (SELECT 1 FROM audit_events ae WHERE ae.portfolio_id = s.portfolio_id AND "
        "ae.entity_id = sx.manual_entry_group_id AND ae.entity_type = 'manual_income_group' AND "
        "ae.occurred_at = s.updated_at AND json_extract(ae.metadata_json, '$.operation') = "
        "'stay_dates_reviewed'))) ");
}

std::expected<void, PersistenceError> createImportPersistenceIndexes(
    sqlite::Connection& connection) {
    return run(connection, importPersistenceIndexes());
}

std::expected<void, PersistenceError> createImportPersistenceTriggers(
    sqlite::Connection& connection) {
    return run(connection, importPersistenceTriggers());
}

std::expected<void, PersistenceError> applyImportReconciliationLinksMigration(
    sqlite::Connection& connection) {
    return run(connection, QStringList{QStringLiteral("DROP INDEX IF EXISTS import_links_record"),
                                       importLinksRecordIndex().sql});
}

std::expected<void, PersistenceError> applyImportStayLinksMigration(
    sqlite::Connection& connection) {
    if (auto done = replaceTriggerFragment(
            connection, QStringLiteral("import_links_validate_insert"),
            QString::fromLatin1(stayLinkSourceFragment), stayLinkSourceReplacement(),
            QStringLiteral("import_stay_link_guard_missing"));
        !done) {
        return done;
    }
    return replaceTriggerFragment(
        connection, QStringLiteral("income_transactions_immutable_history"),
        QString::fromLatin1(stayLinkIncomeFragment), stayLinkIncomeReplacement(),
        QStringLiteral("import_stay_income_guard_missing"));
}

std::expected<void, PersistenceError> applyImportCancellationLinksMigration(
    sqlite::Connection& connection) {
    return replaceTriggerFragment(connection, QStringLiteral("import_links_validate_insert"),
                                  QString::fromLatin1(cancellationLinkFragment),
                                  cancellationLinkReplacement(),
                                  QStringLiteral("import_cancellation_guard_missing"));
}

}  // namespace corvel::data::import_tables
