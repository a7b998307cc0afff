#pragma once

#include "corvel_data/replica/shared_imports_v1.h"

#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

namespace corvel::data::testing {

namespace import_ids {
inline const QString portfolio = QStringLiteral("01890a5d-ac96-7000-8000-000000000001");
inline const QString listing = QStringLiteral("01890a5d-ac96-7000-8000-000000000002");
inline const QString batch = QStringLiteral("01890a5d-ac96-7000-8000-0000000000b1");
inline const QString mapping = QStringLiteral("01890a5d-ac96-7000-8000-0000000000a1");
inline const QString row = QStringLiteral("01890a5d-ac96-7000-8000-0000000000c1");
inline const QString skippedRow = QStringLiteral("01890a5d-ac96-7000-8000-0000000000c2");
inline const QString link = QStringLiteral("01890a5d-ac96-7000-8000-0000000000d1");
inline const QString stay = QStringLiteral("01890a5d-ac96-7000-8000-0000000000e1");
inline const QString at = QStringLiteral("2025-06-01T10:00:00.000Z");
inline const QString later = QStringLiteral("2025-06-02T10:00:00.000Z");
}  // namespace import_ids

using ImportKind = SharedImportValueV1::Kind;
using ImportContents = QList<std::pair<ImportKind, sync::CanonicalMap>>;

inline sync::CanonicalMap importWith(sync::CanonicalMap map, const sync::CanonicalMap& changes) {
    for (const auto& [key, value] : changes.members()) {
        map.insert(key, value);
    }
    return map;
}

// A batch committed at `later`, not rolled back.
inline sync::CanonicalMap batchContent(const sync::CanonicalMap& changes = {}) {
    using namespace import_ids;
    return importWith({{"codec_version", "1"},
                       {"id", batch},
                       {"portfolio_id", portfolio},
                       {"source_profile_id", "airbnb_earnings_us_en"},
                       {"source_profile_version", "2024-1"},
                       {"file_hash", QString(64, u'a')},
                       {"file_duplicate_decision", "none"},
                       {"preview_status", "ready"},
                       {"commit_status", "committed"},
                       {"rollback_status", "notRequested"},
                       {"idempotency_key", "preview-1"},
                       {"commit_idempotency_key", "commit-1"},
                       {"rollback_idempotency_key", sync::CanonicalValue()},
                       {"created_at", at},
                       {"updated_at", later},
                       {"committed_at", later},
                       {"rolled_back_at", sync::CanonicalValue()}},
                      changes);
}

// A confirmed, active mapping of listing key "L-1" to the listing.
inline sync::CanonicalMap mappingContent(const sync::CanonicalMap& changes = {}) {
    using namespace import_ids;
    return importWith({{"codec_version", "1"},
                       {"id", mapping},
                       {"portfolio_id", portfolio},
                       {"source_profile_id", "airbnb_earnings_us_en"},
                       {"source_listing_key", "L-1"},
                       {"property_id", listing},
                       {"state", "confirmed"},
                       {"status", "active"},
                       {"user_confirmed", true},
                       {"version", "1"},
                       {"source_provenance", "user"},
                       {"created_at", at},
                       {"updated_at", at},
                       {"archived_at", sync::CanonicalValue()}},
                      changes);
}

// A committed row of the batch at index 0, through the mapping.
inline sync::CanonicalMap rowContent(const sync::CanonicalMap& changes = {}) {
    using namespace import_ids;
    return importWith({{"codec_version", "1"},
                       {"id", row},
                       {"batch_id", batch},
                       {"row_index", "0"},
                       {"row_fingerprint", QString(64, u'1')},
                       {"sanitized_row_identity", "kind:e|ref:" + QString(64, u'2')},
                       {"source_listing_key", "L-1"},
                       {"mapping_id", mapping},
                       {"property_id", listing},
                       {"duplicate_decision", "none"},
                       {"status", "committed"},
                       {"local_start_date", "2025-06-01"},
                       {"local_end_exclusive_date", "2025-06-04"},
                       {"currency_code", "USD"},
                       {"gross_amount_minor", "30000"},
                       {"platform_fee_minor", "-4500"},
                       {"nightly_source_version", sync::CanonicalValue()},
                       {"created_at", at},
                       {"updated_at", later}},
                      changes);
}

// The stay link of the committed row.
inline sync::CanonicalMap linkContent(const sync::CanonicalMap& changes = {}) {
    using namespace import_ids;
    return importWith({{"codec_version", "1"},
                       {"id", link},
                       {"portfolio_id", portfolio},
                       {"batch_id", batch},
                       {"row_id", row},
                       {"record_kind", "stay"},
                       {"record_id", stay},
                       {"authority_token_at_commit", at},
                       {"idempotency_key", "link-1"},
                       {"created_at", later},
                       {"rolled_back_at", sync::CanonicalValue()}},
                      changes);
}

// A committed batch with a mapping, one committed row with its link and one skipped row.
inline ImportContents consistentImports() {
    using namespace import_ids;
    return {
        {ImportKind::batch, batchContent()},
        {ImportKind::mapping, mappingContent()},
        {ImportKind::row, rowContent()},
        {ImportKind::row, rowContent({{"id", skippedRow},
                                      {"row_index", "1"},
                                      {"row_fingerprint", QString(64, u'3')},
                                      {"mapping_id", sync::CanonicalValue()},
                                      {"property_id", sync::CanonicalValue()},
                                      {"status", "skipped"}})},
        {ImportKind::link, linkContent()},
    };
}

inline SharedImportValueV1 importValue(ImportKind kind, const sync::CanonicalMap& content) {
    auto value = SharedImportValueV1::decodeKind(kind, content);
    if (!value) {
        throw std::runtime_error("import value: " + value.error().code.toStdString());
    }
    return std::move(*value);
}

inline std::expected<SharedImportsV1, sync::SyncFailure> importFamily(
    const ImportContents& contents, const QString& portfolio = import_ids::portfolio) {
    QList<SharedImportValueV1> values;
    for (const auto& [kind, content] : contents) {
        values << importValue(kind, content);
    }
    return SharedImportsV1::create(domain::DomainId::parse(portfolio).value(), values);
}

}  // namespace corvel::data::testing
