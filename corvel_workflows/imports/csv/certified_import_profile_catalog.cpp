#include "corvel_workflows/imports/csv/certified_import_profile_catalog.h"

#include "corvel_workflows/imports/csv/certified_airbnb_profiles.h"
#include "corvel_workflows/imports/csv/csv_header_token.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <set>
#include <utility>

namespace corvel::workflows {
namespace {

using Issue = CertifiedImportProfileCatalogIssue;

constexpr base::EnumTextEntry kCatalogIssueEntries[]{
    {Issue::emptyCatalog, "emptyCatalog"},
    {Issue::invalidStableIdentifier, "invalidStableIdentifier"},
    {Issue::duplicateCompatibleShape, "duplicateCompatibleShape"},
    {Issue::duplicateProfileId, "duplicateProfileId"},
    {Issue::emptyVersionHistory, "emptyVersionHistory"},
    {Issue::profileIdMismatch, "profileIdMismatch"},
    {Issue::duplicateSemanticVersion, "duplicateSemanticVersion"},
    {Issue::invalidSemanticVersion, "invalidSemanticVersion"},
    {Issue::reportFamilyMismatch, "reportFamilyMismatch"},
    {Issue::duplicateDetectionSignature, "duplicateDetectionSignature"},
    {Issue::currentDetectionCandidateCount, "currentDetectionCandidateCount"},
};

const QString& catalogInvalidCode() {
    static const QString code = QStringLiteral("import_profile_catalog_invalid");
    return code;
}

bool catalogIsSemanticVersion(const QString& version) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?)"
        R"((?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)"));
    return pattern.match(version).hasMatch();
}

QStringList catalogSorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

QList<Issue> catalogIssues(const QList<CertifiedImportProfileFamily>& families) {
    std::set<Issue> issues;
    if (families.isEmpty()) {
        issues.insert(Issue::emptyCatalog);
    }
    QSet<QString> shapes;
    QSet<QString> profileIds;
    QSet<QString> signatures;
    for (const CertifiedImportProfileFamily& family : families) {
        if (!isStableImportKey(family.profileId) || !isStableImportKey(family.familyId)) {
            issues.insert(Issue::invalidStableIdentifier);
        }
        const QString shape =
            importListingPlatformKeyText(family.platform) + QLatin1Char('|') + family.familyId;
        if (shapes.contains(shape)) {
            issues.insert(Issue::duplicateCompatibleShape);
        }
        shapes.insert(shape);
        if (profileIds.contains(family.profileId)) {
            issues.insert(Issue::duplicateProfileId);
        }
        profileIds.insert(family.profileId);
        if (family.versions.isEmpty()) {
            issues.insert(Issue::emptyVersionHistory);
            continue;
        }
        QSet<QString> versions;
        const QString& reportFamily = family.versions.first().profile.descriptor().reportFamily();
        int currentCount = 0;
        for (const CertifiedImportProfileVersion& version : family.versions) {
            const ImportParserProfileDescriptor& descriptor = version.profile.descriptor();
            if (descriptor.id() != family.profileId) {
                issues.insert(Issue::profileIdMismatch);
            }
            if (versions.contains(descriptor.version())) {
                issues.insert(Issue::duplicateSemanticVersion);
            }
            versions.insert(descriptor.version());
            if (!catalogIsSemanticVersion(descriptor.version())) {
                issues.insert(Issue::invalidSemanticVersion);
            }
            if (descriptor.reportFamily() != reportFamily) {
                issues.insert(Issue::reportFamilyMismatch);
            }
            if (version.current) {
                const QString signature =
                    CertifiedImportProfileCatalog::detectionSignature(version.profile);
                if (signatures.contains(signature)) {
                    issues.insert(Issue::duplicateDetectionSignature);
                }
                signatures.insert(signature);
                ++currentCount;
            }
        }
        if (currentCount != 1) {
            issues.insert(Issue::currentDetectionCandidateCount);
        }
    }
    QList<Issue> sorted(issues.begin(), issues.end());
    std::sort(sorted.begin(), sorted.end(),
              [](Issue a, Issue b) { return base::enumValueName(a) < base::enumValueName(b); });
    return sorted;
}

}  // namespace

