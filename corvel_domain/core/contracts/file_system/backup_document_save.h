#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace corvel::domain {

// A backup file in the private staging folder to be saved where the user picks.
struct BackupDocumentSaveRequest {
    QString stagingFileName;
    QString suggestedFileName;
    std::int64_t byteCount;
    QString sha256;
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

struct LocalFileSaveResult {
    LocalFileSaveStatus status;
    std::optional<QString> sha256;
    std::optional<std::int64_t> byteCount;
};

enum class RestoreDocumentSelectionStatus { selected, cancelled, denied, providerLost, failed };

}  // namespace corvel::domain
