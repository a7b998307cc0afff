#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::DocumentMappingKind;
using domain::DocumentMappingStatus;
using domain::DocumentPersistenceFailureKind;

class DocumentMappingTest : public testing::DocumentRepositoryTest {
protected:
    domain::SaveDocumentMappingCommand create(const QString& key) {
        return {.context = context(),
                .kind = DocumentMappingKind::merchant,
                .sourceKey = key,
                .targetRecordId = target,
                .sourceProvenance = QStringLiteral("confirmed:") + correlation.text()};
    }

    domain::DocumentLocalMappingRecord created(const QString& key) {
        const auto result = documents().saveMapping(create(key));
        if (!result.isSuccess()) {
            throw std::runtime_error("mapping: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    QString stored(const domain::DomainId& id) {
        return shell(QStringLiteral("SELECT kind, source_key, target_record_id, version, status, "
                                    "source_provenance, archived_at FROM "
                                    "document_local_mappings WHERE id = '%1'")
                         .arg(id.text()));
    }

    domain::DomainId target = newId();
};

TEST_F(DocumentMappingTest, CreateChangeArchiveAndRestoreMoveTheVersionByOne) {
    const auto mapping = created(QStringLiteral("Corner Hardware"));
    EXPECT_EQ(mapping.fields().version, 1);
    EXPECT_EQ(mapping.fields().status, DocumentMappingStatus::active);
    EXPECT_EQ(mapping.fields().portfolioId, portfolio);
    EXPECT_FALSE(mapping.fields().archivedAt.has_value());

    auto change = create(QStringLiteral("Corner Hardware Ltd"));
    change.context = context("2025-05-03T10:00:00.000Z");
    change.mappingId = mapping.fields().id;
    change.expectedVersion = 1;
    change.kind = DocumentMappingKind::provider;
    const auto changed = documents().saveMapping(change);
    ASSERT_TRUE(changed.isSuccess()) << changed.failure().code().toStdString();
    EXPECT_EQ(changed.value().fields().id, mapping.fields().id);
    EXPECT_EQ(changed.value().fields().version, 2);
    EXPECT_EQ(changed.value().fields().kind, DocumentMappingKind::provider);
    EXPECT_EQ(changed.value().fields().createdAt, mapping.fields().createdAt);
    EXPECT_EQ(changed.value().fields().updatedAt,
              testing::scopeInstant("2025-05-03T10:00:00.000Z"));

    const domain::SetDocumentMappingArchiveCommand archive{
        .context = context("2025-05-04T10:00:00.000Z"),
        .mappingId = mapping.fields().id,
        .archive = true};
    const auto archived = documents().setMappingArchived(archive);
    ASSERT_TRUE(archived.isSuccess());
    EXPECT_EQ(archived.value().fields().version, 3);
    EXPECT_EQ(archived.value().fields().status, DocumentMappingStatus::archived);
    EXPECT_EQ(archived.value().fields().archivedAt,
              testing::scopeInstant("2025-05-04T10:00:00.000Z"));

    // Already archived: unchanged, same version.
    const auto again = documents().setMappingArchived(archive);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().fields().version, 3);

    // An archived mapping cannot be changed until it is restored.
    change.expectedVersion = 3;
    const auto refused = documents().saveMapping(change);
    ASSERT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.failure().kind(), DocumentPersistenceFailureKind::conflict);
    EXPECT_EQ(refused.failure().code(), QStringLiteral("document_mapping_version_conflict"));

    auto restore = archive;
    restore.archive = false;
    const auto restored = documents().setMappingArchived(restore);
    ASSERT_TRUE(restored.isSuccess());
    EXPECT_EQ(restored.value().fields().version, 4);
    EXPECT_EQ(restored.value().fields().status, DocumentMappingStatus::active);
    EXPECT_FALSE(restored.value().fields().archivedAt.has_value());
    const auto restoredAgain = documents().setMappingArchived(restore);
    ASSERT_TRUE(restoredAgain.isSuccess());
    EXPECT_EQ(restoredAgain.value().fields().version, 4);

    EXPECT_EQ(stored(mapping.fields().id),
              QStringLiteral("provider|Corner Hardware Ltd|%1|4|active|confirmed:%2|")
                  .arg(target.text(), correlation.text()));
}

