#include "corvel_domain/documents/contracts/document_selection_manifest.h"

#include "corvel_base/crypto/sha256.h"

#include <algorithm>

namespace corvel::domain {
namespace {

QList<DomainId> sortedIds(QList<DomainId> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

base::JsonArray selectionIdArray(const QList<DomainId>& ids) {
    base::JsonArray array;
    for (const DomainId& id : ids) {
        array.append(id.text());
    }
    return array;
}

base::JsonValue optionalTextValue(const std::optional<QString>& text) {
    return text ? base::JsonValue(*text) : base::JsonValue();
}

QString representationText(const DocumentSelectionManifestEntry& entry) {
    return entry.byteReference()
               ? documentByteRepresentationWireText(entry.byteReference()->representation)
               : QString();
}

}  // namespace

QString documentManifestConsumerWireText(DocumentManifestConsumer consumer) {
    return consumer == DocumentManifestConsumer::accountantPackage
               ? QStringLiteral("accountant_package")
               : QStringLiteral("encrypted_backup");
}

QString documentManifestEntryAvailabilityWireText(DocumentManifestEntryAvailability availability) {
    switch (availability) {
        case DocumentManifestEntryAvailability::available:
            return QStringLiteral("available");
        case DocumentManifestEntryAvailability::archived:
            return QStringLiteral("archived");
        case DocumentManifestEntryAvailability::missingBytes:
            return QStringLiteral("missing_bytes");
        case DocumentManifestEntryAvailability::hashMismatch:
            return QStringLiteral("hash_mismatch");
        case DocumentManifestEntryAvailability::invalidMetadata:
            return QStringLiteral("invalid_metadata");
    }
    return {};
}

base::JsonObject DocumentManifestPageEntry::toCanonicalMap() const {
    return base::JsonObject{
        {"page_id", pageId.text()},          {"page_index", pageIndex},
        {"metadata_sha256", metadataSha256}, {"metadata_byte_count", metadataByteCount},
        {"quality_state", qualityState},     {"processing_state", processingState}};
}

DocumentSelectionManifestEntry::DocumentSelectionManifestEntry(
    DomainId attachmentId, DomainId revisionId, QString safeLabel, QString role,
    std::optional<QString> profileId, std::optional<QString> extractionStatus,
    DocumentManifestEntryAvailability availability, std::optional<QString> expectedSha256,
    qint64 expectedByteCount, std::optional<DocumentByteReference> byteReference,
    QList<DomainId> ownerLinkIds, QList<DomainId> recordLinkIds, QList<DomainId> confirmationIds,
    QList<DocumentManifestPageEntry> pages, QStringList safeFindingCodes)
    : attachmentId_(std::move(attachmentId)),
      revisionId_(std::move(revisionId)),
      safeLabel_(std::move(safeLabel)),
      role_(std::move(role)),
      profileId_(std::move(profileId)),
      extractionStatus_(std::move(extractionStatus)),
      availability_(availability),
      expectedSha256_(std::move(expectedSha256)),
      expectedByteCount_(expectedByteCount),
      byteReference_(std::move(byteReference)),
      ownerLinkIds_(sortedIds(std::move(ownerLinkIds))),
      recordLinkIds_(sortedIds(std::move(recordLinkIds))),
      confirmationIds_(sortedIds(std::move(confirmationIds))),
      pages_(std::move(pages)),
      safeFindingCodes_(std::move(safeFindingCodes)) {
    std::stable_sort(pages_.begin(), pages_.end(),
                     [](const DocumentManifestPageEntry& a, const DocumentManifestPageEntry& b) {
                         return a.pageIndex < b.pageIndex;
                     });
    std::sort(safeFindingCodes_.begin(), safeFindingCodes_.end());
    safeFindingCodes_.erase(std::unique(safeFindingCodes_.begin(), safeFindingCodes_.end()),
                            safeFindingCodes_.end());
}

base::JsonObject DocumentSelectionManifestEntry::toCanonicalMap() const {
    base::JsonArray pages;
    for (const DocumentManifestPageEntry& page : pages_) {
        pages.append(page.toCanonicalMap());
    }
    base::JsonArray codes;
    for (const QString& code : safeFindingCodes_) {
        codes.append(code);
    }
    return base::JsonObject{
        {"attachment_id", attachmentId_.text()},
        {"revision_id", revisionId_.text()},
        {"safe_label", safeLabel_},
        {"role", role_},
        {"profile_id", optionalTextValue(profileId_)},
        {"extraction_status", optionalTextValue(extractionStatus_)},
        {"availability", documentManifestEntryAvailabilityWireText(availability_)},
        {"expected_sha256", optionalTextValue(expectedSha256_)},
        {"expected_byte_count", expectedByteCount_},
        {"byte_reference",
         byteReference_ ? base::JsonValue(byteReference_->toCanonicalMap()) : base::JsonValue()},
        {"owner_link_ids", selectionIdArray(ownerLinkIds_)},
        {"record_link_ids", selectionIdArray(recordLinkIds_)},
        {"confirmation_ids", selectionIdArray(confirmationIds_)},
        {"pages", pages},
        {"safe_finding_codes", codes},
    };
}

DocumentSelectionManifest DocumentSelectionManifest::freeze(
    DocumentManifestConsumer consumer, QList<DocumentSelectionManifestEntry> entries,
    bool includeArchived, DomainId portfolioId, DomainId selectionId) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const DocumentSelectionManifestEntry& a, const DocumentSelectionManifestEntry& b) {
            if (a.revisionId().text() != b.revisionId().text()) {
                return a.revisionId().text() < b.revisionId().text();
            }
            return representationText(a) < representationText(b);
        });
    DocumentSelectionManifest manifest(std::move(selectionId), std::move(portfolioId), consumer,
                                       includeArchived, std::move(entries));
    for (const DocumentSelectionManifestEntry& entry : manifest.entries_) {
        if (entry.byteReference()) {
            manifest.availableByteCount_ += entry.byteReference()->byteCount;
        }
        if (entry.availability() != DocumentManifestEntryAvailability::available) {
            ++manifest.unavailableEntryCount_;
        }
    }
    manifest.manifestSha256_ =
        base::Sha256::hexDigest(base::writeCompactJson(manifest.mapWithoutDigest()));
    return manifest;
}

base::JsonObject DocumentSelectionManifest::mapWithoutDigest() const {
    base::JsonArray entries;
    for (const DocumentSelectionManifestEntry& entry : entries_) {
        entries.append(entry.toCanonicalMap());
    }
    return base::JsonObject{{"schema_version", schemaVersion()},
                            {"selection_id", selectionId_.text()},
                            {"portfolio_id", portfolioId_.text()},
                            {"consumer", documentManifestConsumerWireText(consumer_)},
                            {"include_archived", includeArchived_},
                            {"raw_ocr_included", false},
                            {"entries", entries},
                            {"available_byte_count", availableByteCount_},
                            {"unavailable_entry_count", unavailableEntryCount_}};
}

base::JsonObject DocumentSelectionManifest::toCanonicalMap() const {
    base::JsonObject map = mapWithoutDigest();
    map.insert(QStringLiteral("manifest_sha256"), manifestSha256_);
    return map;
}

}  // namespace corvel::domain
