#include "brimwell_desktop/shell/access_shell_pages.h"

#include "brimwell_desktop/composition/desktop_composition.h"
#include "brimwell_desktop/preview/companion_home.h"
#include "brimwell_desktop/sample/simulated_workspace.h"
#include "brimwell_desktop/shell/access_panel.h"

#include <QPushButton>

namespace brimwell::desktop {
namespace {

QPushButton* pagesButton(const QString& text, std::function<void()> action, bool outlined = false) {
    auto* button = new QPushButton(text);
    if (outlined) {
        button->setProperty("variant", "outlined");
    }
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return button;
}

}  // namespace

AccessShellPages AccessShellPages::product() {
    AccessShellPages pages;
    pages.enrollment = [](DesktopComposition&, std::function<void()> notNow,
                          std::function<void()> secureConnections) -> QWidget* {
        return new AccessPanel(
            QStringLiteral("Pair with your phone"),
            QStringLiteral("Pairing with the Brimwell phone app opens here: the QR invitation, "
                           "the phone's approval and the first sync."),
            {pagesButton(QStringLiteral("Not now — explore simulated app"), notNow),
             pagesButton(QStringLiteral("Secure connections"), secureConnections, true)});
    };
    pages.recovery = [](DesktopComposition&, std::function<void()> done,
                        std::function<void()>) -> QWidget* {
        return new AccessPanel(QStringLiteral("Pair again"),
                               QStringLiteral("The re-pairing page opens here."),
                               {pagesButton(QStringLiteral("Back"), done, true)});
    };
    pages.pairedDevices = [](DesktopComposition&, std::optional<QString>,
                             std::function<void()> close) -> QWidget* {
        return new AccessPanel(QStringLiteral("Paired devices"),
                               QStringLiteral("The paired devices and their connections are "
                                              "listed here."),
                               {pagesButton(QStringLiteral("Close"), close, true)});
    };
    pages.syncCenter = [](SyncCenterSource&, std::function<void()> close) -> QWidget* {
        return new AccessPanel(QStringLiteral("Sync center"),
                               QStringLiteral("The state of record delivery to your devices is "
                                              "shown here."),
                               {pagesButton(QStringLiteral("Close"), close, true)});
    };
    pages.pendingSyncNotice = [](DesktopComposition&, std::function<void()>, qint64, bool,
                                 std::function<void()> pairedDevices) -> QWidget* {
        return pagesButton(QStringLiteral("Paired devices"), pairedDevices, true);
    };
    pages.sample = [](DesktopComposition& composition, std::function<void()> pair) -> QWidget* {
        return new SimulatedWorkspace(std::move(pair), composition.financial);
    };
    // The product composition always pairs through the enrollment page; a composition with
    // another access authority gets this home. No preview pairing server is part of this build,
    // so a start there ends in the home's own failure sentence.
    pages.companionHome = [sample = pages.sample](DesktopComposition& composition,
                                                  std::function<void()> persistent) -> QWidget* {
        const std::shared_ptr<DesktopComposition> owner = composition.shared_from_this();
        CompanionHomeInputs inputs;
        inputs.platform =
            std::shared_ptr<const PreviewPairingPlatform>(owner, &composition.pairing);
        inputs.report = [weak = std::weak_ptr<DesktopComposition>(owner)](PreviewConnection c) {
            if (const auto held = weak.lock(); held && !held->disposed()) {
                held->access().reportPreview(c);
            }
        };
        inputs.onPersistentPairing = std::move(persistent);
        inputs.simulated = [sample, owner](std::function<void()> pair) {
            return sample(*owner, std::move(pair));
        };
        inputs.clipboard = std::make_unique<DesktopSensitiveClipboard>();
        return new CompanionHome(std::move(inputs));
    };
    return pages;
}

}  // namespace brimwell::desktop
