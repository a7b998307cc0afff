#include "corvel_workflows/imports/csv/import_row_text.h"

#include <QHash>

#include <mutex>

namespace corvel::workflows {
namespace {

// Bounds on what the process holds for good: a text past them is simply the row's own.
constexpr qsizetype kRowTextSharedCount = 4096;
constexpr qsizetype kRowTextSharedUnits = 64;

struct RowTextRegistry {
    std::mutex lock;
    QHash<QString, std::optional<QString>*> texts;
};

RowTextRegistry& rowTextRegistry() {
    // Never destroyed: rows in static storage may still point at its texts at exit.
    static RowTextRegistry* const registry = new RowTextRegistry;
    return *registry;
}

}  // namespace

ImportRowText ImportRowText::own(const QString& text) {
    ImportRowText owned;
    owned.m_bits = ownBits(text);
    return owned;
}

std::uintptr_t ImportRowText::sharedBits(const QString& text) {
    if (text.size() <= kRowTextSharedUnits) {
        RowTextRegistry& registry = rowTextRegistry();
        const std::lock_guard guard(registry.lock);
        if (const auto found = registry.texts.constFind(text); found != registry.texts.cend()) {
            return reinterpret_cast<std::uintptr_t>(*found);
        }
        if (registry.texts.size() < kRowTextSharedCount) {
            // A copy of its own: the shared text must not keep a caller's larger block alive.
            auto* const held = new std::optional<QString>(QString(text.constData(), text.size()));
            registry.texts.insert(**held, held);
            return reinterpret_cast<std::uintptr_t>(held);
        }
    }
    return ownBits(text);
}

const QString& ImportRowText::emptyText() {
    static const QString empty;
    return empty;
}

const std::optional<QString>& ImportRowText::noText() {
    static const std::optional<QString> none;
    return none;
}

}  // namespace corvel::workflows
