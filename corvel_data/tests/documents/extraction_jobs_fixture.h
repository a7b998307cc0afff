#pragma once

#include "corvel_base/json/json.h"
#include "corvel_data/tests/documents/document_repository_fixture.h"

#include <optional>
#include <stdexcept>

namespace corvel::data::testing {

// A saved attachment with builders for extraction jobs, pages and retained server results.
class ExtractionJobsTest : public DocumentRepositoryTest {
protected:
    void SetUp() override {
        DocumentRepositoryTest::SetUp();
        saved = savedAttachment();
    }

    const domain::AttachmentRevisionRecord& revision() const { return *saved->revision; }
    domain::DomainId attachmentId() const { return saved->metadata.fields().id; }

    domain::StartExtractionJobCommand startCommand(const QString& key, int pageCount = 2) {
        return {.context = context(),
                .attachmentId = attachmentId(),
                .attachmentRevisionId = revision().fields().id,
                .engineId = QStringLiteral("lan-ocr"),
                .engineVersion = QStringLiteral("1.0"),
                .profileId = QStringLiteral("DOC_RECEIPT_INVOICE"),
                .profileVersion = QStringLiteral("1.5.4"),
                .inputPolicyVersion = QStringLiteral("1.0.0"),
                .normalizationVersion = QStringLiteral("1.1.0"),
                .pageCount = pageCount,
                .idempotencyKey = key};
    }

    domain::DocumentExtractionJobRecord started(const domain::StartExtractionJobCommand& command) {
        const auto result = documents().startJob(command);
        if (!result.isSuccess()) {
            throw std::runtime_error("start: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    domain::DocumentPageRecord page(const domain::DomainId& jobId, int index) {
        const auto result = documents().recordPage({.context = context(),
                                                    .jobId = jobId,
                                                    .pageIndex = index,
                                                    .widthPixels = 1200,
                                                    .heightPixels = 1600});
        if (!result.isSuccess()) {
            throw std::runtime_error("page: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    domain::DocumentPersistenceResult<domain::DocumentExtractionJobRecord> complete(
        const domain::DomainId& jobId, qint64 expectedVersion,
        domain::ExtractionJobStatus status = domain::ExtractionJobStatus::succeeded,
        std::optional<QString> code = std::nullopt) {
        return documents().completeJob({.context = context("2025-05-01T11:00:00.000Z"),
                                        .jobId = jobId,
                                        .status = status,
                                        .safeFailureCode = std::move(code),
                                        .expectedCheckpointVersion = expectedVersion});
    }

    // A consistent OCR service answer of `pages` pages about the bytes with that digest. The
    // receipt's signature is not checked on this path, so it is a placeholder of the right size.
    static QByteArray answerFor(const QString& requestId, const QString& sourceHash, int pages) {
        using base::JsonArray;
        using base::JsonObject;
        JsonArray claimPages;
        JsonArray answerPages;
        for (int i = 0; i < pages; ++i) {
            claimPages.append(
                JsonObject{{"page_index", i}, {"method", "model"}, {"backend", "linux_cpu"}});
            answerPages.append(JsonObject{{"page_index", i}, {"method", "ppocr_v6"}});
        }
        const JsonObject claims{{"version", 1},
                                {"key_id", "ocr-key-1"},
                                {"request_id", requestId},
                                {"source_sha256", sourceHash},
                                {"result_sha256", QString(64, QLatin1Char('b'))},
                                {"pages", claimPages}};
        const QByteArray signature(64, '\x01');
        const JsonObject answer{
            {"upload_sha256", sourceHash},
            {"admission", JsonObject{{"request_id", requestId}}},
            {"confirmation_required", true},
            {"financial_records_written", 0},
            {"page_count", pages},
            {"provenance_receipt",
             JsonObject{{"claims", claims},
                        {"signature", QString::fromLatin1(signature.toBase64())}}},
            {"pages", answerPages}};
        return base::writeCompactJson(base::JsonValue(answer));
    }

    static domain::DocumentServerResult serverResult(const QString& sourceHash, int pages,
                                                     std::optional<QByteArray> uploaded = {}) {
        auto result = domain::DocumentServerResult::restore(
            QStringLiteral("req-1"), answerFor(QStringLiteral("req-1"), sourceHash, pages),
            sourceHash, uploaded);
        if (!result) {
            throw std::runtime_error("server result: " + result.error().message().toStdString());
        }
        return *result;
    }

    // Set up before every test.
    std::optional<domain::AttachmentLifecycleMutationRecord> saved;
};

}  // namespace corvel::data::testing
