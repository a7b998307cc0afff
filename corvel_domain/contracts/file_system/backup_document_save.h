#pragma once

#include "corvel_domain/core/domain_error.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace corvel::domain {

// A backup file in the private staging folder to be saved where the user picks.
class BackupDocumentSaveRequest {
public:
    // Refuses (argument error on the field) a staging file name that is not 1..255 ASCII
    // letters, digits, ".", "_" and "-", or that is "." or holds "..": the name is joined to the
    // staging folder and must never lead out of it. Also refuses an empty suggested name, a
    // negative byte count and a digest that is not 64 lower-case hex digits.
    static std::expected<BackupDocumentSaveRequest, DomainError> create(QString stagingFileName,
                                                                        QString suggestedFileName,
                                                                        std::int64_t byteCount,
                                                                        QString sha256);

    // The file's name inside the private backup staging folder.
    const QString& stagingFileName() const { return stagingFileName_; }
    // Shown in the save panel.
    const QString& suggestedFileName() const { return suggestedFileName_; }
    std::int64_t byteCount() const { return byteCount_; }
    // Lower-case hex of the file.
    const QString& sha256() const { return sha256_; }

private:
    BackupDocumentSaveRequest(QString stagingFileName, QString suggestedFileName,
                              std::int64_t byteCount, QString sha256)
        : stagingFileName_(std::move(stagingFileName)),
          suggestedFileName_(std::move(suggestedFileName)),
          byteCount_(byteCount),
          sha256_(std::move(sha256)) {}

    QString stagingFileName_;
    QString suggestedFileName_;
    std::int64_t byteCount_;
    QString sha256_;
};

enum class BackupDocumentSaveStatus { saved, cancelled, denied, providerLost, partial, failed };

struct BackupDocumentSaveResult {
    BackupDocumentSaveStatus status;
    QString providerLabel;
    std::int64_t byteCount;
    std::optional<QString> sha256;
    bool verified;

    // The backup writer accepts a save only when it was read back and matches.
    bool matches(std::int64_t expectedByteCount, const QString& expectedSha256) const {
        return status == BackupDocumentSaveStatus::saved && verified &&
               byteCount == expectedByteCount && sha256 == expectedSha256;
    }
};

enum class LocalFileSaveStatus { saved, cancelled, failed };

// The outcome of saving an export file; a cancelled or failed save carries nothing else.
class LocalFileSaveResult {
public:
    static LocalFileSaveResult saved(std::optional<QString> sha256,
                                     std::optional<std::int64_t> byteCount) {
        return LocalFileSaveResult(LocalFileSaveStatus::saved, std::move(sha256), byteCount);
    }
    static LocalFileSaveResult cancelled() {
        return LocalFileSaveResult(LocalFileSaveStatus::cancelled, std::nullopt, std::nullopt);
    }
    static LocalFileSaveResult failed() {
        return LocalFileSaveResult(LocalFileSaveStatus::failed, std::nullopt, std::nullopt);
    }

    LocalFileSaveStatus status() const { return status_; }
    // Lower-case hex of the saved bytes.
    const std::optional<QString>& sha256() const { return sha256_; }
    const std::optional<std::int64_t>& byteCount() const { return byteCount_; }

    friend bool operator==(const LocalFileSaveResult&, const LocalFileSaveResult&) = default;

private:
    LocalFileSaveResult(LocalFileSaveStatus status, std::optional<QString> sha256,
                        std::optional<std::int64_t> byteCount)
        : status_(status), sha256_(std::move(sha256)), byteCount_(byteCount) {}

    LocalFileSaveStatus status_;
    std::optional<QString> sha256_;
    std::optional<std::int64_t> byteCount_;
};

enum class RestoreDocumentSelectionStatus { selected, cancelled, denied, providerLost, failed };

}  // namespace corvel::domain
