#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::data {
namespace {

using domain::AttachmentLifecycle;
using domain::AttachmentStorageLifecycle;
using domain::DocumentPersistenceFailureKind;
using domain::PersistedAttachmentRevisionLifecycle;

using AttachmentRevisionsTest = testing::DocumentRepositoryTest;

template <typename T>
void expectRefused(const domain::DocumentPersistenceResult<T>& result,
                   DocumentPersistenceFailureKind kind, const char* code) {
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), kind);
    EXPECT_EQ(result.failure().code(), QString::fromLatin1(code));
    EXPECT_FALSE(result.failure().retryable());
}

TEST_F(AttachmentRevisionsTest, ARepeatedFirstCommitIsReplayedAndAnotherIdWithItsKeyConflicts) {
    const auto command = initialCommand(QStringLiteral("upload:first"));
    const auto first = committed(command);
    EXPECT_FALSE(first.replayed);
    EXPECT_EQ(first.metadata.fields().version, 2);
    EXPECT_EQ(first.metadata.fields().storageLifecycle, AttachmentStorageLifecycle::finalized);
    ASSERT_TRUE(first.revision.has_value());
    EXPECT_EQ(first.revision->fields().lifecycle, PersistedAttachmentRevisionLifecycle::finalized);
    EXPECT_EQ(first.revision->fields().revisionSequence, 1);

    const auto again = documents().commitInitialRevision(command);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_TRUE(again.value().replayed);
    EXPECT_EQ(again.value().metadata.fields().version, 2);
    EXPECT_EQ(query("SELECT version FROM attachment_metadata"), QStringList{"2"});

    auto otherId = command;
    otherId.attachmentId = newId();
    expectRefused(documents().commitInitialRevision(otherId),
                  DocumentPersistenceFailureKind::conflict,
                  "attachment_initial_commit_idempotency_conflict");
    auto otherBytes = command;
    otherBytes.revision.sourceHash = hashOf(QStringLiteral("other"));
    expectRefused(documents().commitInitialRevision(otherBytes),
                  DocumentPersistenceFailureKind::conflict,
                  "attachment_initial_commit_idempotency_conflict");

    auto sameIdNewKey = initialCommand(QStringLiteral("upload:second"));
    sameIdNewKey.attachmentId = command.attachmentId;
    expectRefused(documents().commitInitialRevision(sameIdNewKey),
                  DocumentPersistenceFailureKind::conflict, "attachment_identity_conflict");
    EXPECT_EQ(query("SELECT count(*) FROM attachment_revisions"), QStringList{"1"});
}

TEST_F(AttachmentRevisionsTest, ADraftIsFinalizedOnceAndASecondFinalizeWritesNothing) {
    const auto draftCommand =
        initialCommand(QStringLiteral("document-draft:") + newId().text(), true);
    const auto draft = committed(draftCommand);
    EXPECT_EQ(draft.metadata.fields().storageLifecycle, AttachmentStorageLifecycle::pending);
    EXPECT_EQ(draft.metadata.fields().lifecycle, AttachmentLifecycle::pending);
    EXPECT_FALSE(draft.metadata.fields().finalizedAt.has_value());
    EXPECT_TRUE(draft.metadata.isUnsavedDocumentDraft());
    EXPECT_EQ(draft.revision->fields().lifecycle, PersistedAttachmentRevisionLifecycle::staged);

    const auto finalizeContext = context("2025-05-03T08:30:00.000Z");
    const auto finalized =
        documents().finalizeAttachment(finalizeContext, draftCommand.attachmentId);
    ASSERT_TRUE(finalized.isSuccess()) << finalized.failure().code().toStdString();
    const auto& fields = finalized.value().fields();
    EXPECT_EQ(fields.version, 3);
    EXPECT_EQ(fields.lifecycle, AttachmentLifecycle::finalized);
    EXPECT_EQ(fields.storageLifecycle, AttachmentStorageLifecycle::finalized);
    EXPECT_EQ(fields.finalizedAt, finalizeContext.occurredAt);
    EXPECT_EQ(query("SELECT lifecycle, updated_at FROM attachment_revisions"),
              QStringList{"finalized|2025-05-03T08:30:00.000Z"});

    const qint64 before = totalChanges();
    const auto repeated = documents().finalizeAttachment(context("2025-05-04T08:30:00.000Z"),
                                                         draftCommand.attachmentId);
    ASSERT_TRUE(repeated.isSuccess());
    EXPECT_EQ(repeated.value().fields().version, 3);
    EXPECT_EQ(repeated.value().fields().updatedAt, finalizeContext.occurredAt);
    EXPECT_EQ(totalChanges(), before);

    expectRefused(documents().finalizeAttachment(context(), newId()),
                  DocumentPersistenceFailureKind::notFound, "attachment_not_found");
}

