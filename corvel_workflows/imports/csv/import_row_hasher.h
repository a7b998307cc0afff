#pragma once

#include "corvel_base/crypto/sha256.h"
#include "corvel_workflows/imports/csv/import_row_digest.h"
#include "corvel_workflows/imports/csv/import_row_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvel::workflows {

// SHA-256 digests and lower-case hex of UTF-8 texts for the row normalisers, reusing one digest
// context and one text buffer. A listing key is hashed once per distinct text: a file names few
// listings over many rows. Not shared between threads: each worker keeps its own.
class ImportRowHasher {
public:
    ImportRowHasher() = default;
    // Not copied: the scanned listing keys point into the hasher's own map.
    ImportRowHasher(const ImportRowHasher&) = delete;
    ImportRowHasher& operator=(const ImportRowHasher&) = delete;

    // A buffer for composing the next text to hash; emptied on every call.
    QByteArray& text() {
        m_text.resize(0);
        return m_text;
    }

    // The same in a plain byte buffer, for the texts composed on every row: appending to it
    // checks no sharing and takes no detour through a general insert.
    std::string& plainText() {
        m_plainText.clear();
        return m_plainText;
    }

    QString hexOfUtf8(QByteArrayView utf8) {
        m_sha.update(utf8);
        return base::toLowerHex(m_sha.finish());
    }

    ImportRowDigest digestOfUtf8(QByteArrayView utf8) {
        m_sha.update(utf8);
        return ImportRowDigest(m_sha.finish());
    }

    // The digest of `start`'s message followed by `rest`.
    ImportRowDigest digestContinuing(const base::Sha256& start, QByteArrayView rest) {
        m_sha = start;
        m_sha.update(rest);
        return ImportRowDigest(m_sha.finish());
    }

    // A listing key: the hex text as rows hold it, and the same digits as bytes for the texts it
    // enters.
    struct ListingKey {
        ImportRowText rowText;
        QByteArray bytes;
        // Digests that have taken a fingerprint's fixed start (profile, row class, this key),
        // by row class, after the profile's `fingerprintPrefix`: the rows of one listing and
        // class share that start, so it is hashed once.
        mutable std::vector<std::unique_ptr<base::Sha256>> fingerprintStarts;
        mutable QByteArray fingerprintPrefix;
    };

    // The hash of a listing text ("listing|<profile>|<listing>"), remembered by its bytes.
    const ListingKey& listingKeyOf(QByteArrayView listingText) {
        const std::string_view key(listingText.data(),
                                   static_cast<std::size_t>(listingText.size()));
        // A file names few listings: the first ones are found by a scan, which costs less than
        // hashing the text on every row.
        // The texts share their start ("listing|<profile>|"): their last bytes tell them apart
        // sooner.
        std::uint64_t keyTail = 0;
        if (key.size() >= sizeof keyTail) {
            std::memcpy(&keyTail, key.data() + key.size() - sizeof keyTail, sizeof keyTail);
        }
        for (const auto& [known, listingKey] : m_firstListingKeys) {
            if (known.size() != key.size()) {
                continue;
            }
            if (key.size() >= sizeof keyTail) {
                std::uint64_t knownTail = 0;
                std::memcpy(&knownTail, known.data() + known.size() - sizeof knownTail,
                            sizeof knownTail);
                if (knownTail != keyTail) {
                    continue;
                }
            }
            if (known == key) {
                return *listingKey;
            }
        }
        if (const auto found = m_listingKeys.find(key); found != m_listingKeys.end()) {
            return found->second;
        }
        const QString text = hexOfUtf8(listingText);
        QByteArray bytes = text.toLatin1();
        const auto added = m_listingKeys
                               .emplace(std::string(key),
                                        ListingKey{ImportRowText(text), std::move(bytes), {}, {}})
                               .first;
        if (m_firstListingKeys.size() < kScannedListingKeys) {
            // The map's nodes stay where they are, so their key and value may be pointed at.
            m_firstListingKeys.emplace_back(std::string_view(added->first), &added->second);
        }
        return added->second;
    }

    // This worker's own copy of a text that every row carries (profile id, currency). Rows of one
    // worker share it; sharing one copy across workers would make them contend for its
    // reference count on every row.
    const QString& ownCopy(const QString& shared) {
        for (const auto& [original, copy] : m_ownCopies) {
            if (original == shared.constData()) {
                return copy;
            }
        }
        m_ownCopies.push_back({shared.constData(), QString(shared.constData(), shared.size())});
        return m_ownCopies.back().second;
    }

