#include "corvel_data/replica/shared_imports_v1.h"

#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_sync_protocol/canonical/content_digest.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace corvel::data {

namespace {

using sync::SyncFailure;
using ImportsKind = SharedImportValueV1::Kind;
using ImportsFailure = std::unexpected<SyncFailure>;
using ImportsSelect = std::function<QList<SqlRow>(const QString&)>;

ImportsFailure importsFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

// The four capture queries, each with the portfolio id as its one parameter, in the order of
// ImportNativeRows. No ORDER BY: the family sorts its values itself.
const char* const importsQueries[] = {
    "SELECT r.id,r.portfolio_id,r.source_profile_id,r.source_profile_version,r.file_hash,"
    "r.file_duplicate_decision,r.preview_status,r.commit_status,r.rollback_status,"
    "r.idempotency_key,r.commit_idempotency_key,r.rollback_idempotency_key,r.created_at,"
    "r.updated_at,r.committed_at,r.rolled_back_at FROM import_batches r WHERE r.portfolio_id=?",
    "SELECT r.id,r.portfolio_id,r.source_profile_id,r.source_listing_key,r.property_id,r.state,"
    "r.status,r.user_confirmed,r.version,r.source_provenance,r.created_at,r.updated_at,"
    "r.archived_at FROM import_listing_mappings r WHERE r.portfolio_id=?",
    "SELECT r.id,r.batch_id,r.row_index,r.row_fingerprint,r.sanitized_row_identity,"
    "r.source_listing_key,r.mapping_id,r.property_id,r.duplicate_decision,r.status,"
    "r.local_start_date,r.local_end_exclusive_date,r.currency_code,r.gross_amount_minor,"
    "r.platform_fee_minor,r.nightly_source_version,r.created_at,r.updated_at FROM import_rows r "
    "JOIN import_batches b ON b.id=r.batch_id WHERE b.portfolio_id=?",
    "SELECT r.id,r.portfolio_id,r.batch_id,r.row_id,r.record_kind,r.record_id,"
    "r.authority_token_at_commit,r.idempotency_key,r.created_at,r.rolled_back_at FROM "
    "import_record_links r WHERE r.portfolio_id=?",
};

ImportNativeRows importsRows(const ImportsSelect& select) {
    ImportNativeRows rows;
    QList<SqlRow>* lists[] = {&rows.batches, &rows.mappings, &rows.rows, &rows.links};
    for (std::size_t index = 0; index < std::size(lists); ++index) {
        *lists[index] = select(QString::fromLatin1(importsQueries[index]));
    }
    return rows;
}

// What the per-batch rules need of one batch's rows and links.
struct ImportsBatchParts {
    QList<const SharedImportValueV1*> rows;
    QList<const SharedImportValueV1*> links;
};

// The cross-record check of one family: one pass over the sorted values, then one per batch.
class ImportsValidation {
public:
    ImportsValidation(const QString& portfolio, const QList<SharedImportValueV1>& values)
        : portfolio_(portfolio) {
        const qsizetype size = values.size();
        batches_.reserve(size);
        rows_.reserve(size);
        for (const SharedImportValueV1& value : values) {
            switch (value.kind()) {
                case ImportsKind::batch:
                    batches_.insert(value.id(), &value);
                    break;
                case ImportsKind::mapping:
                    mappings_.insert(value.id(), &value);
                    break;
                case ImportsKind::row:
                    rows_.insert(value.id(), &value);
                    break;
                case ImportsKind::link:
                    break;
            }
        }
        parts_.reserve(batches_.size());
        claims_.reserve(size * 2);
    }

    std::expected<void, SyncFailure> visit(const SharedImportValueV1& value) {
        switch (value.kind()) {
            case ImportsKind::batch:
                if (value.required(u"portfolio_id") != portfolio_ ||
                    !claim(u"batch-key:", value.required(u"idempotency_key"))) {
                    return importsFailure("invalid_import_batch_identity");
                }
                return {};
            case ImportsKind::mapping:
                return mapping(value);
            case ImportsKind::link:
                return link(value);
            case ImportsKind::row:
                return row(value);
        }
        return {};
    }