TEST_F(AttachmentRevisionsTest, DraftCommitsNeedADraftKeyAndNoOwner) {
    auto ownedDraft = initialCommand(QStringLiteral("document-draft:") + newId().text(), true);
    ownedDraft.owner = domain::AttachmentOwnerLinkInput{
        domain::AttachmentOwnerKind::expense, newId(), QStringLiteral("expense-receipt:x")};
    expectRefused(documents().commitInitialRevision(ownedDraft),
                  DocumentPersistenceFailureKind::invalidInput, "attachment_draft_invalid");
    expectRefused(documents().commitInitialRevision(initialCommand("upload:plain", true)),
                  DocumentPersistenceFailureKind::invalidInput, "attachment_draft_invalid");
    auto unlinkedOwner = initialCommand(QStringLiteral("upload:owned"));
    unlinkedOwner.owner = domain::AttachmentOwnerLinkInput{domain::AttachmentOwnerKind::unlinked,
                                                           newId(), QStringLiteral("key")};
    expectRefused(documents().commitInitialRevision(unlinkedOwner),
                  DocumentPersistenceFailureKind::invalidInput, "attachment_link_invalid");
    EXPECT_EQ(query("SELECT count(*) FROM attachment_metadata"), QStringList{"0"});
}

TEST_F(AttachmentRevisionsTest, ASavedCommitWithAnOwnerLinksItActive) {
    auto command = initialCommand(QStringLiteral("property-cover:1"));
    const domain::DomainId owner = newId();
    command.owner = domain::AttachmentOwnerLinkInput{domain::AttachmentOwnerKind::statement, owner,
                                                     QStringLiteral("property-cover-link:1")};
    const auto saved = committed(command);
    EXPECT_EQ(saved.metadata.fields().ownerKind, domain::AttachmentOwnerKind::statement);
    EXPECT_EQ(saved.metadata.fields().ownerId, owner);
    EXPECT_EQ(query("SELECT owner_kind, owner_id, state, version, idempotency_key FROM "
                    "attachment_owner_links"),
              QStringList{"statement|" + owner.text() + "|active|1|property-cover-link:1"});
}

// Every rule of a revision, each broken alone. None reaches the database: the write lock that
// another connection holds would make any statement fail as busy.
TEST_F(AttachmentRevisionsTest, ABrokenRevisionIsRefusedBeforeTheDatabaseIsTouched) {
    using Input = domain::AttachmentRevisionInput;
    const std::pair<const char*, std::function<void(Input&)>> cases[] = {
        {"41-character role", [](Input& i) { i.role = QString(41, QLatin1Char('r')); }},
        {"blank role", [](Input& i) { i.role = QStringLiteral("  "); }},
        {"81-character detected type", [](Input& i) { i.detectedType = QString(81, 'T'); }},
        {"media type without slash", [](Input& i) { i.detectedMimeType = "applicationpdf"; }},
        {"upper-case hash", [](Input& i) { i.sourceHash = i.sourceHash.toUpper(); }},
        {"no bytes", [](Input& i) { i.sourceByteCount = 0; }},
        {"no token", [](Input& i) { i.sourceToken.reset(); }},
        {"absolute token", [](Input& i) { i.sourceToken = "/documents/a.pdf"; }},
        {"escaping token", [](Input& i) { i.sourceToken = "documents/../a.pdf"; }},
        {"normalized token without hash",
         [](Input& i) {
             i.normalizedToken = "documents/n.png";
             i.normalizedByteCount = 10;
         }},
        {"width without height", [](Input& i) { i.pixelWidth = 100; }},
        {"page count 0", [](Input& i) { i.pageCount = 0; }},
        {"page count 1001", [](Input& i) { i.pageCount = 1001; }},
        {"blank policy version", [](Input& i) { i.inputPolicyVersion = ""; }},
        {"121-character key", [](Input& i) { i.idempotencyKey = QString(121, QLatin1Char('k')); }},
        {"short fingerprint", [](Input& i) { i.documentFingerprint = QString(63, 'a'); }},
    };
    sqlite::Connection other = sqlite::Connection::open(file).value();
    ok(db().setBusyTimeout(std::chrono::milliseconds(0)));
    auto held = other.beginTransaction(sqlite::TransactionKind::Immediate);
    ASSERT_TRUE(held.has_value());
    for (const auto& [name, breakIt] : cases) {
        SCOPED_TRACE(name);
        auto command = initialCommand(QStringLiteral("upload:broken"));
        breakIt(command.revision);
        expectRefused(documents().commitInitialRevision(command),
                      DocumentPersistenceFailureKind::invalidInput, "attachment_revision_invalid");
    }
    auto fine = initialCommand(QStringLiteral("upload:fine"));
    fine.revision.role = QString(40, QLatin1Char('r'));
    const auto busy = documents().commitInitialRevision(fine);
    ASSERT_TRUE(held->rollback().has_value());
    ASSERT_TRUE(busy.isRejected());
    EXPECT_EQ(busy.failure().code(), QStringLiteral("document_persistence_failed"));
    EXPECT_TRUE(busy.failure().retryable());

    // Once the lock is gone the 40-character role is stored.
    ASSERT_TRUE(documents().commitInitialRevision(fine).isSuccess());
}

