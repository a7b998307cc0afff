#pragma once

#include "brimwell_desktop/platform/method_channel.h"
#include "host/desktop_build_profile.h"
#include "host/desktop_file_panels.h"
#include "host/desktop_files.h"
#include "host/desktop_paths_adapter.h"
#include "host/desktop_record_windows.h"
#include "host/desktop_support_adapter.h"
#include "host/keychain_store.h"
#include "host/ui_engine.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QMenu;

namespace brimwell::host {

class DesktopDocumentPreview;
class DesktopSupportChannel;
class DesktopTLSIdentity;
class DesktopTrustStore;

// What the main window builds its channels from; every member has a default
// for the shipped host.
struct MainHostWindowServices {
    // Defaults to the library's entry `main`.
    EngineEntry mainEntry;
    std::optional<DesktopBuildProfile> profile = DesktopBuildProfile::current();
    // Defaults to the user's keychain.
    std::shared_ptr<KeychainStore> keychain;
    // Root of the lock folders; defaults to the user's data directory.
    std::optional<QString> supportRoot;
    DesktopPathsAdapter::ApplicationSupport applicationSupport;
    DesktopSupportAdapter::WebsiteOpener openWebsite;
    std::shared_ptr<DesktopFilePanels> filePanels;
    std::optional<QString> privateFilesRoot;
    DesktopFiles::FileOpener openFile;
    DesktopRecordWindows::Hooks recordWindows;
};

// The main window. Loading it starts the main UI engine, shows the engine's
// root view and registers, on the engine's messenger, every channel the
// library reaches the host through. The update channel stays without a
// handler, so the library gets the missing-handler reply, until the update
// client is built.
class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* settingsNavigationChannelName =
        "com.brimwell/desktop_settings_navigation";

    MainHostWindow();
    explicit MainHostWindow(MainHostWindowServices services);
    ~MainHostWindow() override;

    void load();
    // Asks the library to show its settings; no reply is awaited.
    void openSettings();

    DesktopRecordWindows* recordWindows() const { return recordWindows_.get(); }
    UiEngine* engine() const { return engine_.get(); }
    QMenu* applicationMenu() const { return applicationMenu_; }
    QMenu* windowMenu() const { return windowMenu_; }

private:
    MainHostWindowServices services_;
    QMenu* applicationMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    std::unique_ptr<UiEngine> engine_;
    std::unique_ptr<DesktopRecordWindows> recordWindows_;
    std::unique_ptr<DesktopDocumentPreview> documentPreview_;
    std::unique_ptr<DesktopFiles> desktopFiles_;
    std::unique_ptr<DesktopTLSIdentity> tlsIdentity_;
    std::unique_ptr<DesktopTrustStore> trustStore_;
    std::unique_ptr<DesktopSupportChannel> desktopSupport_;
    std::optional<desktop::platform::MethodChannel> pathsChannel_;
    std::optional<desktop::platform::MethodChannel> settingsNavigationChannel_;
};

}  // namespace brimwell::host
