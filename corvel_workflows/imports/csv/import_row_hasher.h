#pragma once

#include "corvel_base/crypto/sha256.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvel::workflows {

// Lower-case hex SHA-256 of UTF-8 texts for the row normalisers, reusing one digest context. A
// listing key is hashed once per distinct text: a file names few listings over many rows. Not
// shared between threads: each worker keeps its own.
class ImportRowHasher {
public:
    QString hexOfUtf8(QByteArrayView utf8) {
        m_sha.update(utf8);
        return base::toLowerHex(m_sha.finish());
    }

    QString hexOf(QStringView text) { return hexOfUtf8(text.toUtf8()); }

    // The hash of a listing text ("listing|<profile>|<listing>"), remembered by its bytes.
    QString listingKeyOfUtf8(QByteArrayView listingText) {
        const std::string_view key(listingText.data(),
                                   static_cast<std::size_t>(listingText.size()));
        if (const auto found = m_listingKeys.find(key); found != m_listingKeys.end()) {
            return found->second;
        }
        QString hex = hexOfUtf8(listingText);
        m_listingKeys.emplace(std::string(key), hex);
        return hex;
    }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    base::Sha256 m_sha;
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> m_listingKeys;
};

}  // namespace corvel::workflows