    // A cell's text, shared by the rows of this worker that carry the same short text (a currency
    // code, a status). Texts past the first few distinct ones are simply copied, so a column of
    // unique values costs no more than before.
    QString sharedText(QUtf8StringView utf8) {
        // Few and short: a scan finds them sooner than a hash of the cell would.
        const std::string_view key(utf8.data(), static_cast<std::size_t>(utf8.size()));
        for (const auto& [bytes, shared] : m_sharedTexts) {
            if (bytes == key) {
                return shared;
            }
        }
        QString text = QString::fromUtf8(utf8.data(), utf8.size());
        if (m_sharedTexts.size() < kSharedTextLimit && utf8.size() <= kSharedTextMaxBytes) {
            m_sharedTexts.emplace_back(std::string(key), text);
        }
        return text;
    }

    // A cell's text as rows hold it (a currency code), found among the few this worker has seen
    // before it is looked up among the texts of the whole process. Past the first few distinct
    // texts, the one returned is valid only until the next call: copy it into the row at once.
    const ImportRowText& sharedRowText(QUtf8StringView utf8) {
        const std::string_view key(utf8.data(), static_cast<std::size_t>(utf8.size()));
        for (const auto& [bytes, text] : m_sharedRowTexts) {
            if (bytes == key) {
                return text;
            }
        }
        ImportRowText text(QString::fromUtf8(utf8.data(), utf8.size()));
        if (m_sharedRowTexts.size() < kSharedTextLimit) {
            m_sharedRowTexts.emplace_back(std::string(key), std::move(text));
            return m_sharedRowTexts.back().second;
        }
        m_lastRowText = std::move(text);
        return m_lastRowText;
    }

    // A copy of an ASCII text (Latin-1 bytes), packed with the other texts this hasher copies into
    // one shared block: a text of its own on every row then costs no allocation of its own. Each
    // copy is a string of its own with its terminating null, holding a reference to the block,
    // which goes when its last copy does.
    QString packedText(const char* latin1, qsizetype size) {
        if (size == 0) {
            return QString();
        }
        if (size + 1 > kPackedTextUnits / 8) {
            return QString::fromLatin1(latin1, size);
        }
        if (m_packed.d_ptr() == nullptr || m_packedUsed + size + 1 > kPackedTextUnits) {
            auto [header, units] = QTypedArrayData<char16_t>::allocate(kPackedTextUnits);
            m_packed = QArrayDataPointer<char16_t>(header, units, 0);
            m_packedUsed = 0;
        }
        char16_t* const target = m_packed.data() + m_packedUsed;
        for (qsizetype index = 0; index < size; ++index) {
            target[index] = static_cast<unsigned char>(latin1[index]);
        }
        target[size] = u'\0';
        m_packedUsed += size + 1;
        m_packed.d_ptr()->ref();
        return QString(QArrayDataPointer<char16_t>(m_packed.d_ptr(), target, size));
    }

    // Appends text as UTF-8, without a temporary for ASCII text.
    static void appendUtf8(QByteArray& out, const QString& text) {
        const qsizetype start = out.size();
        out.resize(start + text.size());
        char* target = out.data() + start;
        for (QChar unit : text) {
            if (unit.unicode() >= 0x80) {
                out.resize(start);
                out.append(text.toUtf8());
                return;
            }
            *target++ = static_cast<char>(unit.unicode());
        }
    }

    static void appendUtf8(std::string& out, const QString& text) {
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(text.size()));
        char* target = out.data() + start;
        for (QChar unit : text) {
            if (unit.unicode() >= 0x80) {
                out.resize(start);
                const QByteArray utf8 = text.toUtf8();
                out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
                return;
            }
            *target++ = static_cast<char>(unit.unicode());
        }
    }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    static constexpr std::size_t kSharedTextLimit = 16;
    static constexpr std::size_t kScannedListingKeys = 16;
    static constexpr qsizetype kPackedTextUnits = 2048;
    static constexpr qsizetype kSharedTextMaxBytes = 64;

    base::Sha256 m_sha;
    QByteArray m_text;
    std::string m_plainText;
    std::unordered_map<std::string, ListingKey, TextHash, std::equal_to<>> m_listingKeys;
    std::vector<std::pair<std::string_view, const ListingKey*>> m_firstListingKeys;
    std::vector<std::pair<std::string, QString>> m_sharedTexts;
    // A deque: the texts handed out stay where they are as more are added.
    std::deque<std::pair<std::string, ImportRowText>> m_sharedRowTexts;
    ImportRowText m_lastRowText;
    std::deque<std::pair<const QChar*, QString>> m_ownCopies;
    QArrayDataPointer<char16_t> m_packed;
    qsizetype m_packedUsed = 0;
};

}  // namespace corvel::workflows
