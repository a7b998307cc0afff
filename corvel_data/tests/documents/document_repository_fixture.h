#pragma once

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/documents/sql_document_repository.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/core/domain_id_generator.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace corvel::data::testing {

// A fresh workspace opened through the gateway, with builders for attachment commands.
class DocumentRepositoryTest : public ScopeRepositoryTest {
protected:
    SqlDocumentRepository& documents() { return gateway->documents(); }

    domain::DomainId newId() { return ids.next(); }

    domain::DocumentMutationContext context(const char* at = "2025-05-01T10:00:00.000Z") {
        return {portfolio, correlation, scopeInstant(at)};
    }

    // 64 lower-case hex characters that differ with the seed.
    static QString hashOf(const QString& seed) { return base::Sha256::hexDigest(seed.toUtf8()); }

    domain::AttachmentRevisionInput revisionInput(const QString& key,
                                                  const QString& seed = QStringLiteral("bytes")) {
        domain::AttachmentRevisionInput input{.revisionId = newId()};
        input.role = QStringLiteral("receipt");
        input.detectedType = QStringLiteral("PDF");
        input.detectedMimeType = QStringLiteral("application/pdf");
        input.sourceToken = QStringLiteral("documents/") + input.revisionId.text() + ".pdf";
        input.sourceHash = hashOf(seed);
        input.sourceByteCount = 2048;
        input.pageCount = 1;
        input.acquiredAtLocal = QStringLiteral("2025-05-01T12:00:00");
        input.idempotencyKey = key;
        return input;
    }

    domain::CommitInitialAttachmentRevisionCommand initialCommand(const QString& key,
                                                                  bool draft = false) {
        return {.context = context(),
                .attachmentId = newId(),
                .revision = revisionInput(key),
                .owner = std::nullopt,
                .draft = draft};
    }

    domain::AttachmentLifecycleMutationRecord committed(
        const domain::CommitInitialAttachmentRevisionCommand& command) {
        const auto result = documents().commitInitialRevision(command);
        if (!result.isSuccess()) {
            throw std::runtime_error("commit: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    // A saved (finalized) attachment under a fresh key.
    domain::AttachmentLifecycleMutationRecord savedAttachment() {
        return committed(initialCommand(QStringLiteral("upload:") + newId().text()));
    }

    domain::AttachmentLifecycleMutationRecord replaced(
        const domain::AttachmentLifecycleMutationRecord& current, const QString& seed) {
        const auto result = documents().replaceCurrentRevision(
            {.context = context("2025-05-02T10:00:00.000Z"),
             .attachmentId = current.metadata.fields().id,
             .expectedVersion = current.metadata.fields().version,
             .expectedCurrentRevisionId = current.metadata.fields().currentRevisionId,
             .revision = revisionInput(QStringLiteral("replace:") + newId().text(), seed)});
        if (!result.isSuccess()) {
            throw std::runtime_error("replace: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    // What the sqlite3 command line prints for a query on the workspace file.
    QString shell(const QString& sql) const {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {file, sql});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            throw std::runtime_error("sqlite3 failed");
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    qint64 totalChanges() { return db().totalChanges(); }

    domain::DomainIdGenerator ids;
    domain::DomainId correlation = scopeId("01890a5d-ac96-774b-bcce-b302099a80c1");
};

}  // namespace corvel::data::testing
