#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/document_extraction_mapping.h"
#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace corvel::data {

using document_frame::DocumentPersistenceFailureKind;
using document_frame::refuse;
using domain::DocumentCandidateBatchItem;
using domain::DocumentCandidateFieldRecord;
using domain::DocumentPageProcessingState;
using domain::DomainId;

namespace {

constexpr char kBatchReceiptConflict[] = "document_candidate_projection_receipt_conflict";
constexpr char kBatchIdempotencyConflict[] = "document_candidate_idempotency_conflict";
constexpr char kBatchPageNotFound[] = "document_candidate_projection_page_not_found";
constexpr char kBatchPageTransition[] = "document_candidate_projection_page_transition_invalid";

[[noreturn]] void batchRefuseInput(const char* code) {
    refuse(DocumentPersistenceFailureKind::invalidInput, code);
}

bool batchIsQualityCode(const QString& code) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("DOC_[A-Z0-9_]{1,76}|[a-z][a-z0-9_]{0,79}")));
    return pattern.match(code).hasMatch();
}

bool batchSafeCodes(const QStringList& codes) {
    if (codes.size() > 20) {
        return false;
    }
    QSet<QString> seen;
    for (const QString& code : codes) {
        if (!batchIsQualityCode(code) || seen.contains(code)) {
            return false;
        }
        seen.insert(code);
    }
    return true;
}

// A region is an object of numbers under the keys of a box; ranges are the reader's concern.
bool batchRegionValid(const std::optional<QString>& region) {
    if (!region) {
        return true;
    }
    if (region->size() > 1000) {
        return false;
    }
    const auto parsed = base::readJson(region->toUtf8());
    const base::JsonObject* object = parsed ? parsed->toObject() : nullptr;
    if (object == nullptr) {
        return false;
    }
    static const QSet<QString> keys{QStringLiteral("x"), QStringLiteral("y"),
                                    QStringLiteral("width"), QStringLiteral("height"),
                                    QStringLiteral("rotation")};
    for (const QString& key : object->keys()) {
        const base::JsonValue* value = object->find(key);
        if (!keys.contains(key) || value == nullptr ||
            !(value->isInteger() || value->isBigInteger() || value->isReal())) {
            return false;
        }
    }
    return true;
}

void batchValidateItem(const DocumentCandidateBatchItem& item) {
    document_frame::requireText(item.localKey, 80, "document_candidate_batch_key_invalid");
    document_frame::requireText(item.idempotencyKey, 120, "document_candidate_idempotency_invalid");
    document_frame::requireText(item.fieldKind, 80, "document_candidate_field_invalid");
    document_frame::requireText(item.ruleVersion, 40, "document_candidate_rule_invalid");
    if (item.normalizedValue && (item.normalizedValue->size() > 2000 ||
                                 item.issueState == domain::CandidateIssueState::missing)) {
        batchRefuseInput("document_candidate_invalid");
    }
    if (item.conflictGroupKey) {
        document_frame::requireText(*item.conflictGroupKey, 120,
                                    "document_candidate_conflict_group_invalid");
    }
    if (!batchSafeCodes(item.qualityCodes)) {
        batchRefuseInput("document_candidate_quality_codes_invalid");
    }
    if (!batchRegionValid(item.sourceRegionJson)) {
        batchRefuseInput("document_source_region_invalid");
    }
}

void batchValidate(const domain::AddDocumentCandidateBatchCommand& command) {
    if (command.items.size() > 200 || (command.pageState != DocumentPageProcessingState::complete &&
                                       command.pageState != DocumentPageProcessingState::partial)) {
        batchRefuseInput("document_candidate_batch_invalid");
    }
    QSet<QString> localKeys;
    QSet<QString> idempotencyKeys;
    for (const DocumentCandidateBatchItem& item : command.items) {
        batchValidateItem(item);
        if (localKeys.contains(item.localKey) || idempotencyKeys.contains(item.idempotencyKey)) {
            batchRefuseInput("document_candidate_batch_key_duplicate");
        }
        localKeys.insert(item.localKey);
        idempotencyKeys.insert(item.idempotencyKey);
    }
    for (const DocumentCandidateBatchItem& item : command.items) {
        QSet<QString> named;
        for (const QString& key : item.alternativeLocalKeys) {
            if (named.contains(key) || key == item.localKey || !localKeys.contains(key)) {
                batchRefuseInput("document_candidate_alternative_invalid");
            }
            named.insert(key);
        }
    }
}

