#include "corvel_domain/documents/contracts/document_selection_manifest.h"

#include "corvel_base/crypto/sha256.h"

#include "test_support/qt_test_printers.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

using test_values::id;

DocumentSelectionManifestEntry entry(int revision, DocumentManifestEntryAvailability availability,
                                     qint64 bytes, QList<DomainId> ownerLinks = {}) {
    std::optional<DocumentByteReference> reference;
    if (availability == DocumentManifestEntryAvailability::available) {
        reference = DocumentByteReference{id(1),
                                          id(revision + 100),
                                          id(revision),
                                          DocumentByteRepresentation::source,
                                          QString(64, QLatin1Char('a')),
                                          bytes};
    }
    return DocumentSelectionManifestEntry(
        id(revision + 100), id(revision), "Receipt document 1", "receipt", std::nullopt,
        std::nullopt, availability, QString(64, QLatin1Char('a')), bytes, reference,
        std::move(ownerLinks), {}, {},
        {{id(70), 1, "b", 2, "clear", "complete"}, {id(71), 0, "c", 3, "clear", "complete"}},
        {"Z_CODE", "A_CODE", "Z_CODE"});
}

TEST(DocumentSelectionManifestTest, EmptyManifestDigestsItsMapWithoutTheDigestKey) {
    const auto manifest = DocumentSelectionManifest::freeze(
        DocumentManifestConsumer::encryptedBackup, {}, false, id(1), id(2));
    EXPECT_EQ(manifest.availableByteCount(), 0);
    EXPECT_EQ(manifest.unavailableEntryCount(), 0);
    const QByteArray expected =
        R"({"schema_version":"document-selection-manifest-v1","selection_id":")" +
        id(2).text().toUtf8() + R"(","portfolio_id":")" + id(1).text().toUtf8() +
        R"(","consumer":"encrypted_backup","include_archived":false,"raw_ocr_included":false,)"
        R"("entries":[],"available_byte_count":0,"unavailable_entry_count":0})";
    EXPECT_EQ(manifest.manifestSha256(), base::Sha256::hexDigest(expected));
    const QByteArray full = base::writeCompactJson(manifest.toCanonicalMap());
    EXPECT_EQ(full, expected.chopped(1) + R"(,"manifest_sha256":")" +
                        manifest.manifestSha256().toUtf8() + "\"}");
}

TEST(DocumentSelectionManifestTest, OrderCountsAndNormalisedEntries) {
    const auto a =
        entry(5, DocumentManifestEntryAvailability::available, 100, {id(9), id(8), id(9)});
    const auto b = entry(3, DocumentManifestEntryAvailability::missingBytes, 50);
    const auto c = entry(4, DocumentManifestEntryAvailability::available, 7);
    const auto first = DocumentSelectionManifest::freeze(
        DocumentManifestConsumer::accountantPackage, {a, b, c}, true, id(1), id(2));
    const auto second = DocumentSelectionManifest::freeze(
        DocumentManifestConsumer::accountantPackage, {c, a, b}, true, id(1), id(2));
    EXPECT_EQ(first.manifestSha256(), second.manifestSha256());
    EXPECT_EQ(first.entries().first().revisionId(), id(3));
    EXPECT_EQ(first.availableByteCount(), 107);
    EXPECT_EQ(first.unavailableEntryCount(), 1);
    EXPECT_EQ(a.ownerLinkIds(), (QList<DomainId>{id(8), id(9)}));
    EXPECT_EQ(a.pages().first().pageIndex, 0);
    EXPECT_EQ(a.safeFindingCodes(), (QStringList{"A_CODE", "Z_CODE"}));
    const base::JsonObject map = first.toCanonicalMap();
    const auto* raw = map.find(QStringLiteral("raw_ocr_included"));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(*raw, base::JsonValue(false));
}

}  // namespace
}  // namespace corvel::domain