    // The rules of each batch over its own rows and links, batches by id.
    std::expected<void, SyncFailure> batches(const QList<SharedImportValueV1>& values) const {
        for (const SharedImportValueV1& batch : values) {
            if (batch.kind() != ImportsKind::batch) {
                continue;
            }
            const ImportsBatchParts parts = parts_.value(batch.id());
            if (parts.rows.isEmpty()) {
                return importsFailure("import_batch_rows_missing");
            }
            if (batch.required(u"commit_status") == u"committed") {
                if (!committed(batch, parts)) {
                    return importsFailure("import_commit_incomplete");
                }
            } else if (!parts.links.isEmpty()) {
                return importsFailure("import_links_before_commit");
            }
            if (batch.required(u"rollback_status") == u"rolledBack") {
                const bool linksRolledBack = std::all_of(
                    parts.links.cbegin(), parts.links.cend(),
                    [](const SharedImportValueV1* link) { return link->text(u"rolled_back_at"); });
                const bool rowsUncommitted = std::none_of(
                    parts.rows.cbegin(), parts.rows.cend(), [](const SharedImportValueV1* row) {
                        return row->required(u"status") == u"committed";
                    });
                if (!linksRolledBack || !rowsUncommitted) {
                    return importsFailure("import_rollback_incomplete");
                }
            }
        }
        return {};
    }

private:
    bool claim(QStringView kind, const QString& identity) {
        const QString claimed = kind.toString() + identity;
        if (claims_.contains(claimed)) {
            return false;
        }
        claims_.insert(claimed);
        return true;
    }

    std::expected<void, SyncFailure> mapping(const SharedImportValueV1& value) {
        if (value.required(u"portfolio_id") != portfolio_) {
            return importsFailure("invalid_import_mapping_identity");
        }
        if (value.required(u"status") != u"active") {
            return {};
        }
        const auto slot = sync::contentDigest(
            u"import_mapping_slot", sync::CanonicalList{value.required(u"source_profile_id"),
                                                        value.required(u"source_listing_key")});
        if (!slot || !claim(u"mapping-slot:", *slot)) {
            return importsFailure("invalid_import_mapping_identity");
        }
        return {};
    }

    std::expected<void, SyncFailure> link(const SharedImportValueV1& value) {
        const SharedImportValueV1* row = rows_.value(value.required(u"row_id"), nullptr);
        const QString batchId = value.required(u"batch_id");
        const QString status = row != nullptr ? row->required(u"status") : QString();
        if (row == nullptr || value.required(u"portfolio_id") != portfolio_ ||
            batchId != row->required(u"batch_id") ||
            !claim(u"link-key:", value.required(u"idempotency_key")) ||
            !claim(u"link-record:", batchId + u'|' + value.required(u"record_kind") + u'|' +
                                        value.required(u"record_id")) ||
            (status != u"committed" && status != u"rolledBack")) {
            return importsFailure("invalid_import_link_identity");
        }
        parts_[batchId].links.append(&value);
        return {};
    }

    std::expected<void, SyncFailure> row(const SharedImportValueV1& value) {
        const QString batchId = value.required(u"batch_id");
        const SharedImportValueV1* batch = batches_.value(batchId, nullptr);
        if (batch == nullptr ||
            !claim(u"row-index:", batchId + u'|' + value.required(u"row_index")) ||
            !claim(u"row-fingerprint:", batchId + u'|' + value.required(u"row_fingerprint"))) {
            return importsFailure("invalid_import_row_identity");
        }
        if (const auto mappingId = value.text(u"mapping_id")) {
            const SharedImportValueV1* mapping = mappings_.value(*mappingId, nullptr);
            if (mapping == nullptr || mapping->text(u"property_id") != value.text(u"property_id") ||
                mapping->required(u"source_profile_id") != batch->required(u"source_profile_id") ||
                mapping->required(u"source_listing_key") != value.required(u"source_listing_key") ||
                mapping->required(u"state") != u"confirmed" ||
                mapping->content().value(QStringLiteral("user_confirmed")).toBool() != true) {
                return importsFailure("invalid_import_row_mapping");
            }
        }
        parts_[batchId].rows.append(&value);
        return {};
    }

