#include "corvel_data/replica/canonical_import_family_v1.h"

#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/recovery/historical_financial_load_v1.h"
#include "corvel_data/replica/shared_import_cancellation_v1.h"
#include "corvel_data/replica/shared_imports_v1.h"
#include "corvel_data/replica/shared_income_family_v1.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <utility>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using ImportWriteKind = SharedImportValueV1::Kind;

template <class T>
T importWriteOrThrow(std::expected<T, sync::SyncFailure> result) {
    if (!result) {
        throw std::move(result).error();
    }
    return std::move(*result);
}

// The integer columns of the import tables; the mapping's flag is bound as 1 or 0.
bool importWriteIntegerColumn(const QString& field) {
    return field == u"row_index" || field == u"version" || field == u"gross_amount_minor" ||
           field == u"platform_fee_minor";
}

// The table of a linked record, by the only names this writer ever puts into SQL.
QString importWriteRecordTable(const QString& recordKind) {
    if (recordKind == u"stay") {
        return QStringLiteral("stays");
    }
    if (recordKind == u"income") {
        return QStringLiteral("income_transactions");
    }
    return QStringLiteral("expenses");
}

CanonicalMap importWriteWith(CanonicalMap content,
                             std::initializer_list<std::pair<const char*, CanonicalValue>> fields) {
    for (const auto& [name, value] : fields) {
        content.insert(QString::fromLatin1(name), value);
    }
    return content;
}

// The row or batch as a stage of its target, read back through the decoder so that only
// canonical contents are ever written.
SharedImportValueV1 importWriteStage(
    const SharedImportValueV1& value,
    std::initializer_list<std::pair<const char*, CanonicalValue>> fields) {
    auto staged =
        SharedImportValueV1::decodeKind(value.kind(), importWriteWith(value.content(), fields));
    if (!staged) {
        throw sync::ProtocolFormatError{staged.error().code};
    }
    return std::move(*staged);
}

