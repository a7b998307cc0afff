#include "brimwell_desktop/trust/secret_wipe.h"

#include <sodium.h>

namespace brimwell::desktop::trust {

void wipeBytes(QByteArray& bytes) noexcept {
    if (!bytes.isEmpty() && bytes.isDetached()) {
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

void wipeText(QString& text) noexcept {
    if (!text.isEmpty() && text.isDetached()) {
        sodium_memzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }
}

}  // namespace brimwell::desktop::trust
