#pragma once

#include "corvel_base/json/json_text_pool.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvel::base {

// Texts repeat across the records of a document: keys, codes, dates, names. A small
// direct-mapped cache of the texts met, found by their bytes in the document, lets a repeat
// share one QString rather than allocate its own. A text met the first time is only noted; met
// again, it is kept in the process's JsonTextPool, whose texts are shared without an atomic
// count, and every later repeat takes that. Direct-mapped, so a miss costs one comparison and
// replaces one entry: unique texts cost little and the memory is fixed.
class JsonTextCache {
public:
    struct Slot {
        const unsigned char* raw = nullptr;
        qsizetype size = -1;
        bool kept = false;  // text holds the text, met at least twice
        QString text;
    };

    static constexpr qsizetype kLongest = 64;  // bytes between the quotes

    JsonTextCache() = default;
    explicit JsonTextCache(qsizetype documentBytes) { reset(documentBytes); }

    // Forgets every text and takes slots in proportion to the document, so that a short message
    // does not pay for a large table. Keeps the storage of the slots for the next document.
    void reset(qsizetype documentBytes) {
        release();
        const auto wanted = std::bit_ceil(
            static_cast<std::size_t>(std::clamp<qsizetype>(documentBytes / 64, 64, 1024)));
        if (slots_.size() < wanted) {
            slots_.resize(wanted);
        }
        used_ = wanted;
        shift_ = 64 - std::countr_zero(wanted);
    }

    // Forgets every text, and with them the document's bytes.
    void release() {
        std::fill_n(slots_.begin(), used_, Slot());
        used_ = 0;
    }

    // The slot for these bytes; nullptr for texts too long to keep.
    Slot* slotFor(const unsigned char* raw, qsizetype size) {
        if (size > kLongest) {
            return nullptr;
        }
        std::uint64_t h = static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ULL;
        if (size >= 8) {
            for (qsizetype i = 0; i + 8 < size; i += 8) {
                h = (h ^ load8(raw + i)) * 0xC2B2AE3D27D4EB4FULL;
            }
            h = (h ^ load8(raw + size - 8)) * 0xC2B2AE3D27D4EB4FULL;
        } else if (size >= 4) {
            h = (h ^ (std::uint64_t{load4(raw)} << 32 | load4(raw + size - 4))) *
                0xC2B2AE3D27D4EB4FULL;
        } else if (size > 0) {
            h = (h ^ (raw[0] | raw[size / 2] << 8 | raw[size - 1] << 16)) * 0xC2B2AE3D27D4EB4FULL;
        }
        h ^= h >> 31;
        return &slots_[(h * 0x94D049BB133111EBULL) >> shift_];
    }

    static bool holds(const Slot& slot, const unsigned char* raw, qsizetype size) {
        return slot.size == size && std::memcmp(slot.raw, raw, static_cast<std::size_t>(size)) == 0;
    }

    // The text of the string body raw[0, size) of the document into out: the kept one when these
    // bytes were met twice before, else what decode(out) makes (it returns false for a fault).
    // The same bytes as a text read before are the same text: they were valid then.
    template <typename Decode>
    bool read(const unsigned char* raw, qsizetype size, QString& out, Decode&& decode) {
        Slot* slot = slotFor(raw, size);
        const bool metBefore = slot != nullptr && holds(*slot, raw, size);
        if (metBefore && slot->kept) {
            out = slot->text;
            return true;
        }
        if (!decode(out)) {
            return false;
        }
        if (metBefore) {
            slot->text = JsonTextPool::intern(out);
            slot->kept = true;
        } else if (slot != nullptr) {
            slot->raw = raw;
            slot->size = size;
            slot->kept = false;
            slot->text = QString();
        }
        return true;
    }

private:
    static std::uint64_t load8(const unsigned char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static std::uint32_t load4(const unsigned char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;  // slots of the current document, from the first
    int shift_ = 0;
};

}  // namespace corvel::base