QVariant importWriteText(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

class ImportWrite {
public:
    ImportWrite(SyncTransaction& transaction, const SharedImportsV1& target,
                std::shared_ptr<HistoricalFinancialLoadV1> load)
        : transaction_(transaction),
          target_(target),
          load_(std::move(load)),
          portfolio_(target.portfolioId().text()) {}

    void run(const std::function<void()>& writeLinkedRecords) {
        const SharedImportsV1 before =
            importWriteOrThrow(SharedImportsV1::capture(transaction_, target_.portfolioId()));
        importWriteOrThrow(target_.changesSince(before));
        for (const SharedImportValueV1& value : before.values()) {
            current_.insert(value.entityKey(), &value);
        }
        for (const SharedImportValueV1& value : target_.values()) {
            checkIdentity(value);
        }
        writeBatches();
        writeMappings();
        writeRows();
        writeLinkedRecords();
        writeLinks();
        finishRows();
        finishBatches();
        finishMappings();
        const SharedImportsV1 written =
            importWriteOrThrow(SharedImportsV1::capture(transaction_, target_.portfolioId()));
        requireSync(sameProjection(written, target_), "import_digest_mismatch");
    }

private:
    static bool sameProjection(const SharedImportsV1& a, const SharedImportsV1& b) {
        if (a.portfolioId() != b.portfolioId() || a.values().size() != b.values().size()) {
            return false;
        }
        for (qsizetype index = 0; index < a.values().size(); ++index) {
            const SharedImportValueV1& left = a.values().at(index);
            const SharedImportValueV1& right = b.values().at(index);
            if (left.entityKey() != right.entityKey() || left.digest() != right.digest()) {
                return false;
            }
        }
        return true;
    }

    QList<const SharedImportValueV1*> ofKind(ImportWriteKind kind) const {
        QList<const SharedImportValueV1*> values;
        for (const SharedImportValueV1& value : target_.values()) {
            if (value.kind() == kind) {
                values << &value;
            }
        }
        return values;
    }

    const SharedImportValueV1* stored(const SharedImportValueV1& value) const {
        return current_.value(value.entityKey(), nullptr);
    }

    const SharedImportValueV1* stored(ImportWriteKind kind, const QString& id) const {
        return current_.value(SharedImportValueV1::entityOf(kind) + u':' + id, nullptr);
    }

    void checkIdentity(const SharedImportValueV1& value) {
        const QString sql =
            value.kind() == ImportWriteKind::row
                ? QStringLiteral(
                      "SELECT b.portfolio_id FROM import_rows r JOIN import_batches b "
                      "ON b.id=r.batch_id WHERE r.id=?")
                : QStringLiteral("SELECT portfolio_id FROM ") +
                      SharedImportValueV1::entityOf(value.kind()) + QStringLiteral(" WHERE id=?");
        for (const SqlRow& owner : transaction_.select(sql, {value.id()})) {
            requireSync(owner.text(u"portfolio_id") == portfolio_, "import_identity_collision");
        }
        if (value.kind() != ImportWriteKind::mapping) {
            return;
        }
        if (const auto property = value.text(u"property_id")) {
            const QList<SqlRow> rows = transaction_.select(
                QStringLiteral("SELECT portfolio_id FROM properties WHERE id=?"), {*property});
            requireSync(rows.size() == 1 && rows.front().text(u"portfolio_id") == portfolio_,
                        "import_missing_property");
        }
    }

    void insert(const SharedImportValueV1& value) {
        const QStringList& fields = SharedImportValueV1::fieldsOf(value.kind());
        QVariantList arguments;
        arguments.reserve(fields.size());
        for (const QString& field : fields) {
            const CanonicalValue content = value.content().value(field);
            if (const auto flag = content.toBool()) {
                arguments << QVariant(qint64{*flag ? 1 : 0});
            } else if (const QString* text = content.toString()) {
                arguments << (importWriteIntegerColumn(field) ? QVariant(text->toLongLong())
                                                              : QVariant(*text));
            } else {
                arguments << QVariant();
            }
        }
        transaction_.execute(QStringLiteral("INSERT INTO ") + value.entity() +
                                 QStringLiteral(" (") + fields.join(u',') +
                                 QStringLiteral(") VALUES (") +
                                 QString::fromLatin1(placeholders(fields.size())) + u')',
                             arguments);
    }

    void setMapping(const QString& id, bool active, const std::optional<QString>& archivedAt = {}) {
        if (active) {
            transaction_.execute(
                QStringLiteral(
                    "UPDATE import_listing_mappings SET status='active',archived_at=NULL "
                    "WHERE id=?"),
                {id});
        } else {
            transaction_.execute(QStringLiteral("UPDATE import_listing_mappings SET "
                                                "status='archived',archived_at=? WHERE id=?"),
                                 {*archivedAt, id});
        }
    }

    // The instant an archived mapping carries while it is archived.
    static QString archivedInstant(const SharedImportValueV1& mapping) {
        return mapping.text(u"archived_at").value_or(mapping.required(u"created_at"));
    }

    void writeBatches() {
        for (const SharedImportValueV1* batch : ofKind(ImportWriteKind::batch)) {
            const SharedImportValueV1* before = stored(*batch);
            if (before == nullptr) {
                insert(importWriteStage(*batch, {{"commit_status", "pending"},
                                                 {"committed_at", CanonicalValue()},
                                                 {"rollback_status", "notRequested"},
                                                 {"rolled_back_at", CanonicalValue()}}));
            } else if (before->required(u"preview_status") != batch->required(u"preview_status")) {
                transaction_.execute(
                    QStringLiteral("UPDATE import_batches SET preview_status=? WHERE id=?"),
                    {batch->required(u"preview_status"), batch->id()});
            }
        }
    }

    // Every stored active mapping is archived before any mapping goes in, so that a mapping and
    // its replacement of one source listing are never active together.
    void writeMappings() {
        for (const auto* before : std::as_const(current_)) {
            if (before->kind() == ImportWriteKind::mapping &&
                before->required(u"status") == u"active") {
                setMapping(before->id(), false, before->required(u"created_at"));
            }
        }
        for (const SharedImportValueV1* mapping : ofKind(ImportWriteKind::mapping)) {
            if (stored(*mapping) == nullptr) {
                insert(importWriteStage(*mapping, {{"status", "archived"},
                                                   {"archived_at", archivedInstant(*mapping)}}));
            }
        }
    }

    void writeRows() {
        QSet<QString> linkedRows;
        for (const SharedImportValueV1* link : ofKind(ImportWriteKind::link)) {
            if (stored(*link) == nullptr) {
                linkedRows.insert(link->required(u"row_id"));
            }
        }
        for (const SharedImportValueV1* row : ofKind(ImportWriteKind::row)) {
            const SharedImportValueV1* before = stored(*row);
            const bool ready =
                linkedRows.contains(row->id()) ||
                (before != nullptr && before->text(u"mapping_id") != row->text(u"mapping_id"));
            const SharedImportValueV1 written =
                ready ? importWriteStage(*row, {{"status", "ready"}}) : *row;
            if (before == nullptr) {
                const auto mappingId = row->text(u"mapping_id");
                const SharedImportValueV1* mapping =
                    mappingId ? target_.find(ImportWriteKind::mapping, *mappingId) : nullptr;
                if (mapping != nullptr) {
                    setMapping(mapping->id(), true);
                }
                insert(written);
                if (mapping != nullptr) {
                    setMapping(mapping->id(), false, archivedInstant(*mapping));
                }
            } else if (written.digest() != before->digest()) {
                transaction_.execute(
                    QStringLiteral("UPDATE import_rows SET mapping_id=?,property_id=?,status=?,"
                                   "updated_at=? WHERE id=?"),
                    {importWriteText(written.text(u"mapping_id")),
                     importWriteText(written.text(u"property_id")), written.required(u"status"),
                     written.required(u"updated_at"), written.id()});
            }
        }
    }

    void writeLinks() {
        for (const SharedImportValueV1* link : ofKind(ImportWriteKind::link)) {
            if (const SharedImportValueV1* before = stored(*link)) {
                if (before->digest() != link->digest()) {
                    transaction_.execute(
                        QStringLiteral(
                            "UPDATE import_record_links SET rolled_back_at=? WHERE id=?"),
                        {importWriteText(link->text(u"rolled_back_at")), link->id()});
                }
                continue;
            }
            writeNewLink(*link);
        }
    }

    void writeNewLink(const SharedImportValueV1& link) {
        const QString kind = link.required(u"record_kind");
        const QString table = importWriteRecordTable(kind);
        const bool expense = kind == u"expense";
        const QList<SqlRow> records = transaction_.select(
            QStringLiteral(
                "SELECT portfolio_id,updated_at,archived_at,source_kind,import_link_key") +
                (expense ? QStringLiteral(",authority_revision") : QString()) +
                QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id=?"),
            {link.required(u"record_id")});
        requireSync(records.size() == 1 && records.front().text(u"portfolio_id") == portfolio_,
                    "import_missing_linked_record");
        const SqlRow& record = records.front();
        const QString batchId = link.required(u"batch_id");
        if (kind == u"stay" && record.text(u"import_link_key") != batchId &&
            insertCancellationHistory(link)) {
            return;
        }
        const QString token = link.required(u"authority_token_at_commit");
        QString instant = token;
        bool current = true;
        qint64 revision = 0;
        if (expense) {
            const qsizetype colon = token.indexOf(u':');
            revision = token.left(colon).toLongLong();
            instant = token.mid(colon + 1);
            current = record.value(u"authority_revision").toLongLong() == revision &&
                      record.text(u"updated_at") == instant && record.isNull(u"archived_at");
        }
        if (current) {
            if (record.text(u"updated_at") == instant && record.isNull(u"archived_at")) {
                insert(link);
                return;
            }
            // The record as it stood at the commit, for the link's insert only.
            const QString id = link.required(u"record_id");
            transaction_.execute(
                QStringLiteral("UPDATE ") + table +
                    QStringLiteral(" SET updated_at=?,archived_at=NULL WHERE id=?"),
                {instant, id});
            insert(link);
            transaction_.execute(QStringLiteral("UPDATE ") + table +
                                     QStringLiteral(" SET updated_at=?,archived_at=? WHERE id=?"),
                                 {record.value(u"updated_at"), record.value(u"archived_at"), id});
            return;
        }
        // A link to an expense that has moved on since the commit: history only a load may write.
        requireSync(load_ != nullptr, "import_expense_authority_requires_rebase");
        requireSync(record.text(u"source_kind") == u"import" &&
                        record.text(u"import_link_key") == batchId &&
                        record.value(u"authority_revision").toLongLong() >= revision,
                    "import_historical_expense_source_invalid");
        const QList<SqlRow> sources = transaction_.select(
            QStringLiteral("SELECT r.id FROM import_rows r JOIN import_batches b ON "
                           "b.id=r.batch_id WHERE r.id=? AND r.batch_id=? AND b.portfolio_id=? AND "
                           "r.status='ready' AND b.preview_status='ready'"),
            {link.required(u"row_id"), batchId, portfolio_});
        requireSync(sources.size() == 1, "import_historical_row_source_invalid");
        insertUnguarded(link);
    }

    // The link inserted with the link guard suspended; the guard comes back also when the insert
    // fails, before the failure goes on.
    void insertUnguarded(const SharedImportValueV1& link) {
        load_->importCancellationLinkHistory();
        try {
            insert(link);
        } catch (...) {
            load_->restoreGuards();
            throw;
        }
        load_->restoreGuards();
    }

    // A stay link of a reservations row whose stay an earlier earnings import still carries.
    // True when the link went in here, false when the ordinary insert takes it.
    bool insertCancellationHistory(const SharedImportValueV1& link) {
        const SharedIncomeFamilyV1 income =
            importWriteOrThrow(SharedIncomeFamilyV1::capture(transaction_, target_.portfolioId()));
        const QString stayId = link.required(u"record_id");
        const SharedIncomeValueV1* stay = nullptr;
        const SharedIncomeValueV1* extension = nullptr;
        int stays = 0;
        int extensions = 0;
        for (const SharedIncomeValueV1& value : income.values()) {
            if (value.kind() == SharedIncomeValueV1::Kind::stay && value.text(u"id") == stayId) {
                stay = &value;
                ++stays;
            } else if (value.kind() == SharedIncomeValueV1::Kind::stayExtension &&
                       value.text(u"stay_id") == stayId) {
                extension = &value;
                ++extensions;
            }
        }
        requireSync(stays == 1 && extensions == 1, "import_cancellation_source_invalid");
        const auto group = extension->text(u"manual_entry_group_id");
        const bool reviewRecorded =
            !transaction_
                 .select(
                     QStringLiteral(
                         "SELECT id FROM audit_events WHERE portfolio_id=? AND "
                         "entity_type='manual_income_group' AND entity_id=? AND occurred_at=? "
                         "AND json_extract(metadata_json, '$.operation')='stay_dates_reviewed'"),
                     {portfolio_, importWriteText(group),
                      link.required(u"authority_token_at_commit")})
                 .isEmpty();
        if (auto valid = SharedImportCancellationV1::validate(target_, link, *stay, *extension,
                                                              reviewRecorded, false);
            !valid) {
            throw std::move(valid).error();
        }
        if (load_ == nullptr) {
            const QList<SqlRow> earnings = transaction_.select(
                QStringLiteral("SELECT r.id FROM import_rows r JOIN import_batches b ON "
                               "b.id=r.batch_id WHERE r.id=? AND b.id=? AND r.status='committed' "
                               "AND b.commit_status='committed' AND "
                               "b.rollback_status<>'rolledBack'"),
                {importWriteText(group), importWriteText(stay->text(u"import_link_key"))});
            requireSync(extension->text(u"lifecycle_state") == u"cancelled" && earnings.size() == 1,
                        "import_cancellation_history_requires_rebase");
            return false;
        }
        insertUnguarded(link);
        return true;
    }

    // A batch committed in the target but not yet in the database.
    bool committing(const QString& batchId) const {
        const SharedImportValueV1* batch = target_.find(ImportWriteKind::batch, batchId);
        const SharedImportValueV1* before = stored(ImportWriteKind::batch, batchId);
        return batch != nullptr && batch->required(u"commit_status") == u"committed" &&
               (before == nullptr || before->required(u"commit_status") != u"committed");
    }

    void setRowStatus(const SharedImportValueV1& row, const QString& status) {
        transaction_.execute(
            QStringLiteral("UPDATE import_rows SET status=?,updated_at=? WHERE id=?"),
            {status, row.required(u"updated_at"), row.id()});
    }

    void finishRows() {
        const auto rows = ofKind(ImportWriteKind::row);
        // Rows of a batch about to commit stand committed for the commit, even those that end
        // rolled back.
        for (const SharedImportValueV1* row : rows) {
            const QString status = row->required(u"status");
            setRowStatus(*row, status == u"rolledBack" && committing(row->required(u"batch_id"))
                                   ? QStringLiteral("committed")
                                   : status);
        }
        for (const SharedImportValueV1* batch : ofKind(ImportWriteKind::batch)) {
            const SharedImportValueV1* before = stored(*batch);
            const QString was =
                before != nullptr ? before->required(u"commit_status") : QStringLiteral("pending");
            if (batch->required(u"commit_status") != was) {
                transaction_.execute(
                    QStringLiteral("UPDATE import_batches SET commit_status=?,committed_at=? WHERE "
                                   "id=?"),
                    {batch->required(u"commit_status"),
                     importWriteText(batch->text(u"committed_at")), batch->id()});
            }
        }
        for (const SharedImportValueV1* row : rows) {
            setRowStatus(*row, row->required(u"status"));
        }
    }

    void finishBatches() {
        for (const SharedImportValueV1* batch : ofKind(ImportWriteKind::batch)) {
            const SharedImportValueV1* before = stored(*batch);
            const QString was = before != nullptr ? before->required(u"rollback_status")
                                                  : QStringLiteral("notRequested");
            if (batch->required(u"rollback_status") != was) {
                transaction_.execute(
                    QStringLiteral("UPDATE import_batches SET rollback_status=?,rolled_back_at=? "
                                   "WHERE id=?"),
                    {batch->required(u"rollback_status"),
                     importWriteText(batch->text(u"rolled_back_at")), batch->id()});
            }
            transaction_.execute(
                QStringLiteral("UPDATE import_batches SET commit_idempotency_key=?,"
                               "rollback_idempotency_key=?,committed_at=?,rolled_back_at=?,"
                               "updated_at=? WHERE id=?"),
                {importWriteText(batch->text(u"commit_idempotency_key")),
                 importWriteText(batch->text(u"rollback_idempotency_key")),
                 importWriteText(batch->text(u"committed_at")),
                 importWriteText(batch->text(u"rolled_back_at")), batch->required(u"updated_at"),
                 batch->id()});
        }
    }

    // Every mapping passes through active once, one at a time, to take its own archived instant
    // and updated_at; then the active ones are activated.
    void finishMappings() {
        const auto mappings = ofKind(ImportWriteKind::mapping);
        for (const SharedImportValueV1* mapping : mappings) {
            setMapping(mapping->id(), true);
            transaction_.execute(
                QStringLiteral("UPDATE import_listing_mappings SET status=?,archived_at=?,"
                               "updated_at=? WHERE id=?"),
                {QStringLiteral("archived"), archivedInstant(*mapping),
                 mapping->required(u"updated_at"), mapping->id()});
        }
        for (const SharedImportValueV1* mapping : mappings) {
            if (mapping->required(u"status") == u"active") {
                setMapping(mapping->id(), true);
            }
        }
    }

    SyncTransaction& transaction_;
    const SharedImportsV1& target_;
    std::shared_ptr<HistoricalFinancialLoadV1> load_;
    QString portfolio_;
    QHash<QString, const SharedImportValueV1*> current_;
};

}  // namespace

void CanonicalImportFamilyV1::materialize(PortfolioPersistenceGateway& gateway,
                                          SyncTransaction& transaction,
                                          const SharedImportsV1& family,
                                          const std::function<void()>& writeLinkedRecords) const {
    requireSync(transaction.isActive(), "transaction_ended");
    transaction.requireDatabase(gateway.database());
    ImportWrite(transaction, family, HistoricalFinancialLoadV1::current(gateway, transaction))
        .run(writeLinkedRecords);
}

}  // namespace corvel::data