QString batchCodesJson(const QStringList& codes) {
    base::JsonArray list;
    for (const QString& code : codes) {
        list.append(base::JsonValue(code));
    }
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(std::move(list))));
}

// Whether the stored candidate is what the item would have written on this page. Review state
// and disposition are left out: a page whose candidates were since reviewed still replays.
bool batchReplayPayloadMatches(const DocumentCandidateFieldRecord& stored, const DomainId& pageId,
                               const DocumentCandidateBatchItem& item,
                               bool allowDerivedConflict = false) {
    const auto& s = stored.fields();
    const bool issueMatches =
        s.issueState == item.issueState ||
        (allowDerivedConflict && !s.alternativeCandidateIds.isEmpty() &&
         item.normalizedValue.has_value() && s.issueState == domain::CandidateIssueState::conflict);
    return s.pageId == std::optional(pageId) && s.fieldKind == item.fieldKind &&
           s.valueType == item.valueType && s.normalizedValue == item.normalizedValue &&
           !s.safeDisplayValue && !s.confidenceBasisPoints &&
           s.sourceRegionJson == item.sourceRegionJson && s.qualityState == item.qualityState &&
           issueMatches && s.provenanceKind == item.provenanceKind &&
           s.ruleVersion == item.ruleVersion && s.qualityCodes == item.qualityCodes &&
           s.conflictGroupKey == item.conflictGroupKey &&
           s.idempotencyKey == std::optional(item.idempotencyKey);
}

bool batchDomainIdListContainsAll(const QStringList& list, const QStringList& wanted) {
    return std::all_of(wanted.cbegin(), wanted.cend(),
                       [&](const QString& id) { return list.contains(id); });
}

struct BatchPageState {
    QString processingState;
    QString jobStatus;
};

std::optional<BatchPageState> batchPageState(sqlite::Connection& connection,
                                             const domain::AddDocumentCandidateBatchCommand& c) {
    const auto row = document_frame::oneRow(
        connection,
        "SELECT pc.processing_state, j.status FROM document_page_checkpoints pc JOIN "
        "document_pages p ON p.id = pc.page_id AND p.job_id = pc.job_id JOIN "
        "document_extraction_jobs j ON j.id = pc.job_id WHERE pc.page_id = ? AND pc.job_id = ? "
        "AND j.portfolio_id = ?",
        c.pageId.text(), c.jobId.text(), c.context.portfolioId.text());
    if (!row) {
        return std::nullopt;
    }
    const SqlValue state = row->value(QStringLiteral("processing_state"));
    const SqlValue status = row->value(QStringLiteral("status"));
    const auto* stateText = std::get_if<QString>(&state);
    const auto* statusText = std::get_if<QString>(&status);
    return BatchPageState{stateText != nullptr ? *stateText : QString(),
                          statusText != nullptr ? *statusText : QString()};
}

constexpr char kBatchCandidateSelect[] =
    "SELECT f.*, k.idempotency_key AS candidate_idempotency_key FROM document_candidate_fields f "
    "LEFT JOIN document_candidate_idempotency k ON k.candidate_id = f.id AND k.job_id = f.job_id ";

QString batchIdText(const ResultRow& row) {
    const SqlValue id = row.value(QStringLiteral("id"));
    const auto* text = std::get_if<QString>(&id);
    return text != nullptr ? *text : QString();
}