TEST_F(AttachmentRevisionsTest, ARevisionWithOnlyANormalizedFileIsMirrored) {
    auto command = initialCommand(QStringLiteral("upload:normalized"));
    command.revision.sourceToken.reset();
    command.revision.normalizedToken = QStringLiteral("documents/normalized.png");
    command.revision.normalizedHash = hashOf(QStringLiteral("normalized"));
    command.revision.normalizedByteCount = 512;
    const auto saved = committed(command);
    EXPECT_EQ(saved.metadata.fields().contentHash, *command.revision.normalizedHash);
    EXPECT_EQ(saved.metadata.fields().byteCount, 512);
    EXPECT_EQ(saved.metadata.fields().token, QStringLiteral("documents/normalized.png"));
}

TEST_F(AttachmentRevisionsTest, ReplacementFollowsTheArchiveStateAndRefusesStaleVersions) {
    const auto saved = savedAttachment();
    const auto& id = saved.metadata.fields().id;
    const auto archived = documents().setAttachmentArchived(
        {.context = context(), .attachmentId = id, .expectedVersion = 2, .archived = true});
    ASSERT_TRUE(archived.isSuccess());
    EXPECT_EQ(archived.value().metadata.fields().version, 3);
    EXPECT_TRUE(archived.value().metadata.fields().archivedAt.has_value());
    EXPECT_EQ(archived.value().revision->fields().lifecycle,
              PersistedAttachmentRevisionLifecycle::archived);

    // Archiving again is answered as done, whatever version the caller saw.
    const auto again = documents().setAttachmentArchived(
        {.context = context(), .attachmentId = id, .expectedVersion = 1, .archived = true});
    ASSERT_TRUE(again.isSuccess());
    EXPECT_TRUE(again.value().replayed);

    const auto stale = documents().replaceCurrentRevision(
        {.context = context(),
         .attachmentId = id,
         .expectedVersion = 2,
         .expectedCurrentRevisionId = saved.metadata.fields().currentRevisionId,
         .revision = revisionInput(QStringLiteral("replace:stale"), QStringLiteral("new"))});
    expectRefused(stale, DocumentPersistenceFailureKind::conflict, "attachment_replace_stale");
    EXPECT_EQ(query("SELECT count(*) FROM attachment_revisions"), QStringList{"1"});

    const auto second = replaced(archived.value(), QStringLiteral("new"));
    EXPECT_EQ(second.metadata.fields().version, 4);
    EXPECT_EQ(second.metadata.fields().storageLifecycle, AttachmentStorageLifecycle::archived);
    EXPECT_EQ(second.revision->fields().revisionSequence, 2);
    EXPECT_EQ(second.revision->fields().lifecycle, PersistedAttachmentRevisionLifecycle::archived);
    EXPECT_EQ(second.metadata.fields().contentHash, hashOf(QStringLiteral("new")));

    const auto restored = documents().setAttachmentArchived(
        {.context = context(), .attachmentId = id, .expectedVersion = 4, .archived = false});
    ASSERT_TRUE(restored.isSuccess());
    EXPECT_FALSE(restored.value().metadata.fields().archivedAt.has_value());
    EXPECT_EQ(query("SELECT revision_sequence, lifecycle FROM attachment_revisions ORDER BY "
                    "revision_sequence"),
              (QStringList{"1|archived", "2|finalized"}));

    const auto revisions = documents().revisionsForAttachment(portfolio, id);
    ASSERT_TRUE(revisions.isSuccess());
    ASSERT_EQ(revisions.value().size(), 2);
    EXPECT_EQ(revisions.value()[1].fields().id, second.revision->fields().id);
    const auto none = documents().revisionsForAttachment(portfolio, newId());
    ASSERT_TRUE(none.isSuccess());
    EXPECT_TRUE(none.value().isEmpty());
}

