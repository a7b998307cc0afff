#pragma once

#include "corvel_workflows/imports/csv/csv_analysis_cancellation_token.h"
#include "corvel_workflows/imports/csv/csv_analysis_progress.h"
#include "corvel_workflows/imports/csv/csv_source_decode_outcome.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>

namespace corvel::workflows {

// The file system refused to open or read a picked file (missing, no permission, read error).
struct CsvFileReadFailure {
    QString path;
    QString message;

    friend bool operator==(const CsvFileReadFailure&, const CsvFileReadFailure&) = default;
};

// First step of every CSV analysis: refuses files that are too large or empty, hashes the exact
// bytes and decodes them strictly. Only UTF-8 (with or without BOM) and UTF-16 with a BOM are
// text; nothing is guessed or repaired, and a text with a control character other than tab, line
// feed or carriage return is refused as a whole. Stateless; never throws for file content.
//
// The steps run on the calling thread. Cancellation is read before every 64 KiB chunk of the hash
// and once after it; progress reports every hashed chunk, then (0, total) when decoding starts
// and (total, total) on success.
class CsvByteDecoder {
public:
    static constexpr qint64 kChunkBytes = 65536;

    // `maxBytes` not positive, or `bytes` longer: IMPORT_FILE_TOO_LARGE without reading a byte.
    CsvSourceDecodeOutcome decode(const QByteArray& bytes,
                                  const CsvAnalysisCancellationToken* cancellationToken,
                                  qint64 maxBytes,
                                  const CsvAnalysisProgressCallback& onProgress) const;

    // The same outcome as decode(), sooner: the file is hashed on a worker thread while the
    // calling thread decodes the text and hands it to `whileHashing` (for instance the parse that
    // comes next), so the hash costs no time of its own. `whileHashing` runs only on a text that
    // decode() would accept, on the calling thread, and gets the source before its hash is known
    // (its fileHash() is empty); when the outcome is a refusal (a cancel seen while hashing) its
    // work is the caller's to drop. Progress reports (0, total) before decoding and
    // (total, total) on success, none per chunk.
    CsvSourceDecodeOutcome decodeWhileHashing(
        const QByteArray& bytes, const CsvAnalysisCancellationToken* cancellationToken,
        qint64 maxBytes, const CsvAnalysisProgressCallback& onProgress,
        const std::function<void(const CsvDecodedSource&)>& whileHashing) const;

    // The same decode of a file on disk. The size is looked at first: a file over `maxBytes` is
    // refused without reading any of it, and no more than `maxBytes` + 1 bytes are ever read (a
    // file that grew past the limit meanwhile is refused too). Only the file system's own errors
    // are failures; every content outcome is a decode outcome.
    std::expected<CsvSourceDecodeOutcome, CsvFileReadFailure> decodeFile(
        const QString& path, const CsvAnalysisCancellationToken* cancellationToken, qint64 maxBytes,
        const CsvAnalysisProgressCallback& onProgress) const;

    // The same read of a file on disk, decoded as decodeWhileHashing() does.
    std::expected<CsvSourceDecodeOutcome, CsvFileReadFailure> decodeFileWhileHashing(
        const QString& path, const CsvAnalysisCancellationToken* cancellationToken, qint64 maxBytes,
        const CsvAnalysisProgressCallback& onProgress,
        const std::function<void(const CsvDecodedSource&)>& whileHashing) const;
};

}  // namespace corvel::workflows
