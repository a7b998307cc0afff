#include "host/desktop_document_preview.h"

#include "host/channel_values.h"

#include <QCoreApplication>
#include <QPointer>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodReply;
using desktop::platform::MethodResult;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

namespace {

MethodReply previewError(const char* code) {
    QString message = QStringLiteral("This document preview is unavailable.");
    if (qstrcmp(code, "busy") == 0) {
        message = QStringLiteral("Other pages are loading. Try again shortly.");
    } else if (qstrcmp(code, "preview_failed") == 0) {
        message = QStringLiteral(
            "This PDF could not be displayed. It may be damaged or password protected.");
    }
    return MethodReply::error(QString::fromLatin1(code), message);
}

}  // namespace

DesktopDocumentPreview::DesktopDocumentPreview(
    const desktop::platform::MessengerEndpoint& messenger, Render render)
    : channel_(messenger, QString::fromLatin1(channelName)), render_(std::move(render)) {
    queue_.setObjectName(QStringLiteral("com.brimwell.document-preview"));
    queue_.setMaxThreadCount(maximumRenders);
    channel_.setMethodCallHandler([self = QPointer<DesktopDocumentPreview>(this)](
                                      const MethodCall& call, const MethodResult& result) {
        if (!self) {
            result(previewError("closed"));
            return;
        }
        self->handle(call, result);
    });
}

DesktopDocumentPreview::~DesktopDocumentPreview() {
    channel_.setMethodCallHandler({});
    queue_.waitForDone();
}

void DesktopDocumentPreview::handle(const MethodCall& call, const MethodResult& result) {
    if (call.method != u"renderPdfPage") {
        result(MethodReply::notImplemented());
        return;
    }
    const StandardMap* arguments = call.arguments.toMap();
    if (arguments == nullptr || !arguments->hasExactlyKeys({u"bytes", u"page", u"edge"})) {
        result(previewError("arguments"));
        return;
    }
    const QByteArray* bytes = arguments->find(u"bytes")->toBytes();
    const auto page = channel_values::wireInteger(*arguments->find(u"page"));
    const auto edge = channel_values::wireInteger(*arguments->find(u"edge"));
    if (bytes == nullptr || bytes->isEmpty() || bytes->size() > DesktopPDFRenderer::maximumBytes ||
        !page || !edge || *edge < 256 || *edge > 2400) {
        result(previewError("arguments"));
        return;
    }
    if (jobs_.size() >= maximumRenders) {
        result(previewError("busy"));
        return;
    }
    const QUuid job = QUuid::createUuid();
    jobs_.insert(job, result);
    queue_.start([self = QPointer<DesktopDocumentPreview>(this), render = render_,
                  bytes = QByteArray(bytes->constData(), bytes->size()), page = *page, edge = *edge,
                  job] {
        auto rendered = render(bytes, page, edge);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, page, rendered = std::move(rendered)] {
                if (self) {
                    self->finish(job, page, rendered);
                }
            },
            Qt::QueuedConnection);
    });
}

void DesktopDocumentPreview::finish(
    const QUuid& job, qint64 page,
    const std::expected<DesktopPDFRenderer::Page, DesktopPDFRenderer::Failure>& rendered) {
    const MethodResult result = jobs_.take(job);
    if (!result) {
        return;
    }
    if (!rendered || rendered->png.size() > maximumPngBytes) {
        result(previewError("preview_failed"));
        return;
    }
    result(MethodReply::success(StandardMap{
        {"bytes", rendered->png},
        {"page", page},
        {"pages", rendered->pageCount},
    }));
}

}  // namespace brimwell::host
