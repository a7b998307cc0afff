#include "corvel_data/documents/document_repository_frame.h"

#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_error.h"
#include "corvel_data/persistence/persistence_failure_classification.h"

#include <QLatin1StringView>
#include <QRegularExpression>

#include <variant>

namespace corvel::data::document_frame {

namespace {

constexpr char kDuplicatePost[] = "document_duplicate_post";
constexpr char kExplicitConfirmation[] = "document_explicit_confirmation_required";
constexpr char kPersistenceFailed[] = "document_persistence_failed";

DocumentPersistenceFailure documentFrameClassified(const domain::PersistenceFailure& cause,
                                                   const QString& message) {
    // Only these two trigger codes reach callers under their own names; every other abort of
    // the schema is a persistence failure like any database error.
    if (message.contains(QLatin1StringView(kDuplicatePost))) {
        return DocumentPersistenceFailure(DocumentPersistenceFailureKind::duplicate,
                                          QString::fromLatin1(kDuplicatePost), cause.retryable(),
                                          cause);
    }
    if (message.contains(QLatin1StringView(kExplicitConfirmation))) {
        return DocumentPersistenceFailure(DocumentPersistenceFailureKind::invalidTransition,
                                          QString::fromLatin1(kExplicitConfirmation),
                                          cause.retryable(), cause);
    }
    return DocumentPersistenceFailure(DocumentPersistenceFailureKind::persistence,
                                      QString::fromLatin1(kPersistenceFailed), cause.retryable(),
                                      cause);
}

DocumentPersistenceFailure documentFrameFromError(const PersistenceError& error) {
    const auto* sqliteError = std::get_if<sqlite::SqliteError>(&error);
    return documentFrameClassified(classifyPersistenceFailure(error),
                                   sqliteError != nullptr ? sqliteError->message() : QString());
}

// The whole value must match: anchored, so a trailing line break never slips through.
bool documentFrameMatches(const QRegularExpression& pattern, const QString& value) {
    return pattern.match(value).hasMatch();
}

}  // namespace

DocumentPersistenceFailure documentFailureFor(std::exception_ptr raised) noexcept {
    try {
        try {
            std::rethrow_exception(raised);
        } catch (const DocumentRuleViolation& violation) {
            return DocumentPersistenceFailure(violation.kind(),
                                              QString::fromLatin1(violation.code()), false);
        } catch (const PersistenceException& exception) {
            return documentFrameFromError(exception.error());
        } catch (const sqlite::SqliteError& error) {
            return documentFrameFromError(PersistenceError(error));
        } catch (...) {
            return documentFrameClassified(classifyPersistenceFailure(std::current_exception()),
                                           QString());
        }
    } catch (...) {
        // Building the failure itself failed (out of memory): still nothing escapes.
        return documentFrameClassified(persistence_failures::internalFailure(), QString());
    }
}

void requireText(const QString& value, qsizetype maximum, const char* code) {
    if (value.trimmed().isEmpty() || value.size() > maximum) {
        refuse(DocumentPersistenceFailureKind::invalidInput, code);
    }
}

bool isSafeCode(const QString& value) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]{0,79}")));
    return documentFrameMatches(pattern, value);
}

bool isSha256Hex(const QString& value) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return documentFrameMatches(pattern, value);
}

bool isRelativeToken(const QString& value) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(?!/)(?!.*\\\\)(?!.*\\.\\.)(?!.*:)[A-Za-z0-9][A-Za-z0-9._/-]{2,239}")));
    return documentFrameMatches(pattern, value);
}

QString stamp(const domain::Instant& instant) {
    return canonicalInstant(instant);
}

std::optional<ResultRow> attachmentRow(sqlite::Connection& connection,
                                       const domain::DomainId& portfolioId,
                                       const domain::DomainId& attachmentId) {
    return oneRow(connection, "SELECT * FROM attachment_metadata WHERE portfolio_id = ? AND id = ?",
                  portfolioId.text(), attachmentId.text());
}

std::optional<ResultRow> revisionRow(sqlite::Connection& connection,
                                     const domain::DomainId& portfolioId,
                                     const domain::DomainId& revisionId) {
    return oneRow(connection,
                  "SELECT * FROM attachment_revisions WHERE portfolio_id = ? AND id = ?",
                  portfolioId.text(), revisionId.text());
}

}  // namespace corvel::data::document_frame
