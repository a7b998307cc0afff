#include "corvel_workflows/imports/csv/csv_byte_decoder.h"

#include "corvel_base/crypto/sha256.h"

#include <QFile>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <variant>
#include <vector>

namespace corvel::workflows {
namespace {

// Texts shorter than this are checked on the calling thread alone; longer ones in pieces of
// about kDecoderPieceBytes side by side.
constexpr qsizetype kDecoderParallelBytes = qsizetype{1} << 20;
constexpr qsizetype kDecoderPieceBytes = qsizetype{512} << 10;

struct DecoderText {
    CsvSourceEncoding encoding;
    QByteArray utf8;
    qsizetype offset;
};

// Tab, line feed and carriage return are the only control characters a CSV text may hold.
bool decoderControlAllowed(unsigned char c) {
    return c == 0x09 || c == 0x0A || c == 0x0D;
}

bool decoderContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF; no truncated
// sequence) holding no forbidden control character. In valid UTF-8 every byte below 0x80 is a
// character of its own, so the control check looks at bytes.
bool decoderValidUtf8Text(const unsigned char* p, qsizetype n) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    qsizetype i = 0;
    while (i < n) {
        // Eight printable ASCII bytes at a time: no byte with its high bit set, none below 0x20.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & kHigh) != 0 || ((w - kSpaces) & ~w & kHigh) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && !decoderControlAllowed(c)) {
                return false;
            }
            ++i;
            continue;
        }
        qsizetype length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                low = 0xA0;
            } else if (c == 0xED) {
                high = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (i + length > n) {
            return false;
        }
        if (p[i + 1] < low || p[i + 1] > high) {
            return false;
        }
        for (qsizetype k = 2; k < length; ++k) {
            if (!decoderContinuation(p[i + k])) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The same check, in pieces side by side for a long text. A piece starts at the first byte at
// or after its share that is not a continuation byte: in valid UTF-8 a character starts there,
// so the pieces hold whole characters and each is valid exactly when the whole text is.
bool decoderValidUtf8Pieces(const unsigned char* p, qsizetype n) {
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    if (n < kDecoderParallelBytes || threads < 2) {
        return decoderValidUtf8Text(p, n);
    }
    const qsizetype pieces = n / kDecoderPieceBytes;
    std::vector<qsizetype> starts{0};
    for (qsizetype piece = 1; piece < pieces; ++piece) {
        qsizetype start = n / pieces * piece;
        while (start < n && decoderContinuation(p[start])) {
            ++start;
        }
        if (start > starts.back() && start < n) {
            starts.push_back(start);
        }
    }
    starts.push_back(n);
    const qsizetype count = static_cast<qsizetype>(starts.size()) - 1;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> valid{true};
    const auto check = [&] {
        for (qsizetype piece = next.fetch_add(1, std::memory_order_relaxed);
             piece < count && valid.load(std::memory_order_relaxed);
             piece = next.fetch_add(1, std::memory_order_relaxed)) {
            const auto at = static_cast<std::size_t>(piece);
            if (!decoderValidUtf8Text(p + starts[at], starts[at + 1] - starts[at])) {
                valid.store(false, std::memory_order_relaxed);
            }
        }
    };
    std::vector<QFuture<void>> helpers;
    for (qsizetype helper = 1; helper < std::min<qsizetype>(threads, count); ++helper) {
        helpers.push_back(QtConcurrent::run(check));
    }
    check();
    for (QFuture<void>& helper : helpers) {
        helper.waitForFinished();
    }
    return valid.load(std::memory_order_relaxed);
}

// Strict UTF-16 of the bytes after a two-byte BOM: even length, surrogates in pairs, no
// forbidden control character. The text is handed on as UTF-8.
std::optional<QByteArray> decoderUtf16Text(const QByteArray& bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype u = 0; u < units; ++u) {
        const unsigned char a = p[2 + 2 * u];
        const unsigned char b = p[3 + 2 * u];
        out[u] = littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    }
    for (qsizetype u = 0; u < units; ++u) {
        const char16_t c = out[u];
        if (c < 0x20) {
            if (!decoderControlAllowed(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (u + 1 >= units || out[u + 1] < 0xDC00 || out[u + 1] > 0xDFFF) {
                return std::nullopt;
            }
            ++u;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return text.toUtf8();
}

std::optional<DecoderText> decoderDetectAndDecode(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    std::optional<DecoderText> decoded;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        if (decoderValidUtf8Pieces(p + 3, n - 3)) {
            decoded = DecoderText{CsvSourceEncoding::utf8Bom, bytes, 3};
        }
    } else if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        const bool littleEndian = p[0] == 0xFF;
        if (std::optional<QByteArray> utf8 = decoderUtf16Text(bytes, littleEndian)) {
            decoded = DecoderText{
                littleEndian ? CsvSourceEncoding::utf16LeBom : CsvSourceEncoding::utf16BeBom,
                std::move(*utf8), 0};
        }
    } else if (decoderValidUtf8Pieces(p, n)) {
        // A NUL byte is a forbidden control character, so a file without BOM that holds one is
        // never text (UTF-16 without a BOM is not detected).
        decoded = DecoderText{CsvSourceEncoding::utf8, bytes, 0};
    }
    if (decoded && decoded->utf8.size() == decoded->offset) {
        return std::nullopt;  // no text at all, a lone BOM for example
    }
    return decoded;
}

void decoderReport(const CsvAnalysisProgressCallback& onProgress, qint64 done, qint64 total) {
    if (onProgress) {
        onProgress(CsvAnalysisProgress{done, total});
    }
}

// The digest of every byte in 64 KiB chunks, or none when the token was cancelled before one.
std::optional<QString> decoderHashInChunks(const QByteArray& bytes,
                                           const CsvAnalysisCancellationToken* cancellationToken,
                                           const CsvAnalysisProgressCallback& onProgress) {
    const qint64 total = bytes.size();
    base::Sha256 hash;
    for (qint64 offset = 0; offset < total; offset += CsvByteDecoder::kChunkBytes) {
        if (csvAnalysisCancelled(cancellationToken)) {
            return std::nullopt;
        }
        const qint64 length = std::min(CsvByteDecoder::kChunkBytes, total - offset);
        hash.update(QByteArrayView(bytes.constData() + offset, length));
        decoderReport(onProgress, offset + length, total);
    }
    return base::toLowerHex(hash.finish());
}

const QString& decoderNotComputedTooLarge() {
    static const QString marker = QStringLiteral("not_computed_file_too_large");
    return marker;
}

const QString& decoderNotComputedCancelled() {
    static const QString marker = QStringLiteral("not_computed_cancelled");
    return marker;
}

// The bytes of a file, never more than `maxBytes` + 1 of them; a file over the limit is refused
// by its size alone, or by what was read when it grew meanwhile.
std::expected<std::variant<QByteArray, CsvSourceDecodeOutcome>, CsvFileReadFailure>
decoderReadBounded(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(CsvFileReadFailure{path, file.errorString()});
    }
    // A pipe or other sequential device has no size of its own (Qt reports what is buffered):
    // it is only ever read the bounded way below.
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (maxBytes <= 0 || size > maxBytes) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::fileTooLarge,
                                               decoderNotComputedTooLarge(), size);
    }
    // One byte past the limit is enough to know that a file grew too large while it was read.
    const qint64 cap = maxBytes + 1;
    QByteArray bytes;
    bytes.resize(std::min(size + 1, cap));
    qint64 filled = 0;
    while (filled < cap) {
        if (filled == bytes.size()) {
            bytes.resize(
                std::min(std::max<qint64>(bytes.size() * 2, CsvByteDecoder::kChunkBytes), cap));
        }
        const qint64 read = file.read(bytes.data() + filled, bytes.size() - filled);
        if (read < 0) {
            return std::unexpected(CsvFileReadFailure{path, file.errorString()});
        }
        if (read == 0) {
            break;
        }
        filled += read;
    }
    if (filled > maxBytes) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::fileTooLarge,
                                               decoderNotComputedTooLarge(), filled);
    }
    bytes.truncate(filled);
    return bytes;
}

}  // namespace

