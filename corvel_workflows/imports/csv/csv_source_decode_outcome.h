#pragma once

#include "corvel_workflows/imports/contracts/import_result_code.h"

#include <QByteArray>
#include <QString>
#include <QUtf8StringView>

#include <optional>
#include <utility>

namespace corvel::workflows {

// The text encoding a CSV file was decoded from.
enum class CsvSourceEncoding { utf8Bom, utf16LeBom, utf16BeBom, utf8 };

// "utf-8-bom", "utf-16le-bom", "utf-16be-bom", "utf-8".
QString csvSourceEncodingLabel(CsvSourceEncoding encoding);

// A decoded CSV file. The text is held as UTF-8 whatever the file's encoding, without its byte
// order mark; a UTF-8 file's text shares the file's bytes, so nothing is copied.
class CsvDecodedSource {
public:
    CsvDecodedSource(QString fileHash, qint64 byteCount, CsvSourceEncoding encoding,
                     QByteArray utf8, qsizetype textOffset)
        : fileHash_(std::move(fileHash)),
          byteCount_(byteCount),
          encoding_(encoding),
          utf8_(std::move(utf8)),
          textOffset_(textOffset) {}

    // 64 lower-case hex digits: SHA-256 of every byte of the file, the byte order mark included.
    const QString& fileHash() const { return fileHash_; }
    qint64 byteCount() const { return byteCount_; }
    CsvSourceEncoding encoding() const { return encoding_; }
    QString encodingLabel() const { return csvSourceEncodingLabel(encoding_); }
    // Valid UTF-8; no control character other than tab, line feed and carriage return. Line ends
    // are as they were in the file.
    QUtf8StringView text() const {
        return QUtf8StringView(utf8_.constData() + textOffset_, utf8_.size() - textOffset_);
    }
    // The buffer that holds text(), for holders that must keep it alive.
    const QByteArray& textBuffer() const { return utf8_; }

    // The same source with its file hash.
    CsvDecodedSource withFileHash(QString fileHash) const {
        return CsvDecodedSource(std::move(fileHash), byteCount_, encoding_, utf8_, textOffset_);
    }

private:
    QString fileHash_;
    qint64 byteCount_;
    CsvSourceEncoding encoding_;
    QByteArray utf8_;
    qsizetype textOffset_;
};

// The result of one decode: a decoded source, or a code with the file's hash (or a marker when
// no hash was computed) and its length.
class CsvSourceDecodeOutcome {
public:
    static CsvSourceDecodeOutcome decoded(CsvDecodedSource source) {
        QString hash = source.fileHash();
        const qint64 count = source.byteCount();
        return CsvSourceDecodeOutcome(std::move(source), std::nullopt, std::move(hash), count);
    }
    static CsvSourceDecodeOutcome refused(ImportResultCode code, QString fileHash,
                                          qint64 byteCount) {
        return CsvSourceDecodeOutcome(std::nullopt, code, std::move(fileHash), byteCount);
    }

    // Present only on success.
    const std::optional<CsvDecodedSource>& source() const { return source_; }
    // Present only on failure.
    const std::optional<ImportResultCode>& code() const { return code_; }
    // The 64-hex digest of the whole file, or "not_computed_file_too_large" /
    // "not_computed_cancelled" when no digest was computed.
    const QString& fileHash() const { return fileHash_; }
    qint64 byteCount() const { return byteCount_; }

private:
    CsvSourceDecodeOutcome(std::optional<CsvDecodedSource> source,
                           std::optional<ImportResultCode> code, QString fileHash, qint64 byteCount)
        : source_(std::move(source)),
          code_(code),
          fileHash_(std::move(fileHash)),
          byteCount_(byteCount) {}

    std::optional<CsvDecodedSource> source_;
    std::optional<ImportResultCode> code_;
    QString fileHash_;
    qint64 byteCount_;
};

}  // namespace corvel::workflows