base::EnumTextTable enumTextTable(CertifiedImportProfileCatalogIssue) {
    return {"CertifiedImportProfileCatalogIssue", kCatalogIssueEntries};
}

CertifiedImportProfileCatalog::CertifiedImportProfileCatalog(
    QList<CertifiedImportProfileFamily> families)
    : families_(std::move(families)), issues_(catalogIssues(families_)) {}

const CertifiedImportProfileCatalog& CertifiedImportProfileCatalog::builtIn() {
    static const CertifiedImportProfileCatalog catalog({
        CertifiedImportProfileFamily{
            .platform = ImportListingPlatformKey::airbnb,
            .profileId = QStringLiteral("airbnb_earnings_us_en"),
            .familyId = QStringLiteral("airbnb_earnings_csv_us_en_v1"),
            .versions = {{airbnbEarningsProfile(), true}},
        },
        CertifiedImportProfileFamily{
            .platform = ImportListingPlatformKey::airbnb,
            .profileId = QStringLiteral("airbnb_reservations_us_en"),
            .familyId = QStringLiteral("airbnb_reservations_csv_us_en_v1"),
            .versions = {{airbnbReservationsProfile(false), false},
                         {airbnbReservationsProfile(true), true}},
        },
    });
    return catalog;
}

CertifiedImportProfileCatalogResult<CertifiedImportProfileFamily>
CertifiedImportProfileCatalog::familyForProfileId(const QString& profileId) const {
    if (!isValid()) {
        return std::unexpected(CertifiedImportProfileCatalogFailure{catalogInvalidCode()});
    }
    const CertifiedImportProfileFamily* found = nullptr;
    for (const CertifiedImportProfileFamily& family : families_) {
        if (family.profileId == profileId) {
            if (found != nullptr) {
                return std::unexpected(CertifiedImportProfileCatalogFailure{
                    QStringLiteral("import_profile_catalog_ambiguous")});
            }
            found = &family;
        }
    }
    if (found == nullptr) {
        return std::unexpected(
            CertifiedImportProfileCatalogFailure{QStringLiteral("import_profile_not_registered")});
    }
    return *found;
}

CertifiedImportProfileCatalogResult<CertifiedImportProfileMetadata>
CertifiedImportProfileCatalog::currentMetadataForProfileId(const QString& profileId) const {
    const auto family = familyForProfileId(profileId);
    if (!family) {
        return std::unexpected(family.error());
    }
    const CertifiedImportProfileVersion* current = nullptr;
    int count = 0;
    for (const CertifiedImportProfileVersion& version : family->versions) {
        if (version.current) {
            current = &version;
            ++count;
        }
    }
    if (count != 1) {
        return std::unexpected(CertifiedImportProfileCatalogFailure{catalogInvalidCode()});
    }
    return CertifiedImportProfileMetadata{
        .platform = family->platform,
        .profileId = family->profileId,
        .supportState = domain::ImportProfileSupportState::certified,
        .current = current->current,
    };
}

CertifiedImportProfileCatalogResult<QList<CsvImportProfile>>
CertifiedImportProfileCatalog::currentDetectionProfiles() const {
    if (!isValid()) {
        return std::unexpected(CertifiedImportProfileCatalogFailure{catalogInvalidCode()});
    }
    QList<CsvImportProfile> profiles;
    for (const CertifiedImportProfileFamily& family : families_) {
        for (const CertifiedImportProfileVersion& version : family.versions) {
            if (version.current) {
                profiles.append(version.profile);
            }
        }
    }
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const CsvImportProfile& a, const CsvImportProfile& b) {
                         const ImportParserProfileDescriptor& da = a.descriptor();
                         const ImportParserProfileDescriptor& db = b.descriptor();
                         if (da.id() != db.id()) {
                             return da.id() < db.id();
                         }
                         return da.version() < db.version();
                     });
    return profiles;
}

QString CertifiedImportProfileCatalog::detectionSignature(const CsvImportProfile& profile) {
    return csvHeaderNormalizationRuleCode(profile.headerNormalizationRule()) + QLatin1Char('|') +
           catalogSorted(profile.delimiters()).join(QLatin1Char(',')) + QLatin1Char('|') +
           catalogSorted(profile.descriptor().requiredHeaderKeys()).join(QLatin1Char(','));
}

}  // namespace corvel::workflows
