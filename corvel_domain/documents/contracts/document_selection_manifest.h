#pragma once

#include "corvel_domain/documents/contracts/document_byte_reference.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace corvel::domain {

enum class DocumentManifestConsumer { accountantPackage, encryptedBackup };
enum class DocumentManifestEntryAvailability {
    available,
    archived,
    missingBytes,
    hashMismatch,
    invalidMetadata
};

QString documentManifestConsumerWireText(DocumentManifestConsumer consumer);
QString documentManifestEntryAvailabilityWireText(DocumentManifestEntryAvailability availability);

struct DocumentManifestPageEntry {
    DomainId pageId;
    int pageIndex = 0;
    QString metadataSha256{};
    qint64 metadataByteCount = 0;
    QString qualityState{};
    QString processingState{};

    base::JsonObject toCanonicalMap() const;
};

// One selected document. The id lists, pages and finding codes are normalised on
// construction so that equal selections give equal maps.
class DocumentSelectionManifestEntry {
public:
    DocumentSelectionManifestEntry(DomainId attachmentId, DomainId revisionId, QString safeLabel,
                                   QString role, std::optional<QString> profileId,
                                   std::optional<QString> extractionStatus,
                                   DocumentManifestEntryAvailability availability,
                                   std::optional<QString> expectedSha256, qint64 expectedByteCount,
                                   std::optional<DocumentByteReference> byteReference,
                                   QList<DomainId> ownerLinkIds, QList<DomainId> recordLinkIds,
                                   QList<DomainId> confirmationIds,
                                   QList<DocumentManifestPageEntry> pages,
                                   QStringList safeFindingCodes);

    const DomainId& attachmentId() const { return attachmentId_; }
    const DomainId& revisionId() const { return revisionId_; }
    const QString& safeLabel() const { return safeLabel_; }
    const QString& role() const { return role_; }
    const std::optional<QString>& profileId() const { return profileId_; }
    const std::optional<QString>& extractionStatus() const { return extractionStatus_; }
    DocumentManifestEntryAvailability availability() const { return availability_; }
    const std::optional<QString>& expectedSha256() const { return expectedSha256_; }
    qint64 expectedByteCount() const { return expectedByteCount_; }
    const std::optional<DocumentByteReference>& byteReference() const { return byteReference_; }
    const QList<DomainId>& ownerLinkIds() const { return ownerLinkIds_; }
    const QList<DomainId>& recordLinkIds() const { return recordLinkIds_; }
    const QList<DomainId>& confirmationIds() const { return confirmationIds_; }
    const QList<DocumentManifestPageEntry>& pages() const { return pages_; }
    const QStringList& safeFindingCodes() const { return safeFindingCodes_; }

    base::JsonObject toCanonicalMap() const;

private:
    DomainId attachmentId_;
    DomainId revisionId_;
    QString safeLabel_;
    QString role_;
    std::optional<QString> profileId_;
    std::optional<QString> extractionStatus_;
    DocumentManifestEntryAvailability availability_;
    std::optional<QString> expectedSha256_;
    qint64 expectedByteCount_;
    std::optional<DocumentByteReference> byteReference_;
    QList<DomainId> ownerLinkIds_;
    QList<DomainId> recordLinkIds_;
    QList<DomainId> confirmationIds_;
    QList<DocumentManifestPageEntry> pages_;
    QStringList safeFindingCodes_;
};

// The frozen selection of documents that a package or backup takes along, with a digest over
// its map so the consumer can prove that what it packed is what was selected.
class DocumentSelectionManifest {
public:
    static constexpr auto kSchemaVersion = "document-selection-manifest-v1";

    static DocumentSelectionManifest freeze(DocumentManifestConsumer consumer,
                                            QList<DocumentSelectionManifestEntry> entries,
                                            bool includeArchived, DomainId portfolioId,
                                            DomainId selectionId);

    QString schemaVersion() const { return QString::fromLatin1(kSchemaVersion); }
    const DomainId& selectionId() const { return selectionId_; }
    const DomainId& portfolioId() const { return portfolioId_; }
    DocumentManifestConsumer consumer() const { return consumer_; }
    bool includeArchived() const { return includeArchived_; }
    const QList<DocumentSelectionManifestEntry>& entries() const { return entries_; }
    qint64 availableByteCount() const { return availableByteCount_; }
    qint64 unavailableEntryCount() const { return unavailableEntryCount_; }
    const QString& manifestSha256() const { return manifestSha256_; }

    base::JsonObject toCanonicalMap() const;

private:
    DocumentSelectionManifest(DomainId selectionId, DomainId portfolioId,
                              DocumentManifestConsumer consumer, bool includeArchived,
                              QList<DocumentSelectionManifestEntry> entries)
        : selectionId_(std::move(selectionId)),
          portfolioId_(std::move(portfolioId)),
          consumer_(consumer),
          includeArchived_(includeArchived),
          entries_(std::move(entries)) {}

    base::JsonObject mapWithoutDigest() const;

    DomainId selectionId_;
    DomainId portfolioId_;
    DocumentManifestConsumer consumer_;
    bool includeArchived_;
    QList<DocumentSelectionManifestEntry> entries_;
    qint64 availableByteCount_ = 0;
    qint64 unavailableEntryCount_ = 0;
    QString manifestSha256_;
};

}  // namespace corvel::domain