QString csvSourceEncodingLabel(CsvSourceEncoding encoding) {
    switch (encoding) {
        case CsvSourceEncoding::utf8Bom:
            return QStringLiteral("utf-8-bom");
        case CsvSourceEncoding::utf16LeBom:
            return QStringLiteral("utf-16le-bom");
        case CsvSourceEncoding::utf16BeBom:
            return QStringLiteral("utf-16be-bom");
        case CsvSourceEncoding::utf8:
            return QStringLiteral("utf-8");
    }
    return QStringLiteral("utf-8");
}

CsvSourceDecodeOutcome CsvByteDecoder::decode(const QByteArray& bytes,
                                              const CsvAnalysisCancellationToken* cancellationToken,
                                              qint64 maxBytes,
                                              const CsvAnalysisProgressCallback& onProgress) const {
    const qint64 total = bytes.size();
    if (maxBytes <= 0 || total > maxBytes) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::fileTooLarge,
                                               decoderNotComputedTooLarge(), total);
    }
    if (total == 0) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::emptyFile,
                                               base::Sha256::hexDigest(QByteArrayView()), 0);
    }
    std::optional<QString> digest = decoderHashInChunks(bytes, cancellationToken, onProgress);
    if (!digest) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::cancelledBeforeCommit,
                                               decoderNotComputedCancelled(), total);
    }
    QString fileHash = std::move(*digest);
    if (csvAnalysisCancelled(cancellationToken)) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::cancelledBeforeCommit,
                                               std::move(fileHash), total);
    }
    decoderReport(onProgress, 0, total);
    std::optional<DecoderText> decoded = decoderDetectAndDecode(bytes);
    if (!decoded) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::unsupportedEncoding,
                                               std::move(fileHash), total);
    }
    decoderReport(onProgress, total, total);
    return CsvSourceDecodeOutcome::decoded(CsvDecodedSource(
        std::move(fileHash), total, decoded->encoding, std::move(decoded->utf8), decoded->offset));
}

