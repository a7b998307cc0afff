#include "corvel_data/tests/platform_annual/platform_annual_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using Failure = PlatformAnnualWriteFailure;
using AnnualRepositoryTest = testing::PlatformAnnualTest;
using testing::annualObject;
using testing::annualText;
using testing::JsonObject;

TEST_F(AnnualRepositoryTest, ASavedRequestRepeatsAsAReplayAndItsIdCannotCarryAnotherRequest) {
    EXPECT_TRUE(repository->history(portfolio.text())->isEmpty());
    EXPECT_TRUE(repository->latest(portfolio.text())->isEmpty());

    const auto statement = document("statement 2025");
    const QString reportId = newId().text();
    const QString operation = newId().text();
    const auto saveRequest =
        request(operation, "save", report(reportId, 1, {first, second}, {statement}), {"gross"});
    const auto saved = repository->save(saveRequest, at("2026-01-10T09:00:00Z"));
    ASSERT_TRUE(saved.isAccepted()) << static_cast<int>(saved.failure());
    EXPECT_FALSE(saved.replayed());
    const QString before = dump();

    const auto again = repository->save(saveRequest, at("2026-01-10T09:00:00Z"));
    ASSERT_TRUE(again.isAccepted());
    EXPECT_TRUE(again.replayed());
    EXPECT_EQ(again.revision(), saved.revision());
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(notified, QStringList{"platform_annual_revisions"});

    // The same operation id with a changed request, here and under another portfolio.
    const auto changed =
        request(operation, "save", report(reportId, 1, {first}, {statement}), {"gross"});
    const auto elsewhere =
        request(operation, "save", report(newId().text(), 1, {first}, {statement}, newId().text()));
    for (const auto& conflicting : {changed, elsewhere}) {
        const auto refused = repository->save(conflicting, at("2026-01-11T09:00:00Z"));
        ASSERT_FALSE(refused.isAccepted());
        EXPECT_EQ(refused.failure(), Failure::operationConflict);
    }
    EXPECT_EQ(dump(), before);

    // A second report sorts before or after by id; latest keeps one revision per report.
    const auto archived = repository->save(
        request(newId().text(), "archive", report(reportId, 2, {first, second}, {statement}),
                {"gross"}, "withdrawn"),
        at("2026-01-12T09:00:00Z"));
    ASSERT_TRUE(archived.isAccepted());
    const auto latest = repository->latest(portfolio.text());
    ASSERT_TRUE(latest.has_value());
    ASSERT_EQ(latest->size(), 1);
    EXPECT_EQ(annualText(latest->at(0), "state"), "archived");
    EXPECT_EQ(repository->history(portfolio.text())->size(), 2);
    EXPECT_EQ(query("SELECT revision, attachment_revision_id FROM platform_annual_sources "
                    "ORDER BY revision"),
              QStringList({"1|" + statement.revisionId, "2|" + statement.revisionId}));
}

TEST_F(AnnualRepositoryTest, APendingDocumentIsFinalizedLinkedAndHeldWithTheRevision) {
    const auto draft = document("draft statement", true);
    ASSERT_EQ(query("SELECT storage_lifecycle FROM attachment_metadata"), QStringList{"pending"});
    // A staged document is not yet retained evidence.
    EXPECT_FALSE(repository->verifyRetainedSource(portfolio.text(), draft));

    const QString reportId = newId().text();
    const auto saved =
        repository->save(request(newId().text(), "save", report(reportId, 1, {first}, {draft})),
                         at("2026-01-10T09:00:00Z"));
    ASSERT_TRUE(saved.isAccepted()) << static_cast<int>(saved.failure());

    EXPECT_EQ(query("SELECT storage_lifecycle FROM attachment_metadata"), QStringList{"finalized"});
    EXPECT_EQ(query("SELECT owner_kind, owner_id, state, idempotency_key FROM "
                    "attachment_owner_links"),
              QStringList{"statement|" + reportId + "|active|platform-annual:" + reportId + ":" +
                          draft.attachmentId});
    EXPECT_EQ(query("SELECT kind, holder_id, state FROM attachment_retention_holds"),
              QStringList{"review|" + reportId + "|active"});
    EXPECT_EQ(query("SELECT count(*) FROM platform_annual_sources"), QStringList{"1"});
    EXPECT_TRUE(repository->verifyRetainedSource(portfolio.text(), draft));
}

