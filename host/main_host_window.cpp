#include "host/main_host_window.h"

#include "brimwell_desktop/app_entry.h"
#include "host/desktop_document_preview.h"
#include "host/desktop_support_channel.h"
#include "host/desktop_tls_identity.h"
#include "host/desktop_trust_store.h"
#include "host/host_build_info.h"
#include "host/qt_keychain_store.h"

#include <QAction>
#include <QMenuBar>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodResult;

MainHostWindow::MainHostWindow() : MainHostWindow(MainHostWindowServices()) {}

MainHostWindow::MainHostWindow(MainHostWindowServices services) : services_(std::move(services)) {
    setObjectName(QStringLiteral("MainHostWindow"));
    setWindowTitle(QStringLiteral("Brimwell"));
    applicationMenu_ = menuBar()->addMenu(QStringLiteral("&Brimwell"));
    QAction* settings = applicationMenu_->addAction(QStringLiteral("&Settings…"));
    settings->setShortcut(QKeySequence::Preferences);
    connect(settings, &QAction::triggered, this, &MainHostWindow::openSettings);
    applicationMenu_->addSeparator();
    windowMenu_ = menuBar()->addMenu(QStringLiteral("&Window"));
}

MainHostWindow::~MainHostWindow() {
    // Channels first, then the engine whose messenger they use.
    settingsNavigationChannel_.reset();
    if (pathsChannel_) {
        pathsChannel_->setMethodCallHandler({});
    }
    desktopSupport_.reset();
    trustStore_.reset();
    tlsIdentity_.reset();
    desktopFiles_.reset();
    documentPreview_.reset();
    recordWindows_.reset();
    engine_.reset();
}

void MainHostWindow::load() {
    if (engine_) {
        return;
    }
    engine_ = std::make_unique<UiEngine>(
        QStringLiteral("Brimwell"),
        services_.mainEntry ? services_.mainEntry : EngineEntry(&desktop::main));
    // The frame stays what it was before the content came in.
    const QRect frame = geometry();
    if (engine_->run()) {
        setCentralWidget(engine_->view());
    } else {
        setCentralWidget(new QWidget(this));
    }
    setGeometry(frame);

    const desktop::platform::MessengerEndpoint messenger = engine_->messenger();
    DesktopRecordWindows::Hooks hooks = services_.recordWindows;
    if (!hooks.windowMenu) {
        hooks.windowMenu = windowMenu_;
    }
    recordWindows_ = std::make_unique<DesktopRecordWindows>(messenger, this, std::move(hooks));
    documentPreview_ = std::make_unique<DesktopDocumentPreview>(messenger);
    settingsNavigationChannel_.emplace(messenger,
                                       QString::fromLatin1(settingsNavigationChannelName));
    desktopFiles_ = std::make_unique<DesktopFiles>(
        messenger, this,
        services_.filePanels ? services_.filePanels : std::make_shared<QtFilePanels>(),
        services_.privateFilesRoot, services_.openFile);
    tlsIdentity_ = std::make_unique<DesktopTLSIdentity>(messenger, services_.profile);
    const std::shared_ptr<KeychainStore> keychain =
        services_.keychain ? services_.keychain : std::make_shared<QtKeychainStore>();
    trustStore_ = std::make_unique<DesktopTrustStore>(
        messenger,
        std::make_shared<DesktopTrustAdapter>(services_.profile, keychain, services_.supportRoot));
    desktopSupport_ = std::make_unique<DesktopSupportChannel>(
        messenger,
        std::make_shared<DesktopSupportAdapter>(
            HostBuildInfo::compiled(), services_.profile, keychain, services_.supportRoot,
            services_.openWebsite
                ? services_.openWebsite
                : DesktopSupportAdapter::WebsiteOpener(&DesktopSupportChannel::openInBrowser)));
    pathsChannel_.emplace(messenger, QString::fromLatin1(DesktopPathsAdapter::channelName));
    pathsChannel_->setMethodCallHandler(
        [adapter = DesktopPathsAdapter(services_.profile, services_.applicationSupport)](
            const MethodCall& call, const MethodResult& result) { result(adapter.handle(call)); });
}

void MainHostWindow::openSettings() {
    if (settingsNavigationChannel_) {
        settingsNavigationChannel_->invokeMethod(QStringLiteral("openSettings"));
    }
}

}  // namespace brimwell::host
