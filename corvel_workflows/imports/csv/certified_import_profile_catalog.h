#pragma once

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/imports/import_enums.h"
#include "corvel_workflows/imports/contracts/import_listing_platform_key.h"
#include "corvel_workflows/imports/csv/csv_import_profile.h"

#include <QList>
#include <QString>

#include <expected>

namespace corvel::workflows {

struct CertifiedImportProfileVersion {
    CsvImportProfile profile;
    // The version offered for detection.
    bool current = false;
};

struct CertifiedImportProfileFamily {
    ImportListingPlatformKey platform;
    QString profileId;
    QString familyId;
    // Oldest first.
    QList<CertifiedImportProfileVersion> versions;
};

struct CertifiedImportProfileMetadata {
    ImportListingPlatformKey platform;
    QString profileId;
    domain::ImportProfileSupportState supportState;
    bool current = false;

    friend bool operator==(const CertifiedImportProfileMetadata&,
                           const CertifiedImportProfileMetadata&) = default;
};

// "import_profile_catalog_invalid", "import_profile_not_registered" or
// "import_profile_catalog_ambiguous".
struct CertifiedImportProfileCatalogFailure {
    QString code;

    friend bool operator==(const CertifiedImportProfileCatalogFailure&,
                           const CertifiedImportProfileCatalogFailure&) = default;
};

template <typename T>
using CertifiedImportProfileCatalogResult = std::expected<T, CertifiedImportProfileCatalogFailure>;

enum class CertifiedImportProfileCatalogIssue {
    emptyCatalog,
    invalidStableIdentifier,
    duplicateCompatibleShape,
    duplicateProfileId,
    emptyVersionHistory,
    profileIdMismatch,
    duplicateSemanticVersion,
    invalidSemanticVersion,
    reportFamilyMismatch,
    duplicateDetectionSignature,
    currentDetectionCandidateCount
};

base::EnumTextTable enumTextTable(CertifiedImportProfileCatalogIssue);

// The profile families whose exact layouts the import accepts. The catalogue checks itself once
// when it is built; a catalogue with issues answers every query with
// "import_profile_catalog_invalid" and never throws for its content.
class CertifiedImportProfileCatalog {
public:
    explicit CertifiedImportProfileCatalog(QList<CertifiedImportProfileFamily> families);

    // The built-in catalogue (earnings family, then reservations family), built on first use and
    // kept for the life of the process.
    static const CertifiedImportProfileCatalog& builtIn();

    const QList<CertifiedImportProfileFamily>& families() const { return families_; }
    // Sorted by member name; empty for a sound catalogue.
    const QList<CertifiedImportProfileCatalogIssue>& issues() const { return issues_; }
    bool isValid() const { return issues_.isEmpty(); }

    CertifiedImportProfileCatalogResult<CertifiedImportProfileFamily> familyForProfileId(
        const QString& profileId) const;
    CertifiedImportProfileCatalogResult<CertifiedImportProfileMetadata> currentMetadataForProfileId(
        const QString& profileId) const;
    // The current version of every family, sorted by profile id and then version (as text).
    CertifiedImportProfileCatalogResult<QList<CsvImportProfile>> currentDetectionProfiles() const;

    // Header rule code, sorted delimiters and sorted required keys joined by "|"; compared among
    // the current versions only.
    static QString detectionSignature(const CsvImportProfile& profile);

private:
    QList<CertifiedImportProfileFamily> families_;
    QList<CertifiedImportProfileCatalogIssue> issues_;
};

}  // namespace corvel::workflows
