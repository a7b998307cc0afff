#include "corvel_domain/contracts/document_processing/lan_ocr_session.h"
#include "corvel_domain/contracts/document_processing/ocr_readiness_probe.h"
#include "corvel_domain/document_processing/document_identifier_rules.h"
#include "corvel_domain/document_processing/engine_descriptor.h"
#include "corvel_domain/document_processing/extraction_candidate_envelope.h"
#include "corvel_domain/document_processing/lan_ocr_page.h"
#include "corvel_domain/document_processing/prepared_monthly_lan_source.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <stdexcept>

namespace corvel::domain {
namespace {

struct PendingCheck {
    QPromise<void> promise;
    OcrReadinessProbe::CheckFunction function() {
        return [this](OcrReadinessProbe&) {
            promise.start();
            return promise.future();
        };
    }
};

TEST(OcrReadinessProbeTest, FinishesWithTheCheckOutcomeUnlessCancelledFirst) {
    {
        PendingCheck check;
        OcrReadinessProbe probe(check.function());
        EXPECT_FALSE(probe.result().isFinished());
        check.promise.finish();
        ASSERT_TRUE(probe.result().isFinished());
        EXPECT_TRUE(probe.result().result());
    }
    {
        PendingCheck check;
        OcrReadinessProbe probe(check.function());
        check.promise.setException(std::make_exception_ptr(std::runtime_error("down")));
        check.promise.finish();
        ASSERT_TRUE(probe.result().isFinished());
        EXPECT_FALSE(probe.result().result());
    }
    {
        PendingCheck check;
        OcrReadinessProbe probe(check.function());
        probe.cancel();
        ASSERT_TRUE(probe.result().isFinished());
        check.promise.finish();
        EXPECT_EQ(probe.result().results(), QList<bool>{false});
    }
    OcrReadinessProbe throwing(
        [](OcrReadinessProbe&) -> QFuture<void> { throw std::runtime_error("no key"); });
    EXPECT_FALSE(throwing.result().result());
}

TEST(OcrReadinessProbeTest, CallbacksRunOnceInOrderAndRemoversWork) {
    PendingCheck check;
    OcrReadinessProbe probe(check.function());
    QStringList calls;
    probe.onCancel([&] { calls << "a"; });
    auto removeB = probe.onCancel([&] { calls << "b"; });
    probe.onCancel([&] { calls << "c"; });
    removeB();
    probe.cancel();
    probe.cancel();
    EXPECT_EQ(calls, (QStringList{"a", "c"}));
    auto remover = probe.onCancel([&] { calls << "late"; });
    remover();
    EXPECT_EQ(calls, (QStringList{"a", "c", "late"}));
    check.promise.finish();
}

TEST(LanOcrSessionTest, CancelRunsEveryRegisteredCallbackOnceEvenWhenOneRemovesAnother) {
    LanOcrSession session(QStringLiteral("req"));
    int first = 0;
    int second = 0;
    OcrReadinessProbe::Remover removeSecond;
    session.onCancel([&] {
        ++first;
        removeSecond();
    });
    removeSecond = session.onCancel([&] { ++second; });
    session.cancel();
    session.cancel();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    int late = 0;
    session.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(session.retainedServerResult().has_value());
}

TEST(DocumentIdentifierRulesTest, AcceptsOnlyAppOwnedIdentifiers) {
    for (const char* valid : {"lan-page-0", "pdfium_native_glyphs_v1", "abc"}) {
        EXPECT_TRUE(DocumentIdentifierRules::validate(QString::fromLatin1(valid)).has_value())
            << valid;
    }
    for (const QString& invalid : {QStringLiteral("Lan-page"), QStringLiteral("ab"),
                                   QString(65, QLatin1Char('a')), QStringLiteral("1abc")}) {
        const auto result = DocumentIdentifierRules::validate(invalid);
        ASSERT_FALSE(result.has_value()) << invalid.toStdString();
        EXPECT_EQ(result.error().message(),
                  QStringLiteral("Invalid app-owned document identifier."));
    }
    EXPECT_TRUE(DocumentIdentifierRules::validate(QString(64, QLatin1Char('a'))).has_value());
}

TEST(EngineDescriptorTest, ChecksTheVersionPattern) {
    const auto id = QStringLiteral("owner_server_ppocrv6_medium");
    EXPECT_TRUE(EngineDescriptor::create(id, "6.0.0", EngineDelivery::remote).has_value());
    EXPECT_TRUE(EngineDescriptor::create(id, "6.0.0.1", EngineDelivery::remote).has_value());
    for (const char* version : {"6", "6.0.0.0.1", "v6.0"}) {
        const auto result =
            EngineDescriptor::create(id, QString::fromLatin1(version), EngineDelivery::remote);
        ASSERT_FALSE(result.has_value()) << version;
        EXPECT_EQ(result.error().message(), QStringLiteral("Invalid engine version."));
    }
    EXPECT_EQ(EngineDescriptor::forLanPage(false, true).engineVersion(), QStringLiteral("6.0.0.1"));
    EXPECT_EQ(EngineDescriptor::forLanPage(true, true).engineId(),
              QStringLiteral("pdfium_native_glyphs_v1"));
    EXPECT_EQ(CandidateProvenance::create(CandidateProvenanceKind::exact, -1,
                                          NormalizedDocumentRegion::wholePage())
                  .error()
                  .message(),
              QStringLiteral("Invalid provenance page."));
}

TEST(PreparedMonthlyLanSourceTest, IsValidOnlyForTheUnchangedRevision) {
    const ExtractionRevisionBytes image =
        *ExtractionRevisionBytes::fromDetectedType("IMAGE_PNG", "png-bytes", 800, 600);
    const auto prepared = PreparedMonthlyLanSource::prepared(
        image, "smaller", 400, 300, QStringLiteral("image-long-edge-1584-v1"));
    EXPECT_TRUE(prepared.validFor(image));
    EXPECT_TRUE(PreparedMonthlyLanSource::unchanged(image).validFor(image));

    const ExtractionRevisionBytes changed(DocumentMediaType::image, "png-bytez", 800, 600);
    const ExtractionRevisionBytes asPdf(DocumentMediaType::pdf, "png-bytes", 800, 600);
    const ExtractionRevisionBytes resized(DocumentMediaType::image, "png-bytes", 800, 601);
    EXPECT_FALSE(prepared.validFor(changed));
    EXPECT_FALSE(prepared.validFor(asPdf));
    EXPECT_FALSE(prepared.validFor(resized));
    const auto empty = PreparedMonthlyLanSource::prepared(image, {}, 1, 1, std::nullopt);
    EXPECT_FALSE(empty.validFor(image));

    EXPECT_FALSE(ExtractionRevisionBytes::fromDetectedType("IMAGE_GIF", "x", 1, 1).has_value());
    EXPECT_EQ(image.toString(), QStringLiteral("ExtractionRevisionBytes(mediaType: image/*, "
                                               "byteCount: 9, pixelWidth: 800, pixelHeight: 600)"));
}

TEST(ExtractionCandidateEnvelopeTest, WrapsAPageWithoutPrintingItsText) {
    const auto region = NormalizedDocumentRegion::wholePage();
    const LanOcrPage page(2, 100, 200,
                          {*ExtractionTextLine::lineObservation(region, "Total 12.00"),
                           *ExtractionTextLine::lineObservation(region, "Paid")},
                          false);
    EXPECT_EQ(page.text(), QStringLiteral("Total 12.00\nPaid"));
    EXPECT_EQ(page.toString(), QStringLiteral("LanOcrPage(index: 2, lines: 2)"));
    const auto envelope = ExtractionCandidateEnvelope::fromLanPage(page, false);
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->candidateId(), QStringLiteral("lan-page-2"));
    EXPECT_EQ(envelope->provenance().region(), region);
    EXPECT_EQ(envelope->engine().engineVersion(), QStringLiteral("6.0.0"));
    EXPECT_EQ(envelope->toString(),
              QStringLiteral("ExtractionCandidateEnvelope(candidateId: lan-page-2, "
                             "rawCandidateValue: <redacted:16>, pageIndex: 2, engineId: "
                             "owner_server_ppocrv6_medium)"));
}

}  // namespace
}  // namespace corvel::domain