CsvSourceDecodeOutcome CsvByteDecoder::decodeWhileHashing(
    const QByteArray& bytes, const CsvAnalysisCancellationToken* cancellationToken, qint64 maxBytes,
    const CsvAnalysisProgressCallback& onProgress,
    const std::function<void(const CsvDecodedSource&)>& whileHashing) const {
    const qint64 total = bytes.size();
    if (maxBytes <= 0 || total > maxBytes || total == 0) {
        return decode(bytes, cancellationToken, maxBytes, onProgress);
    }
    // The worker reads the shared bytes and the token only; it reports no progress, since the
    // callback belongs to the calling thread.
    std::future<std::optional<QString>> digest = std::async(
        std::launch::async,
        [bytes, cancellationToken] { return decoderHashInChunks(bytes, cancellationToken, {}); });
    decoderReport(onProgress, 0, total);
    std::optional<DecoderText> decoded = decoderDetectAndDecode(bytes);
    std::optional<CsvDecodedSource> source;
    if (decoded) {
        source.emplace(QString(), total, decoded->encoding, std::move(decoded->utf8),
                       decoded->offset);
        if (whileHashing) {
            whileHashing(*source);
        }
    }
    std::optional<QString> fileHash = digest.get();
    if (!fileHash) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::cancelledBeforeCommit,
                                               decoderNotComputedCancelled(), total);
    }
    if (csvAnalysisCancelled(cancellationToken)) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::cancelledBeforeCommit,
                                               std::move(*fileHash), total);
    }
    if (!source) {
        return CsvSourceDecodeOutcome::refused(ImportResultCode::unsupportedEncoding,
                                               std::move(*fileHash), total);
    }
    decoderReport(onProgress, total, total);
    return CsvSourceDecodeOutcome::decoded(source->withFileHash(std::move(*fileHash)));
}

std::expected<CsvSourceDecodeOutcome, CsvFileReadFailure> CsvByteDecoder::decodeFile(
    const QString& path, const CsvAnalysisCancellationToken* cancellationToken, qint64 maxBytes,
    const CsvAnalysisProgressCallback& onProgress) const {
    auto bytes = decoderReadBounded(path, maxBytes);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (auto* refused = std::get_if<CsvSourceDecodeOutcome>(&*bytes)) {
        return std::move(*refused);
    }
    return decode(std::get<QByteArray>(*bytes), cancellationToken, maxBytes, onProgress);
}

std::expected<CsvSourceDecodeOutcome, CsvFileReadFailure> CsvByteDecoder::decodeFileWhileHashing(
    const QString& path, const CsvAnalysisCancellationToken* cancellationToken, qint64 maxBytes,
    const CsvAnalysisProgressCallback& onProgress,
    const std::function<void(const CsvDecodedSource&)>& whileHashing) const {
    auto bytes = decoderReadBounded(path, maxBytes);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (auto* refused = std::get_if<CsvSourceDecodeOutcome>(&*bytes)) {
        return std::move(*refused);
    }
    return decodeWhileHashing(std::get<QByteArray>(*bytes), cancellationToken, maxBytes, onProgress,
                              whileHashing);
}

}  // namespace corvel::workflows