// The first of the job's valued candidates of one field and rule stands against every later
// one, both ways; later candidates are not linked to each other.
void batchReconcileSameFieldAlternatives(sqlite::Connection& connection, const DomainId& jobId,
                                         const QList<DocumentCandidateBatchItem>& items,
                                         const QString& now) {
    QList<std::pair<QString, QString>> pairs;
    for (const DocumentCandidateBatchItem& item : items) {
        const std::pair<QString, QString> pair{item.fieldKind, item.ruleVersion};
        if (item.normalizedValue && !pairs.contains(pair)) {
            pairs.append(pair);
        }
    }
    if (pairs.isEmpty()) {
        return;
    }
    const auto profile = document_frame::oneRow(
        connection, "SELECT profile_id, profile_version FROM document_extraction_jobs WHERE id = ?",
        jobId.text());
    const auto profileText = [&](const char* column) {
        const SqlValue value = profile ? profile->value(QLatin1StringView(column)) : SqlValue();
        const auto* text = std::get_if<QString>(&value);
        return text != nullptr ? *text : QString();
    };
    const QString profileId = profileText("profile_id");
    const QString profileVersion = profileText("profile_version");
    // Utility bills of these profile versions list several services under one field on purpose.
    static const QHash<QString, QString> utilityVersions{
        {QStringLiteral("utility-bill-5"), QStringLiteral("1.5.0")},
        {QStringLiteral("utility-bill-6"), QStringLiteral("1.6.0")},
        {QStringLiteral("utility-bill-7"), QStringLiteral("1.7.0")}};
    for (const auto& [fieldKind, ruleVersion] : pairs) {
        if (fieldKind == QLatin1String("utility_services") &&
            utilityVersions.contains(ruleVersion) &&
            profileId == QLatin1String("DOC_UTILITY_BILL") &&
            profileVersion == utilityVersions.value(ruleVersion)) {
            continue;
        }
        const QList<ResultRow> rows = document_frame::allRows(
            connection,
            "SELECT id FROM document_candidate_fields WHERE job_id = ? AND field_kind = ? AND "
            "rule_version = ? AND normalized_value IS NOT NULL ORDER BY rowid",
            jobId.text(), fieldKind, ruleVersion);
        if (rows.size() < 2) {
            continue;
        }
        const QString first = batchIdText(rows.front());
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QString later = batchIdText(rows[i]);
            for (const auto& [from, to] : {std::pair{first, later}, std::pair{later, first}}) {
                persistence_raise::need(connection.run(
                    "INSERT INTO document_candidate_alternatives (candidate_id, "
                    "alternative_candidate_id, created_at) VALUES (?, ?, ?) ON CONFLICT "
                    "(candidate_id, alternative_candidate_id) DO NOTHING",
                    from, to, now));
            }
        }
    }
}

void batchCompletePage(sqlite::Connection& connection,
                       const domain::AddDocumentCandidateBatchCommand& command,
                       const QString& now) {
    const auto state = batchPageState(connection, command);
    if (!state) {
        refuse(DocumentPersistenceFailureKind::notFound, kBatchPageNotFound);
    }
    const QString wanted = base::enumText(command.pageState);
    if (state->processingState == wanted) {
        return;
    }
    if (state->processingState != QLatin1String("processing") ||
        state->jobStatus != QLatin1String("running")) {
        refuse(DocumentPersistenceFailureKind::invalidTransition, kBatchPageTransition);
    }
    if (document_frame::changeRows(
            connection,
            "UPDATE document_page_checkpoints SET processing_state = ?, updated_at = ? WHERE "
            "page_id = ? AND job_id = ? AND processing_state = 'processing'",
            wanted, now, command.pageId.text(), command.jobId.text()) != 1) {
        refuse(DocumentPersistenceFailureKind::conflict,
               "document_candidate_projection_page_conflict");
    }
}

}  // namespace

