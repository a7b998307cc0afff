#include "host/desktop_files.h"

#include "host/copy_new_file.h"
#include "host/private_storage.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <limits>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodReply;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

namespace {

const QStringList& exportFileExtensions() {
    static const QStringList extensions{"pdf", "zip", "csv", "crvlbk", "json"};
    return extensions;
}

std::optional<QStringList> pickerExtensions(const QString& kind) {
    if (kind == u"document") {
        return QStringList{"pdf", "png", "jpg", "jpeg"};
    }
    if (kind == u"csv") {
        return QStringList{"csv"};
    }
    if (kind == u"backup") {
        return QStringList{"crvlbk", "crvlbackup"};
    }
    return std::nullopt;
}

QString lowerFileSuffix(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

bool isExportName(const QString& name) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9][a-zA-Z0-9 _.-]{0,150}\\.(pdf|zip|csv|crvlbk|json)")));
    return pattern.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

bool openInDefaultApplication(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace

DesktopFiles::DesktopFiles(const desktop::platform::MessengerEndpoint& messenger, QWidget* window,
                           std::shared_ptr<DesktopFilePanels> panels,
                           std::optional<QString> privateRoot, FileOpener openFile)
    : channel_(messenger, QString::fromLatin1(channelName)),
      window_(window),
      panels_(std::move(panels)),
      privateRoot_(std::move(privateRoot)),
      openFile_(openFile ? std::move(openFile) : FileOpener(&openInDefaultApplication)) {
    channel_.setMethodCallHandler(
        [self = QPointer<DesktopFiles>(this)](const MethodCall& call, const Result& result) {
            if (self) {
                self->handle(call, result);
            }
        });
}

DesktopFiles::~DesktopFiles() {
    channel_.setMethodCallHandler({});
}

void DesktopFiles::failure(const Result& result, const char* code) {
    result(MethodReply::error(QString::fromLatin1(code), QString::fromLatin1(message)));
}

void DesktopFiles::handle(const MethodCall& call, const Result& result) {
    const QString* text = call.arguments.toString();
    if (call.method == u"pick") {
        pick(call.arguments, result);
    } else if (call.method == u"releaseSelection") {
        if (text == nullptr || !selectionCounts_.contains(*text)) {
            failure(result, "invalid_argument");
            return;
        }
        releaseSelection(*text);
        result(MethodReply::success());
    } else if (call.method == u"scopeCount") {
        qint64 count = 0;
        for (const int held : std::as_const(selectionCounts_)) {
            count += held;
        }
        result(MethodReply::success(count));
    } else if (call.method == u"saveExport") {
        saveExport(call.arguments, result);
    } else if (text == nullptr) {
        failure(result, "invalid_argument");
    } else if (call.method == u"capacity") {
        capacity(*text, result);
    } else if (call.method == u"openPdf") {
        const std::optional<QString> pdf = privateFile(*text, false);
        if (!pdf || lowerFileSuffix(*pdf) != u"pdf") {
            failure(result, "unsupported_type");
            return;
        }
        openFile(pdf, result);
    } else if (call.method == u"openExport") {
        if (!exports_.contains(*text) || !regular(*text) ||
            !exportFileExtensions().contains(lowerFileSuffix(*text))) {
            failure(result, "file_unavailable");
            return;
        }
        openFile(*text, result);
    } else {
        result(MethodReply::notImplemented());
    }
}

void DesktopFiles::pick(const StandardValue& argument, const Result& result) {
    const QString* kind = argument.toString();
    const std::optional<QStringList> extensions =
        kind != nullptr ? pickerExtensions(*kind) : std::nullopt;
    if (!extensions || pickerBusy_ || !window_) {
        failure(result, "picker_unavailable");
        return;
    }
    pickerBusy_ = true;
    panels_->beginOpen(
        window_, {QStringLiteral("Choose Brimwell ") + *kind, *extensions},
        [self = QPointer<DesktopFiles>(this), extensions = *extensions,
         result](const FilePanelChoice& choice) {
            if (!self) {
                return;
            }
            self->pickerBusy_ = false;
            if (choice.cancelled) {
                result(MethodReply::success());
                return;
            }
            if (choice.path.isEmpty() || !extensions.contains(lowerFileSuffix(choice.path))) {
                failure(result, "unsupported_type");
                return;
            }
            self->selectionCounts_[choice.path] += 1;
            if (!regular(choice.path)) {
                self->releaseSelection(choice.path);
                failure(result, "file_unavailable");
                return;
            }
            result(MethodReply::success(choice.path));
        });
}

void DesktopFiles::saveExport(const StandardValue& argument, const Result& result) {
    const StandardMap* map = argument.toMap();
    bool texts = map != nullptr;
    if (texts) {
        for (const auto& [key, value] : map->entries()) {
            texts = texts && key.isString() && value.isString();
        }
    }
    const StandardValue* name = texts ? map->find(u"name") : nullptr;
    const StandardValue* source = texts ? map->find(u"source") : nullptr;
    if (name == nullptr || source == nullptr || !isExportName(*name->toString())) {
        failure(result, "invalid_argument");
        return;
    }
    const std::optional<QString> sourcePath = privateFile(*source->toString(), false);
    if (!sourcePath || pickerBusy_ || !window_) {
        failure(result, "invalid_argument");
        return;
    }
    pickerBusy_ = true;
    const QString exportName = *name->toString();
    panels_->beginSave(
        window_,
        {QStringLiteral("Save Brimwell export"),
         QStringLiteral("Choose a new filename. Existing files will not be replaced."), exportName,
         QFileInfo(exportName).suffix()},
        [self = QPointer<DesktopFiles>(this), sourcePath = *sourcePath,
         result](const FilePanelChoice& choice) {
            if (!self) {
                return;
            }
            self->pickerBusy_ = false;
            if (choice.cancelled) {
                result(MethodReply::success());
                return;
            }
            if (choice.path.isEmpty() ||
                !exportFileExtensions().contains(lowerFileSuffix(choice.path))) {
                failure(result, "unsupported_type");
                return;
            }
            if (self->exports_.contains(choice.path)) {
                failure(result, "save_failed");
                return;
            }
            self->exports_.insert(choice.path);
            if (!copyNewFile(sourcePath, choice.path)) {
                self->exports_.remove(choice.path);
                failure(result, "save_failed");
                return;
            }
            result(MethodReply::success(choice.path));
        });
}

void DesktopFiles::capacity(const QString& path, const Result& result) const {
    const std::optional<QString> directory = privateFile(path, true);
    struct statvfs volume {};
    if (!directory || ::statvfs(QFile::encodeName(*directory).constData(), &volume) != 0) {
        failure(result, "file_unavailable");
        return;
    }
    const auto available = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
    if (available > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())) {
        failure(result, "file_unavailable");
        return;
    }
    result(MethodReply::success(static_cast<qint64>(available)));
}

void DesktopFiles::openFile(const std::optional<QString>& path, const Result& result) const {
    if (openFile_(*path)) {
        result(MethodReply::success());
    } else {
        failure(result, "preview_unavailable");
    }
}

std::optional<QString> DesktopFiles::privateFile(const QString& path, bool directory) const {
    if (!path.startsWith(u'/')) {
        return std::nullopt;
    }
    const QString standardised = QDir::cleanPath(path);
    QString root;
    if (privateRoot_) {
        root = *privateRoot_;
    } else if (const auto data = private_storage::dataRoot()) {
        root = *data + u'/' + QLatin1String(private_storage::folderName);
    }
    const QString resolvedRoot = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
    if (resolvedRoot.isEmpty() || !standardised.startsWith(resolvedRoot + u'/')) {
        return std::nullopt;
    }
    if (QFileInfo(standardised).canonicalFilePath() != standardised) {
        return std::nullopt;
    }
    if (directory ? !QFileInfo(standardised).isDir() : !regular(standardised)) {
        return std::nullopt;
    }
    return standardised;
}

bool DesktopFiles::regular(const QString& path) {
    struct stat status {};
    return path.startsWith(u'/') && ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

void DesktopFiles::releaseSelection(const QString& path) {
    auto count = selectionCounts_.find(path);
    if (count != selectionCounts_.end() && *count > 1) {
        *count -= 1;
        return;
    }
    selectionCounts_.remove(path);
}

}  // namespace brimwell::host
