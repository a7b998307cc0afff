#pragma once

#include "corvel_domain/contracts/file_system/backup_document_save.h"
#include "corvel_domain/core/domain_error.h"

#include <QIODevice>

#include <memory>

namespace corvel::domain {

// Read access to the backup file the user picked; released when the restore is done.
class RestoreDocumentHandle {
public:
    virtual ~RestoreDocumentHandle() = default;
    virtual std::unique_ptr<QIODevice> openForRead() = 0;
    virtual void release() = 0;
};

// The outcome of the restore file panel: a file only when one was selected.
class RestoreDocumentSelectionResult {
public:
    static RestoreDocumentSelectionResult selected(std::shared_ptr<RestoreDocumentHandle> file) {
        if (!file) {
            throw ArgumentError(QStringLiteral("file"),
                                QStringLiteral("A selected restore document needs its file."));
        }
        return RestoreDocumentSelectionResult(RestoreDocumentSelectionStatus::selected,
                                              std::move(file));
    }
    // Cancelled, denied, provider lost or failed: no file.
    static RestoreDocumentSelectionResult withoutFile(RestoreDocumentSelectionStatus status) {
        if (status == RestoreDocumentSelectionStatus::selected) {
            throw ArgumentError(QStringLiteral("status"),
                                QStringLiteral("A selected restore document needs its file."));
        }
        return RestoreDocumentSelectionResult(status, nullptr);
    }

    RestoreDocumentSelectionStatus status() const { return status_; }
    const std::shared_ptr<RestoreDocumentHandle>& file() const { return file_; }

private:
    RestoreDocumentSelectionResult(RestoreDocumentSelectionStatus status,
                                   std::shared_ptr<RestoreDocumentHandle> file)
        : status_(status), file_(std::move(file)) {}

    RestoreDocumentSelectionStatus status_;
    std::shared_ptr<RestoreDocumentHandle> file_;
};

}  // namespace corvel::domain