    static bool committed(const SharedImportValueV1& batch, const ImportsBatchParts& parts) {
        if (batch.required(u"preview_status") != u"ready" || parts.links.isEmpty()) {
            return false;
        }
        QSet<QString> linked;
        linked.reserve(parts.links.size());
        for (const SharedImportValueV1* link : parts.links) {
            linked.insert(link->required(u"row_id"));
        }
        return std::all_of(parts.rows.cbegin(), parts.rows.cend(),
                           [&linked](const SharedImportValueV1* row) {
                               const QString status = row->required(u"status");
                               if (status == u"skipped") {
                                   return true;
                               }
                               return (status == u"committed" || status == u"rolledBack") &&
                                      linked.contains(row->id());
                           });
    }

    QString portfolio_;
    QHash<QString, const SharedImportValueV1*> batches_;
    QHash<QString, const SharedImportValueV1*> mappings_;
    QHash<QString, const SharedImportValueV1*> rows_;
    QHash<QString, ImportsBatchParts> parts_;
    QSet<QString> claims_;
};

// Whether `current` may follow `previous`, two values of one entity key: provenance fixed,
// statuses only forward.
std::expected<void, SyncFailure> importsRetained(const SharedImportValueV1& previous,
                                                 const SharedImportValueV1& current) {
    if (previous.entityKey() != current.entityKey() || previous.kind() != current.kind()) {
        return importsFailure("import_identity_changed");
    }
    const QStringList& mutableFields = SharedImportValueV1::mutableFieldsOf(previous.kind());
    for (const auto& [field, value] : previous.content().members()) {
        if (!mutableFields.contains(field) && current.content().value(field) != value) {
            return importsFailure("import_provenance_changed");
        }
    }
    const auto was = [&previous](const char* field) {
        return previous.text(QString::fromLatin1(field));
    };
    const auto is = [&current](const char* field) {
        return current.text(QString::fromLatin1(field));
    };
    switch (previous.kind()) {
        case ImportsKind::batch: {
            const bool preview =
                was("preview_status") == is("preview_status") ||
                (was("preview_status") == u"mappingRequired" && is("preview_status") == u"ready");
            const bool commit =
                was("commit_status") != u"committed" || is("commit_status") == u"committed";
            const bool rollback =
                was("rollback_status") != u"rolledBack" || is("rollback_status") == u"rolledBack";
            if (!preview || !commit || !rollback) {
                return importsFailure("import_batch_history_requires_rebase");
            }
            return {};
        }
        case ImportsKind::row: {
            const bool unchanged =
                was("mapping_id") == is("mapping_id") && was("property_id") == is("property_id");
            const bool firstMapping = !was("mapping_id") && was("status") == u"mappingRequired" &&
                                      is("mapping_id").has_value();
            if (!unchanged && !firstMapping) {
                return importsFailure("import_mapping_history_requires_rebase");
            }
            return {};
        }
        case ImportsKind::link:
            if (was("rolled_back_at") && was("rolled_back_at") != is("rolled_back_at")) {
                return importsFailure("import_link_history_changed");
            }
            return {};
        case ImportsKind::mapping:
            return {};
    }
    return {};
}

}  // namespace

SharedImportsV1::SharedImportsV1(domain::DomainId portfolioId, QList<SharedImportValueV1> values)
    : portfolioId_(std::move(portfolioId)), values_(std::move(values)) {}

std::expected<SharedImportsV1, SyncFailure> SharedImportsV1::create(
    domain::DomainId portfolioId, QList<SharedImportValueV1> values) {
    std::sort(values.begin(), values.end(),
              [](const SharedImportValueV1& a, const SharedImportValueV1& b) {
                  return a.entityKey() < b.entityKey();
              });
    const auto repeated =
        std::adjacent_find(values.cbegin(), values.cend(),
                           [](const SharedImportValueV1& a, const SharedImportValueV1& b) {
                               return a.entityKey() == b.entityKey();
                           });
    if (repeated != values.cend()) {
        return importsFailure("duplicate_import_identity");
    }
    ImportsValidation validation(portfolioId.text(), values);
    for (const SharedImportValueV1& value : values) {
        if (auto visited = validation.visit(value); !visited) {
            return std::unexpected(std::move(visited).error());
        }
    }
    if (auto batches = validation.batches(values); !batches) {
        return std::unexpected(std::move(batches).error());
    }
    return SharedImportsV1(std::move(portfolioId), std::move(values));
}

