#pragma once

#include "brimwell_desktop/platform/method_channel.h"
#include "host/desktop_pdf_renderer.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <functional>

namespace brimwell::host {

// Answers "com.brimwell/document_preview": "renderPdfPage" turns one page of
// a PDF into a PNG. At most two renders run at once, on a pool of the
// service's own; a third call is refused with "busy" rather than queued.
class DesktopDocumentPreview : public QObject {
    Q_OBJECT
public:
    static constexpr const char* channelName = "com.brimwell/document_preview";
    static constexpr int maximumRenders = 2;
    static constexpr qsizetype maximumPngBytes = 33554432;

    using Render =
        std::function<std::expected<DesktopPDFRenderer::Page, DesktopPDFRenderer::Failure>(
            const QByteArray& bytes, qint64 pageIndex, qint64 maximumDimension)>;

    explicit DesktopDocumentPreview(const desktop::platform::MessengerEndpoint& messenger,
                                    Render render = &DesktopPDFRenderer::render);
    // Waits for renders in flight; their results are dropped.
    ~DesktopDocumentPreview() override;

private:
    void handle(const desktop::platform::MethodCall& call,
                const desktop::platform::MethodResult& result);
    void finish(
        const QUuid& job, qint64 page,
        const std::expected<DesktopPDFRenderer::Page, DesktopPDFRenderer::Failure>& rendered);

    desktop::platform::MethodChannel channel_;
    Render render_;
    QHash<QUuid, desktop::platform::MethodResult> jobs_;
    QThreadPool queue_;  // "com.brimwell.document-preview"
};

}  // namespace brimwell::host