SqlDocumentRepository::Result<QList<DocumentCandidateFieldRecord>>
SqlDocumentRepository::addCandidateBatch(const domain::AddDocumentCandidateBatchCommand& command) {
    return document_frame::guarded<QList<DocumentCandidateFieldRecord>>([&] {
        batchValidate(command);
        sqlite::Connection& connection = database_->connection();
        const QString now = document_frame::stamp(command.context.occurredAt);
        const QList<DocumentCandidateBatchItem>& items = command.items;
        return document_frame::inWrite(connection, [&]() -> QList<DocumentCandidateFieldRecord> {
            const auto state = batchPageState(connection, command);
            if (!state) {
                refuse(DocumentPersistenceFailureKind::notFound, kBatchPageNotFound);
            }
            const QList<ResultRow> storedRows =
                document_frame::allRows(connection,
                                        QByteArray(kBatchCandidateSelect) +
                                            "WHERE f.job_id = ? AND f.page_id = ? ORDER "
                                            "BY f.id",
                                        command.jobId.text(), command.pageId.text());
            const bool running = state->jobStatus == QLatin1String("running");
            const QString& pageState = state->processingState;
            const bool processing = pageState == QLatin1String("processing");
            const bool closed =
                pageState == QLatin1String("complete") || pageState == QLatin1String("partial");
            if (processing && running && !storedRows.isEmpty()) {
                refuse(DocumentPersistenceFailureKind::conflict, kBatchReceiptConflict);
            }
            if ((processing && !running) || (!processing && !closed) ||
                (closed && pageState != base::enumText(command.pageState))) {
                refuse(DocumentPersistenceFailureKind::invalidTransition, kBatchPageTransition);
            }

            if (processing) {
                // A first write: no key of the batch may be in use anywhere in the job.
                qsizetype used = 0;
                for (const DocumentCandidateBatchItem& item : items) {
                    if (document_frame::oneRow(connection,
                                               "SELECT candidate_id FROM "
                                               "document_candidate_idempotency WHERE job_id = ? "
                                               "AND idempotency_key = ?",
                                               command.jobId.text(), item.idempotencyKey)) {
                        ++used;
                    }
                }
                if (used > 0) {
                    refuse(DocumentPersistenceFailureKind::conflict,
                           used == items.size() ? kBatchIdempotencyConflict
                                                : "document_candidate_batch_partial_replay");
                }
                QList<DomainId> ids;
                QHash<QString, QString> idByLocalKey;
                for (const DocumentCandidateBatchItem& item : items) {
                    ids.append(idGenerator_->next());
                    idByLocalKey.insert(item.localKey, ids.back().text());
                }
                for (qsizetype i = 0; i < items.size(); ++i) {
                    const DocumentCandidateBatchItem& item = items[i];
                    persistence_raise::need(connection.run(
                        "INSERT INTO document_candidate_fields (id, job_id, page_id, field_kind, "
                        "normalized_value, safe_display_value, source_region_json, "
                        "confidence_basis_points, quality_state, issue_state, review_state, "
                        "created_at, updated_at, value_type, provenance_kind, rule_version, "
                        "quality_codes_json, conflict_group_key, disposition) VALUES (?, ?, ?, ?, "
                        "?, NULL, ?, NULL, ?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?, 'unresolved')",
                        ids[i].text(), command.jobId.text(), command.pageId.text(), item.fieldKind,
                        item.normalizedValue, item.sourceRegionJson,
                        base::enumText(item.qualityState), base::enumText(item.issueState), now,
                        now, base::enumText(item.valueType), base::enumText(item.provenanceKind),
                        item.ruleVersion, batchCodesJson(item.qualityCodes),
                        item.conflictGroupKey));
                    persistence_raise::need(connection.run(
                        "INSERT INTO document_candidate_idempotency (job_id, idempotency_key, "
                        "candidate_id, created_at) VALUES (?, ?, ?, ?)",
                        command.jobId.text(), item.idempotencyKey, ids[i].text(), now));
                }
                for (qsizetype i = 0; i < items.size(); ++i) {
                    for (const QString& key : items[i].alternativeLocalKeys) {
                        persistence_raise::need(connection.run(
                            "INSERT INTO document_candidate_alternatives (candidate_id, "
                            "alternative_candidate_id, created_at) VALUES (?, ?, ?)",
                            ids[i].text(), idByLocalKey.value(key), now));
                    }
                }
                batchReconcileSameFieldAlternatives(connection, command.jobId, items, now);
                batchCompletePage(connection, command, now);
                const auto alternatives =
                    extraction_mapping::alternativesForJob(connection, command.jobId);
                QList<DocumentCandidateFieldRecord> records;
                for (const DomainId& id : ids) {
                    records.append(extraction_mapping::candidateFromRow(
                        document_frame::oneRow(connection,
                                               QByteArray(kBatchCandidateSelect) + "WHERE f.id = ?",
                                               id.text())
                            .value(),
                        alternatives.value(id.text()), true));
                }
                return records;
            }

            // A replay: the stored candidates must be the batch's, one to one.
            QHash<QString, const ResultRow*> storedByKey;
            for (const ResultRow& row : storedRows) {
                const SqlValue key = row.value(QStringLiteral("candidate_idempotency_key"));
                const auto* text = std::get_if<QString>(&key);
                if (text == nullptr || storedByKey.contains(*text)) {
                    refuse(DocumentPersistenceFailureKind::conflict, kBatchReceiptConflict);
                }
                storedByKey.insert(*text, &row);
            }
            if (storedRows.size() != items.size()) {
                refuse(DocumentPersistenceFailureKind::conflict, kBatchReceiptConflict);
            }
            QList<const ResultRow*> matched;
            QHash<QString, QString> idByLocalKey;
            QHash<QString, const DocumentCandidateBatchItem*> itemById;
            for (const DocumentCandidateBatchItem& item : items) {
                const ResultRow* row = storedByKey.value(item.idempotencyKey);
                if (row == nullptr) {
                    refuse(DocumentPersistenceFailureKind::conflict, kBatchReceiptConflict);
                }
                const DocumentCandidateFieldRecord bare =
                    extraction_mapping::candidateFromRow(*row, {}, true);
                if (!batchReplayPayloadMatches(bare, command.pageId, item)) {
                    refuse(DocumentPersistenceFailureKind::conflict, kBatchIdempotencyConflict);
                }
                matched.append(row);
                idByLocalKey.insert(item.localKey, bare.fields().id.text());
                itemById.insert(bare.fields().id.text(), &item);
            }
            batchReconcileSameFieldAlternatives(connection, command.jobId, items, now);
            const auto alternatives =
                extraction_mapping::alternativesForJob(connection, command.jobId);
            QList<DocumentCandidateFieldRecord> records;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const DocumentCandidateBatchItem& item = items[i];
                const QString id = batchIdText(*matched[i]);
                DocumentCandidateFieldRecord record =
                    extraction_mapping::candidateFromRow(*matched[i], alternatives.value(id), true);
                QStringList declared;
                for (const QString& key : item.alternativeLocalKeys) {
                    declared.append(idByLocalKey.value(key));
                }
                QStringList actual;
                for (const DomainId& other : record.fields().alternativeCandidateIds) {
                    actual.append(other.text());
                }
                const bool foreignRival =
                    std::any_of(actual.cbegin(), actual.cend(), [&](const QString& other) {
                        const DocumentCandidateBatchItem* rival = itemById.value(other);
                        return rival != nullptr && rival->fieldKind != item.fieldKind &&
                               !declared.contains(other);
                    });
                if (foreignRival ||
                    !batchReplayPayloadMatches(record, command.pageId, item, true) ||
                    !batchDomainIdListContainsAll(actual, declared)) {
                    refuse(DocumentPersistenceFailureKind::conflict, kBatchIdempotencyConflict);
                }
                records.append(std::move(record));
            }
            batchCompletePage(connection, command, now);
            return records;
        });
    });
}

}  // namespace corvel::data