const SharedImportValueV1* SharedImportsV1::find(SharedImportValueV1::Kind kind,
                                                 const QString& id) const {
    const QString entityKey = SharedImportValueV1::entityOf(kind) + u':' + id;
    const auto found = std::lower_bound(values_.cbegin(), values_.cend(), entityKey,
                                        [](const SharedImportValueV1& value, const QString& key) {
                                            return value.entityKey() < key;
                                        });
    return found != values_.cend() && found->entityKey() == entityKey ? &*found : nullptr;
}

std::expected<SharedImportsV1, SyncFailure> SharedImportsV1::decodeRows(
    domain::DomainId portfolioId, const ImportNativeRows& rows) {
    const std::pair<const char*, const QList<SqlRow>*> lists[] = {
        {"import_batches", &rows.batches},
        {"import_listing_mappings", &rows.mappings},
        {"import_rows", &rows.rows},
        {"import_record_links", &rows.links},
    };
    QList<SharedImportValueV1> values;
    values.reserve(rows.batches.size() + rows.mappings.size() + rows.rows.size() +
                   rows.links.size());
    for (const auto& [table, list] : lists) {
        const QString name = QString::fromLatin1(table);
        for (const SqlRow& row : *list) {
            auto value = decodeImportNativeRowV1(name, row);
            if (!value) {
                return std::unexpected(std::move(value).error());
            }
            values.append(std::move(*value));
        }
    }
    return create(std::move(portfolioId), std::move(values));
}

ImportNativeRows SharedImportsV1::captureRows(sqlite::Connection& connection,
                                              const domain::DomainId& portfolioId) {
    return importsRows([&](const QString& sql) {
        return selectRows(connection, sql.toUtf8(), {portfolioId.text()});
    });
}

std::expected<SharedImportsV1, SyncFailure> SharedImportsV1::capture(
    sqlite::Connection& connection, const domain::DomainId& portfolioId) {
    return decodeRows(portfolioId, captureRows(connection, portfolioId));
}

std::expected<SharedImportsV1, SyncFailure> SharedImportsV1::capture(
    SyncTransaction& transaction, const domain::DomainId& portfolioId) {
    return decodeRows(portfolioId, importsRows([&](const QString& sql) {
                          return transaction.select(sql, {portfolioId.text()});
                      }));
}

std::expected<sync::CanonicalList, SyncFailure> SharedImportsV1::changesSince(
    const SharedImportsV1& previous) const {
    if (previous.portfolioId_ != portfolioId_) {
        return importsFailure("wrong_import_portfolio");
    }
    QHash<QString, const SharedImportValueV1*> current;
    current.reserve(values_.size());
    for (const SharedImportValueV1& value : values_) {
        current.insert(value.entityKey(), &value);
    }
    QHash<QString, QString> previousDigests;
    previousDigests.reserve(previous.values_.size());
    for (const SharedImportValueV1& earlier : previous.values_) {
        const SharedImportValueV1* later = current.value(earlier.entityKey(), nullptr);
        if (later == nullptr) {
            return importsFailure("import_history_omitted");
        }
        if (auto retained = importsRetained(earlier, *later); !retained) {
            return std::unexpected(std::move(retained).error());
        }
        previousDigests.insert(earlier.entityKey(), earlier.digest());
    }
    sync::CanonicalList changes;
    for (const SharedImportValueV1& value : values_) {
        const auto earlier = previousDigests.constFind(value.entityKey());
        if (earlier == previousDigests.cend() || *earlier != value.digest()) {
            changes.append(value.change());
        }
    }
    return changes;
}

}  // namespace corvel::data
