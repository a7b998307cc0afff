#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "host/desktop_file_panels.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace brimwell::host {

// Answers "brimwell/desktop_files": picking a file of a kind and holding it
// until the library releases it, saving a finished export from private
// storage to a new file of the user's choice (never over an existing one),
// the free space of a private folder, and opening a private PDF or a saved
// export in the user's default application. The library names private files
// only inside the "BrimwellDesktop" data folder, by absolute paths without
// links. There is no sandbox to open: what the host keeps of a pick is how
// many times the path was handed out and not yet released.
class DesktopFiles : public QObject {
    Q_OBJECT
public:
    static constexpr const char* channelName = "brimwell/desktop_files";
    static constexpr const char* message =
        "The file operation could not complete. Choose a regular local file or a new writable "
        "destination.";

    using FileOpener = std::function<bool(const QString& path)>;

    // `privateRoot` defaults to the "BrimwellDesktop" folder of the user's
    // data directory; `openFile` to the desktop's default application.
    DesktopFiles(const desktop::platform::MessengerEndpoint& messenger, QWidget* window,
                 std::shared_ptr<DesktopFilePanels> panels = std::make_shared<QtFilePanels>(),
                 std::optional<QString> privateRoot = std::nullopt, FileOpener openFile = {});
    ~DesktopFiles() override;

    // A path accepted as private storage: absolute, inside the private root,
    // through no link, and a directory or a regular file as asked.
    std::optional<QString> privateFile(const QString& path, bool directory) const;
    // A local regular file that is not a link.
    static bool regular(const QString& path);

private:
    using Result = desktop::platform::MethodResult;

    void handle(const desktop::platform::MethodCall& call, const Result& result);
    void pick(const desktop::platform::StandardValue& argument, const Result& result);
    void saveExport(const desktop::platform::StandardValue& argument, const Result& result);
    void capacity(const QString& path, const Result& result) const;
    void openFile(const std::optional<QString>& path, const Result& result) const;

    void releaseSelection(const QString& path);
    static void failure(const Result& result, const char* code);

    desktop::platform::MethodChannel channel_;
    QPointer<QWidget> window_;
    std::shared_ptr<DesktopFilePanels> panels_;
    std::optional<QString> privateRoot_;
    FileOpener openFile_;
    QHash<QString, int> selectionCounts_;
    QSet<QString> exports_;
    bool pickerBusy_ = false;
};

}  // namespace brimwell::host
