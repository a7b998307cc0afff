#pragma once

#include "brimwell_desktop/sessions/session_clock.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace brimwell::desktop {

// The one place where pairing credentials reach the system clipboard. Password managers are told
// to keep them out of their history, and a credential is taken off the clipboard again after
// five minutes, or when this object goes, unless the clipboard by then holds something else.
class DesktopSensitiveClipboard {
public:
    static constexpr const char* passwordManagerHint = "x-kde-passwordManagerHint";
    static constexpr std::int64_t clearDelayMs = 300'000;

    explicit DesktopSensitiveClipboard(
        std::shared_ptr<sessions::SessionClock> clock = sessions::systemSessionClock());
    ~DesktopSensitiveClipboard();
    DesktopSensitiveClipboard(const DesktopSensitiveClipboard&) = delete;
    DesktopSensitiveClipboard& operator=(const DesktopSensitiveClipboard&) = delete;

    // Puts the text on the clipboard as plain text; false when the system did not take it.
    bool writeText(const QString& text);

private:
    void clearIfUnchanged();

    std::shared_ptr<sessions::SessionClock> clock_;
    std::unique_ptr<sessions::SessionTimer> timer_;
    // SHA-256 of the text last written, so the credential itself is not kept here.
    QByteArray written_;
};

}  // namespace brimwell::desktop