TEST_F(AttachmentRevisionsTest, ARepeatedReplacementIsReplayedOnlyWhileItIsCurrent) {
    const auto saved = savedAttachment();
    const domain::ReplaceAttachmentRevisionCommand command{
        .context = context(),
        .attachmentId = saved.metadata.fields().id,
        .expectedVersion = 2,
        .expectedCurrentRevisionId = saved.metadata.fields().currentRevisionId,
        .revision = revisionInput(QStringLiteral("replace:one"), QStringLiteral("one"))};
    const auto first = documents().replaceCurrentRevision(command);
    ASSERT_TRUE(first.isSuccess());
    const auto again = documents().replaceCurrentRevision(command);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_TRUE(again.value().replayed);
    EXPECT_EQ(again.value().metadata.fields().version, 3);

    replaced(first.value(), QStringLiteral("two"));
    expectRefused(documents().replaceCurrentRevision(command),
                  DocumentPersistenceFailureKind::conflict,
                  "attachment_replace_replay_not_current");
    auto otherBytes = command;
    otherBytes.revision.sourceHash = hashOf(QStringLiteral("three"));
    expectRefused(documents().replaceCurrentRevision(otherBytes),
                  DocumentPersistenceFailureKind::conflict,
                  "attachment_replace_idempotency_conflict");
}

TEST_F(AttachmentRevisionsTest, PendingAttachmentsCannotBeReplacedArchivedOrFinalizedWhenArchived) {
    const auto draft =
        committed(initialCommand(QStringLiteral("document-draft:") + newId().text(), true));
    const auto& id = draft.metadata.fields().id;
    expectRefused(documents().replaceCurrentRevision(
                      {.context = context(),
                       .attachmentId = id,
                       .expectedVersion = 2,
                       .expectedCurrentRevisionId = draft.metadata.fields().currentRevisionId,
                       .revision = revisionInput(QStringLiteral("replace:draft"))}),
                  DocumentPersistenceFailureKind::invalidTransition,
                  "attachment_replace_invalid_state");
    expectRefused(documents().setAttachmentArchived(
                      {.context = context(), .attachmentId = id, .expectedVersion = 2}),
                  DocumentPersistenceFailureKind::conflict, "attachment_archive_stale");

    const auto saved = savedAttachment();
    ASSERT_TRUE(documents()
                    .setAttachmentArchived({.context = context(),
                                            .attachmentId = saved.metadata.fields().id,
                                            .expectedVersion = 2})
                    .isSuccess());
    expectRefused(documents().finalizeAttachment(context(), saved.metadata.fields().id),
                  DocumentPersistenceFailureKind::invalidTransition, "attachment_finalize_invalid");
}

}  // namespace
}  // namespace corvel::data

namespace corvel::data {
namespace {

using NestedRevisionsTest = testing::DocumentRepositoryTest;

// Inside the caller's transaction a refused operation undoes only its own statements: here the
// link key of the second commit is taken, so its attachment and revision rows, already written
// when the link insert fails, go, while the first commit stays for the caller to keep.
TEST_F(NestedRevisionsTest, ARefusalInsideTheCallersTransactionUndoesOnlyItsOwnStatements) {
    const domain::DomainId expense = newId();
    const auto ownedBy = [&](const QString& key) {
        auto command = initialCommand(key);
        command.owner = domain::AttachmentOwnerLinkInput{domain::AttachmentOwnerKind::expense,
                                                         expense, QStringLiteral("receipt-link")};
        return command;
    };
    const auto first = ownedBy(QStringLiteral("upload:first"));
    const auto second = ownedBy(QStringLiteral("upload:second"));
    QString refusal;
    const auto run = gateway->run([&] {
        if (!documents().commitInitialRevision(first).isSuccess()) {
            throw std::runtime_error("first commit refused");
        }
        refusal = documents().commitInitialRevision(second).failure().code();
    });
    ASSERT_TRUE(run.isSuccess());
    EXPECT_EQ(refusal, QStringLiteral("document_persistence_failed"));
    EXPECT_EQ(query("SELECT id FROM attachment_metadata"), QStringList{first.attachmentId.text()});
    EXPECT_EQ(query("SELECT count(*) FROM attachment_revisions"), QStringList{"1"});
}

}  // namespace
}  // namespace corvel::data
