#include "host/desktop_document_preview.h"
#include "host/tests/host_test_support.h"
#include "host/tests/pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSemaphore>

namespace brimwell::host {
namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodChannel;
using desktop::platform::MethodReply;
using desktop::platform::StandardList;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;
using testing::makePdf;
using testing::PdfPageShape;
using Failure = DesktopPDFRenderer::Failure;

MethodReply previewError(const char* code, const char* message) {
    return testing::errorReply(code, message);
}
const MethodReply argumentsError =
    previewError("arguments", "This document preview is unavailable.");
const MethodReply previewFailed = previewError(
    "preview_failed", "This PDF could not be displayed. It may be damaged or password protected.");

StandardMap renderArgs(const QByteArray& bytes, const StandardValue& page,
                       const StandardValue& edge) {
    return StandardMap{{"bytes", bytes}, {"page", page}, {"edge", edge}};
}

class DocumentPreview : public ::testing::Test {
protected:
    std::optional<MethodReply> call(const StandardValue& arguments,
                                    const QString& method = "renderPdfPage") {
        return testing::invokeAndWait(messenger.appSide(), DesktopDocumentPreview::channelName,
                                      method, arguments, 30000);
    }
    EngineMessenger messenger;
    QByteArray twoPages = makePdf({PdfPageShape{}, PdfPageShape{}});
};

TEST_F(DocumentPreview, ArgumentsAreCheckedBeforeAnythingIsRendered) {
    int renders = 0;
    DesktopDocumentPreview preview(messenger.hostSide(), [&](const QByteArray&, qint64, qint64) {
        ++renders;
        return std::expected<DesktopPDFRenderer::Page, Failure>(
            DesktopPDFRenderer::Page{"png", 1, 1, 1});
    });
    const QByteArray pdf("%PDF");
    StandardMap fourKeys = renderArgs(pdf, 0, 1000);
    fourKeys.insert("scale", 2);
    const StandardValue refused[] = {
        renderArgs(pdf, 0, 255),
        renderArgs(pdf, 0, 2401),
        renderArgs(pdf, true, 1000),
        renderArgs(pdf, 1.0, 1000),
        renderArgs(pdf, -1, 1000),
        renderArgs(pdf, 0, 1000.0),
        renderArgs(QByteArray(), 0, 1000),
        renderArgs(QByteArray(DesktopPDFRenderer::maximumBytes + 1, 'x'), 0, 1000),
        StandardMap{{"bytes", StandardList{37, 80}}, {"page", 0}, {"edge", 1000}},
        fourKeys,
        StandardMap{{"bytes", pdf}, {"page", 0}},
        StandardValue(),
    };
    for (const StandardValue& arguments : refused) {
        EXPECT_EQ(call(arguments), argumentsError);
    }
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(
        call(renderArgs(pdf, 0, 256)),
        MethodReply::success(StandardMap{{"bytes", QByteArray("png")}, {"page", 0}, {"pages", 1}}));
    EXPECT_TRUE(call(renderArgs(pdf, 3, 2400))->isSuccess());
    EXPECT_EQ(call(renderArgs(pdf, 0, 1000), "renderPage"), MethodReply::notImplemented());
    EXPECT_EQ(renders, 2);
}

TEST_F(DocumentPreview, RendersPagesAsPngOnWhite) {
    DesktopDocumentPreview preview(messenger.hostSide());
    const auto reply = call(renderArgs(twoPages, 1, 2000));
    ASSERT_TRUE(reply && reply->isSuccess()) << ::testing::PrintToString(*reply);
    const StandardMap& map = *reply->value().toMap();
    EXPECT_EQ(*map.find(u"page"), StandardValue(1));
    EXPECT_EQ(*map.find(u"pages"), StandardValue(2));
    const QImage image = QImage::fromData(*map.find(u"bytes")->toBytes(), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1546, 2000));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // The text is there, dark on the white.
    int darkest = 255;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
    }
    EXPECT_LT(darkest, 64);
    EXPECT_EQ(call(renderArgs(twoPages, 2, 2000)), previewFailed);
    EXPECT_EQ(call(renderArgs(testing::makePasswordPdf(), 0, 2000)), previewFailed);
    EXPECT_EQ(call(renderArgs(QByteArray("not a PDF at all"), 0, 2000)), previewFailed);
}

