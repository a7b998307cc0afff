#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using domain::AttachmentOwnerKind;
using domain::DocumentPersistenceFailureKind;

using OwnerLinksTest = testing::DocumentRepositoryTest;

template <typename T>
void expectRefusedLink(const domain::DocumentPersistenceResult<T>& result,
                       DocumentPersistenceFailureKind kind, const char* code) {
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), kind);
    EXPECT_EQ(result.failure().code(), QString::fromLatin1(code));
}

TEST_F(OwnerLinksTest, LinkingIsIdempotentAndReactivatesAnUnlinkedLink) {
    const auto saved = savedAttachment();
    const domain::DomainId attachmentId = saved.metadata.fields().id;
    const domain::DomainId expense = newId();
    const QString key = "expense-receipt:" + expense.text() + ":" + attachmentId.text();
    const domain::LinkAttachmentOwnerCommand command{
        context(), attachmentId, {AttachmentOwnerKind::expense, expense, key}};

    const auto first = documents().linkOwner(command);
    ASSERT_TRUE(first.isSuccess()) << first.failure().code().toStdString();
    EXPECT_EQ(first.value().fields().version, 1);
    const auto again = documents().linkOwner(command);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().fields().id, first.value().fields().id);
    EXPECT_EQ(again.value().fields().version, 1);

    ok(
        db().run("UPDATE attachment_owner_links SET state = 'unlinked', version = 2, "
                 "unlinked_at = '2025-05-02T00:00:00.000Z'"));
    const auto reactivated = documents().linkOwner(command);
    ASSERT_TRUE(reactivated.isSuccess());
    EXPECT_EQ(reactivated.value().fields().state, domain::AttachmentOwnerLinkState::active);
    EXPECT_EQ(reactivated.value().fields().version, 3);
    EXPECT_FALSE(reactivated.value().fields().unlinkedAt.has_value());

    auto newKey = command;
    newKey.link.linkKey = QStringLiteral("expense-receipt:other");
    expectRefusedLink(documents().linkOwner(newKey), DocumentPersistenceFailureKind::conflict,
                      "attachment_link_idempotency_conflict");
    auto otherOwner = command;
    otherOwner.link.ownerId = newId();
    expectRefusedLink(documents().linkOwner(otherOwner), DocumentPersistenceFailureKind::conflict,
                      "attachment_link_idempotency_conflict");

    auto unlinkedKind = command;
    unlinkedKind.link.ownerKind = AttachmentOwnerKind::unlinked;
    expectRefusedLink(documents().linkOwner(unlinkedKind),
                      DocumentPersistenceFailureKind::invalidInput, "attachment_link_invalid");
    auto longKey = command;
    longKey.link.linkKey = QString(121, QLatin1Char('k'));
    expectRefusedLink(documents().linkOwner(longKey), DocumentPersistenceFailureKind::invalidInput,
                      "attachment_link_invalid");

    const auto links = documents().ownerLinksForAttachment(portfolio, attachmentId);
    ASSERT_TRUE(links.isSuccess());
    ASSERT_EQ(links.value().size(), 1);
}

TEST_F(OwnerLinksTest, HoldsNeedTheAttachmentAndRepeatUnchanged) {
    const auto saved = savedAttachment();
    const domain::DomainId holder = newId();
    domain::SetAttachmentRetentionHoldCommand command{
        .context = context(),
        .attachmentId = saved.metadata.fields().id,
        .kind = domain::AttachmentRetentionHoldKind::review,
        .holderId = holder,
        .idempotencyKey = QStringLiteral("platform-annual:") + holder.text(),
        .holdId = newId()};
    const auto placed = documents().setRetentionHold(command);
    ASSERT_TRUE(placed.isSuccess()) << placed.failure().code().toStdString();
    EXPECT_EQ(placed.value().fields().holderId, holder.text());
    command.holdId = newId();
    const auto again = documents().setRetentionHold(command);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().fields().id, placed.value().fields().id);

    auto otherHolder = command;
    otherHolder.holderId = newId();
    expectRefusedLink(documents().setRetentionHold(otherHolder),
                      DocumentPersistenceFailureKind::conflict,
                      "attachment_hold_idempotency_conflict");
    auto missing = command;
    missing.attachmentId = newId();
    missing.idempotencyKey = QStringLiteral("hold:missing");
    expectRefusedLink(documents().setRetentionHold(missing),
                      DocumentPersistenceFailureKind::notFound, "attachment_not_found");
    auto blankKey = command;
    blankKey.idempotencyKey = QStringLiteral(" ");
    expectRefusedLink(documents().setRetentionHold(blankKey),
                      DocumentPersistenceFailureKind::invalidInput,
                      "attachment_hold_idempotency_invalid");

    ok(
        db().run("UPDATE attachment_retention_holds SET state = 'released', version = 2, "
                 "released_at = '2025-05-02T00:00:00.000Z'"));
    expectRefusedLink(documents().setRetentionHold(command),
                      DocumentPersistenceFailureKind::conflict, "attachment_hold_stale");
}

TEST_F(OwnerLinksTest, OnlyExpensesWithAStoredDocumentAreRetained) {
    const auto link = [&](const domain::AttachmentLifecycleMutationRecord& attachment,
                          const domain::DomainId& expense) {
        const auto linked = documents().linkOwner(
            {context(),
             attachment.metadata.fields().id,
             {AttachmentOwnerKind::expense, expense, "expense-receipt:" + newId().text()}});
        ASSERT_TRUE(linked.isSuccess());
    };
    const domain::DomainId kept = newId();
    const domain::DomainId archivedOnly = newId();
    const domain::DomainId draftOnly = newId();
    link(savedAttachment(), kept);
    const auto archived = savedAttachment();
    link(archived, archivedOnly);
    ASSERT_TRUE(documents()
                    .setAttachmentArchived({.context = context(),
                                            .attachmentId = archived.metadata.fields().id,
                                            .expectedVersion = 2})
                    .isSuccess());
    link(committed(initialCommand(QStringLiteral("document-draft:") + newId().text(), true)),
         draftOnly);

    const auto retained = documents().retainedExpenseOwnerIds(portfolio);
    ASSERT_TRUE(retained.isSuccess());
    EXPECT_EQ(retained.value(), (QSet<domain::DomainId>{kept, archivedOnly}));
}

}  // namespace
}  // namespace corvel::data
