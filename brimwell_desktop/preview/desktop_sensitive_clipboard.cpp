#include "brimwell_desktop/preview/desktop_sensitive_clipboard.h"

#include "corvel_base/crypto/sha256.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <utility>

namespace brimwell::desktop {
namespace {

QByteArray clipboardDigest(const QString& text) {
    return corvel::base::Sha256::digestBytes(text.toUtf8());
}

QClipboard* sensitiveSystemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

}  // namespace

DesktopSensitiveClipboard::DesktopSensitiveClipboard(std::shared_ptr<sessions::SessionClock> clock)
    : clock_(std::move(clock)) {}

DesktopSensitiveClipboard::~DesktopSensitiveClipboard() {
    timer_.reset();
    clearIfUnchanged();
}

bool DesktopSensitiveClipboard::writeText(const QString& text) {
    QClipboard* clipboard = sensitiveSystemClipboard();
    if (clipboard == nullptr) {
        return false;
    }
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(passwordManagerHint), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    // Qt gives no result for setting the clipboard: a platform that refused still shows what
    // was there before.
    if (clipboard->text() != text) {
        return false;
    }
    written_ = clipboardDigest(text);
    timer_ = clock_->start(clearDelayMs, [this] {
        timer_.reset();
        clearIfUnchanged();
    });
    return true;
}

void DesktopSensitiveClipboard::clearIfUnchanged() {
    if (written_.isEmpty()) {
        return;
    }
    const QByteArray written = std::exchange(written_, QByteArray());
    QClipboard* clipboard = sensitiveSystemClipboard();
    if (clipboard != nullptr && clipboardDigest(clipboard->text()) == written) {
        clipboard->clear();
    }
}

}  // namespace brimwell::desktop