TEST_F(DocumentMappingTest, RefusesBadCommandsBeforeWritingAnything) {
    const auto existing = created(QStringLiteral("Utility Co"));
    const qint64 before = totalChanges();
    struct Case {
        const char* name;
        QString sourceKey;
        QString provenance;
        std::optional<domain::DomainId> mappingId;
        std::optional<qint64> expectedVersion;
        const char* code;
    };
    const QString provenance = QStringLiteral("confirmed:x");
    const Case cases[] = {
        {"key of 241", QString(241, u'k'), provenance, std::nullopt, std::nullopt,
         "document_mapping_source_invalid"},
        {"blank key", QStringLiteral("   "), provenance, std::nullopt, std::nullopt,
         "document_mapping_source_invalid"},
        {"blank provenance", QStringLiteral("k"), QStringLiteral(" "), std::nullopt, std::nullopt,
         "document_mapping_provenance_invalid"},
        {"provenance of 81", QStringLiteral("k"), QString(81, u'p'), std::nullopt, std::nullopt,
         "document_mapping_provenance_invalid"},
        {"version on create", QStringLiteral("k"), provenance, std::nullopt, 1,
         "document_mapping_version_invalid"},
        {"change without version", QStringLiteral("k"), provenance, existing.fields().id,
         std::nullopt, "document_mapping_version_invalid"},
        {"change at version 0", QStringLiteral("k"), provenance, existing.fields().id, 0,
         "document_mapping_version_invalid"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        auto command = create(item.sourceKey);
        command.sourceProvenance = item.provenance;
        command.mappingId = item.mappingId;
        command.expectedVersion = item.expectedVersion;
        const auto result = documents().saveMapping(command);
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.failure().kind(), DocumentPersistenceFailureKind::invalidInput);
        EXPECT_EQ(result.failure().code(), QString::fromLatin1(item.code));
        EXPECT_FALSE(result.failure().retryable());
    }
    EXPECT_EQ(totalChanges(), before);
    EXPECT_TRUE(documents().saveMapping(create(QString(240, u'k'))).isSuccess());
}

TEST_F(DocumentMappingTest, StaleOrMissingMappingsAndSecondActiveSourcesAreRefused) {
    const auto mapping = created(QStringLiteral("Water Board"));
    const QString before = stored(mapping.fields().id);

    auto stale = create(QStringLiteral("Water Board 2"));
    stale.mappingId = mapping.fields().id;
    stale.expectedVersion = 2;
    auto missing = stale;
    missing.mappingId = newId();
    missing.expectedVersion = 1;
    for (const auto& command : {stale, missing}) {
        const auto result = documents().saveMapping(command);
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.failure().code(), QStringLiteral("document_mapping_version_conflict"));
    }
    EXPECT_EQ(stored(mapping.fields().id), before);

    // No replay: the same source key again is a second active mapping, refused by the schema.
    const auto twice = documents().saveMapping(create(QStringLiteral("Water Board")));
    ASSERT_FALSE(twice.isSuccess());
    EXPECT_EQ(twice.failure().kind(), DocumentPersistenceFailureKind::persistence);
    EXPECT_EQ(twice.failure().code(), QStringLiteral("document_persistence_failed"));
    EXPECT_EQ(shell("SELECT count(*) FROM document_local_mappings"), QStringLiteral("1"));

    const auto unknown = documents().setMappingArchived(
        {.context = context(), .mappingId = newId(), .archive = true});
    ASSERT_FALSE(unknown.isSuccess());
    EXPECT_EQ(unknown.failure().kind(), DocumentPersistenceFailureKind::notFound);
    EXPECT_EQ(unknown.failure().code(), QStringLiteral("document_mapping_not_found"));

    // A mapping of another portfolio is not found either.
    auto elsewhere = context();
    elsewhere.portfolioId = newId();
    const auto foreign = documents().setMappingArchived(
        {.context = elsewhere, .mappingId = mapping.fields().id, .archive = true});
    ASSERT_FALSE(foreign.isSuccess());
    EXPECT_EQ(foreign.failure().code(), QStringLiteral("document_mapping_not_found"));

    // Restoring while the source key has another active mapping is refused and keeps both.
    ASSERT_TRUE(documents()
                    .setMappingArchived(
                        {.context = context(), .mappingId = mapping.fields().id, .archive = true})
                    .isSuccess());
    created(QStringLiteral("Water Board"));
    const auto restore = documents().setMappingArchived(
        {.context = context(), .mappingId = mapping.fields().id, .archive = false});
    ASSERT_FALSE(restore.isSuccess());
    EXPECT_EQ(restore.failure().code(), QStringLiteral("document_persistence_failed"));
    EXPECT_EQ(shell("SELECT status, version FROM document_local_mappings ORDER BY id"),
              QStringLiteral("archived|2\nactive|1"));
}

}  // namespace
}  // namespace corvel::data