TEST_F(AnnualRepositoryTest, AChangedOrMissingDocumentFailsVerificationAndRefusesTheSave) {
    struct Case {
        const char* name;
        QByteArray replacement;  // empty: the file is removed
    };
    const QList<Case> cases{{"same size, other bytes", "statement 2026"},
                            {"one byte more", "statement 20255"},
                            {"gone", {}}};
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        const auto statement = document("statement 2025");
        ASSERT_TRUE(repository->verifyRetainedSource(portfolio.text(), statement));
        const auto revision = domain::DomainId::parse(statement.revisionId).value();
        const QString token = QStringLiteral("documents/") + revision.text() + ".pdf";
        if (change.replacement.isEmpty()) {
            ASSERT_TRUE(QFile::remove(filePath(token)));
        } else {
            writeFile(token, change.replacement);
        }
        EXPECT_FALSE(repository->verifyRetainedSource(portfolio.text(), statement));
        const auto refused = repository->save(
            request(newId().text(), "save", report(newId().text(), 1, {first}, {statement})),
            at("2026-01-10T09:00:00Z"));
        ASSERT_FALSE(refused.isAccepted());
        EXPECT_EQ(refused.failure(), Failure::sourceUnavailable);
    }
    // A fingerprint that is not the stored hash is refused before any bytes are read.
    auto statement = document("statement 2027");
    statement.fingerprint = hashOf(QStringLiteral("elsewhere"));
    EXPECT_FALSE(repository->verifyRetainedSource(portfolio.text(), statement));
    EXPECT_EQ(query("SELECT count(*) FROM platform_annual_revisions"), QStringList{"0"});
    EXPECT_TRUE(notified.isEmpty());
}

TEST_F(AnnualRepositoryTest, AReplacedRevisionIsVerifiedThroughTheCurrentOne) {
    const QByteArray original = "statement 2025";
    auto command = initialCommand(QStringLiteral("upload:") + newId().text());
    command.revision.sourceHash = base::Sha256::hexDigest(original);
    command.revision.sourceByteCount = original.size();
    writeFile(*command.revision.sourceToken, original);
    const auto made = committed(command);
    const PlatformAnnualCitedSource cited{made.metadata.fields().id.text(),
                                          command.revision.revisionId.text(),
                                          command.revision.sourceHash};

    // A file replacement names the revision it replaces in its key.
    const QByteArray corrected = "corrected statement";
    auto input = revisionInput(QString());
    input.idempotencyKey =
        QStringLiteral("replace-file:") + cited.revisionId + ':' + input.revisionId.text();
    input.sourceHash = base::Sha256::hexDigest(corrected);
    input.sourceByteCount = corrected.size();
    const auto next = documents().replaceCurrentRevision(
        {.context = context("2025-05-02T10:00:00.000Z"),
         .attachmentId = made.metadata.fields().id,
         .expectedVersion = made.metadata.fields().version,
         .expectedCurrentRevisionId = made.metadata.fields().currentRevisionId,
         .revision = input});
    ASSERT_TRUE(next.isSuccess()) << next.failure().code().toStdString();

    // The cited bytes are intact, but the current revision's are not there yet; then they are;
    // then they change.
    EXPECT_FALSE(repository->verifyRetainedSource(portfolio.text(), cited));
    writeFile(*input.sourceToken, corrected);
    EXPECT_TRUE(repository->verifyRetainedSource(portfolio.text(), cited));
    writeFile(*input.sourceToken, "corrected statemenT");
    EXPECT_FALSE(repository->verifyRetainedSource(portfolio.text(), cited));
}

TEST_F(AnnualRepositoryTest, RefusalsLeaveNothingBehind) {
    const auto statement = document("statement 2025", true);
    const QString before = dump();
    const QString reportId = newId().text();

    // A listing of no property of the portfolio.
    const auto unknown = repository->save(
        request(newId().text(), "save", report(reportId, 1, {newId().text()}, {statement})),
        at("2026-01-10T09:00:00Z"));
    ASSERT_FALSE(unknown.isAccepted());
    EXPECT_EQ(unknown.failure(), Failure::propertyUnavailable);

    // A first save numbered 2.
    const auto stale =
        repository->save(request(newId().text(), "save", report(reportId, 2, {first}, {statement})),
                         at("2026-01-10T09:00:00Z"));
    ASSERT_FALSE(stale.isAccepted());
    EXPECT_EQ(stale.failure(), Failure::staleRevision);

    // A payload past the schema's size limit is refused on insert, after the draft was
    // finalized, linked and held: all of that is rolled back with it.
    auto oversized = report(reportId, 1, {first}, {statement});
    oversized.insert(QStringLiteral("figures"),
                     JsonObject{{QStringLiteral("note"), QString(1048576, QLatin1Char('n'))}});
    const auto tooLarge =
        repository->save(request(newId().text(), "save", oversized), at("2026-01-10T09:00:00Z"));
    ASSERT_FALSE(tooLarge.isAccepted());
    EXPECT_EQ(tooLarge.failure(), Failure::persistenceUnavailable);
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(notified.isEmpty());
}

}  // namespace
}  // namespace corvel::data
