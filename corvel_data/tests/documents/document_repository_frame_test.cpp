#include "corvel_data/documents/document_repository_frame.h"
#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <gtest/gtest.h>

namespace corvel::data {
namespace {

using document_frame::guarded;
using domain::DocumentPersistenceFailureKind;
using domain::PersistenceFailureKind;

using DocumentFrameTest = testing::DocumentRepositoryTest;

TEST(DocumentFrameChecksTest, TextCheckCountsBlanksAndRefusesWithTheGivenCode) {
    const std::pair<QString, bool> cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("abcde"), true},
        {QStringLiteral("abcdef"), false},
        {QStringLiteral(" abcd"), true},
        {QStringLiteral(" abcde"), false},
    };
    for (const auto& [value, accepted] : cases) {
        SCOPED_TRACE(value.toStdString());
        const auto result = guarded<int>([&] {
            document_frame::requireText(value, 5, "sample_code_invalid");
            return 1;
        });
        ASSERT_EQ(result.isSuccess(), accepted);
        if (!accepted) {
            EXPECT_EQ(result.failure().kind(), DocumentPersistenceFailureKind::invalidInput);
            EXPECT_EQ(result.failure().code(), QStringLiteral("sample_code_invalid"));
            EXPECT_FALSE(result.failure().retryable());
            EXPECT_FALSE(result.failure().cause().has_value());
        }
    }
}

TEST(DocumentFrameChecksTest, PatternsMatchTheWholeValue) {
    const std::pair<QString, bool> tokens[] = {
        {QStringLiteral("a/b"), true},
        {QStringLiteral("documents/2025/receipt.v1.pdf"), true},
        {QStringLiteral("ab"), false},
        {QStringLiteral("/ab"), false},
        {QStringLiteral("a..b"), false},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a/b\n"), false},
        {QString(240, QLatin1Char('a')), true},
        {QString(241, QLatin1Char('a')), false},
    };
    for (const auto& [token, accepted] : tokens) {
        EXPECT_EQ(document_frame::isRelativeToken(token), accepted) << token.toStdString();
    }
    EXPECT_TRUE(document_frame::isSha256Hex(QString(64, QLatin1Char('0'))));
    EXPECT_FALSE(document_frame::isSha256Hex(QString(64, QLatin1Char('A'))));
    EXPECT_FALSE(document_frame::isSha256Hex(QString(63, QLatin1Char('0'))));
    EXPECT_TRUE(document_frame::isSafeCode(QStringLiteral("attachment_file_delete_failed")));
    EXPECT_FALSE(document_frame::isSafeCode(QStringLiteral("1abc")));
    EXPECT_FALSE(document_frame::isSafeCode(QStringLiteral("abc\n")));
    EXPECT_FALSE(document_frame::isSafeCode(QString(81, QLatin1Char('a'))));
}

TEST(DocumentFrameChecksTest, OnlyTheTwoNamedTriggerCodesKeepTheirNames) {
    const auto failureOf = [](const char* message) {
        return guarded<int>(
                   [&]() -> int { throw sqlite::SqliteError(1811, QString::fromLatin1(message)); })
            .failure();
    };
    const auto both = failureOf("document_explicit_confirmation_required document_duplicate_post");
    EXPECT_EQ(both.kind(), DocumentPersistenceFailureKind::duplicate);
    EXPECT_EQ(both.code(), QStringLiteral("document_duplicate_post"));
    ASSERT_TRUE(both.cause().has_value());
    EXPECT_EQ(both.cause()->code(), QStringLiteral("db_operation_failed"));
    const auto explicitOnly = failureOf("document_explicit_confirmation_required");
    EXPECT_EQ(explicitOnly.kind(), DocumentPersistenceFailureKind::invalidTransition);
    EXPECT_EQ(explicitOnly.code(), QStringLiteral("document_explicit_confirmation_required"));
}

TEST_F(DocumentFrameTest, AStorageTriggerAbortIsAPersistenceFailureUnderTheSharedCode) {
    const auto saved = savedAttachment();
    // finalized may not go back to pending: the schema aborts with
    // "attachment_storage_transition_invalid".
    const auto result = guarded<int>([&] {
        persistence_raise::need(
            db().run("UPDATE attachment_metadata SET storage_lifecycle = 'pending', version = 3 "
                     "WHERE id = ?",
                     saved.metadata.fields().id.text()));
        return 1;
    });
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), DocumentPersistenceFailureKind::persistence);
    EXPECT_EQ(result.failure().code(), QStringLiteral("document_persistence_failed"));
    EXPECT_FALSE(result.failure().retryable());
    ASSERT_TRUE(result.failure().cause().has_value());
    EXPECT_EQ(result.failure().cause()->code(), QStringLiteral("db_operation_failed"));
    EXPECT_EQ(query("SELECT storage_lifecycle, version FROM attachment_metadata"),
              QStringList{"finalized|2"});
}

TEST_F(DocumentFrameTest, ABusyDatabaseIsRetryableAndLeavesNoRow) {
    sqlite::Connection other = sqlite::Connection::open(file).value();
    ok(db().setBusyTimeout(std::chrono::milliseconds(0)));
    auto held = other.beginTransaction(sqlite::TransactionKind::Immediate);
    ASSERT_TRUE(held.has_value());
    const auto result = documents().commitInitialRevision(initialCommand("upload:busy"));
    ASSERT_TRUE(held->rollback().has_value());
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), DocumentPersistenceFailureKind::persistence);
    EXPECT_EQ(result.failure().code(), QStringLiteral("document_persistence_failed"));
    EXPECT_TRUE(result.failure().retryable());
    ASSERT_TRUE(result.failure().cause().has_value());
    EXPECT_EQ(result.failure().cause()->code(), QStringLiteral("db_temporarily_busy"));
    EXPECT_EQ(result.failure().cause()->kind(), PersistenceFailureKind::databaseBusy);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(query("SELECT count(*) FROM attachment_metadata"), QStringList{"0"});
}

TEST_F(DocumentFrameTest, TwoRowsForOneOrAValueThatDoesNotMapFailTheWholeOperation) {
    const auto twice = guarded<int>([&] {
        document_frame::oneRow(db(), "SELECT 1 AS id UNION ALL SELECT 2");
        return 1;
    });
    ASSERT_TRUE(twice.isRejected());
    EXPECT_EQ(twice.failure().code(), QStringLiteral("document_persistence_failed"));
    EXPECT_EQ(twice.failure().cause()->code(), QStringLiteral("db_metadata_invalid"));

    // A correlation id of the right length that is no record id: the row does not map.
    const auto draft =
        committed(initialCommand(QStringLiteral("document-draft:") + newId().text(), true));
    ok(db().run("UPDATE attachment_metadata SET audit_correlation_id = ?, version = 3",
                QString(36, QLatin1Char('x'))));
    const auto result = documents().finalizeAttachment(context(), draft.metadata.fields().id);
    ASSERT_TRUE(result.isRejected());
    EXPECT_EQ(result.failure().kind(), DocumentPersistenceFailureKind::persistence);
    EXPECT_EQ(result.failure().cause()->code(), QStringLiteral("db_internal_failure"));
    EXPECT_EQ(query("SELECT lifecycle FROM attachment_revisions"), QStringList{"staged"});
}

}  // namespace
}  // namespace corvel::data