TEST_F(DocumentPreview, ARotatedPageIsDrawnAsDisplayed) {
    DesktopDocumentPreview preview(messenger.hostSide());
    const QByteArray rotated = makePdf({PdfPageShape{612, 792, 90, 40}});
    const auto reply = call(renderArgs(rotated, 0, 2000));
    ASSERT_TRUE(reply && reply->isSuccess());
    const QImage image =
        QImage::fromData(*reply->value().toMap()->find(u"bytes")->toBytes(), "PNG");
    EXPECT_EQ(image.size(), QSize(2000, 1546));
    const QString shots = QStringLiteral(CORVEL_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(image.save(shots + "/host_pdf_rotated_page.png"));
}

TEST_F(DocumentPreview, AThirdRenderWhileTwoRunIsBusy) {
    QSemaphore started, release;
    DesktopDocumentPreview preview(
        messenger.hostSide(), [&](const QByteArray&, qint64 page, qint64) {
            started.release();
            release.acquire();
            return std::expected<DesktopPDFRenderer::Page, Failure>(
                DesktopPDFRenderer::Page{QByteArray::number(page), 3, 1, 1});
        });
    const MethodChannel channel(messenger.appSide(), DesktopDocumentPreview::channelName);
    QList<MethodReply> replies;
    for (int page : {0, 1}) {
        channel.invokeMethod("renderPdfPage", renderArgs("%PDF", page, 1000),
                             [&](const MethodReply& r) { replies.append(r); });
    }
    ASSERT_TRUE(testing::spinUntil([&] { return started.available() == 2; }));
    EXPECT_EQ(call(renderArgs("%PDF", 2, 1000)),
              previewError("busy", "Other pages are loading. Try again shortly."));
    release.release();
    ASSERT_TRUE(testing::spinUntil([&] { return replies.size() == 1; }));
    channel.invokeMethod("renderPdfPage", renderArgs("%PDF", 3, 1000),
                         [&](const MethodReply& r) { replies.append(r); });
    release.release(2);
    ASSERT_TRUE(testing::spinUntil([&] { return replies.size() == 3; }));
    for (const MethodReply& reply : replies) {
        EXPECT_TRUE(reply.isSuccess());
    }
}

TEST(DesktopPDFRenderer, FailuresStayInsideTheHost) {
    const QByteArray onePage = makePdf({PdfPageShape{}});
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 page;
        qint64 edge;
        Failure expected;
    } cases[] = {
        {"empty", QByteArray(), 0, 1000, Failure::invalidDocument},
        {"garbage", QByteArray("%PDF-1.4 garbage"), 0, 1000, Failure::invalidDocument},
        {"password", testing::makePasswordPdf(), 0, 1000, Failure::lockedDocument},
        {"page past the end", onePage, 1, 1000, Failure::invalidPage},
        {"negative page", onePage, -1, 1000, Failure::invalidPage},
        {"edge 63", onePage, 0, 63, Failure::invalidSize},
        {"edge 4097", onePage, 0, 4097, Failure::invalidSize},
    };
    for (const auto& c : cases) {
        const auto rendered = DesktopPDFRenderer::render(c.bytes, c.page, c.edge);
        ASSERT_FALSE(rendered) << c.name;
        EXPECT_EQ(rendered.error(), c.expected) << c.name;
    }
    const auto page = DesktopPDFRenderer::render(onePage, 0, 64);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 50);
    EXPECT_EQ(page->height, 64);
    EXPECT_EQ(page->pageCount, 1);
}

}  // namespace
}  // namespace brimwell::host
