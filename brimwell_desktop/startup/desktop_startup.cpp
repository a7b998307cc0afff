#include "brimwell_desktop/startup/desktop_startup.h"

#include "brimwell_desktop/pairing/native_preview_pairing.h"
#include "brimwell_desktop/shell/brimwell_desktop.h"
#include "brimwell_desktop/startup/desktop_build_profile.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace brimwell::desktop {
namespace {

void startupShow(QWidget* host, QWidget* content) {
    if (host->layout() == nullptr) {
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
    }
    host->layout()->addWidget(content);
}

// A plain page with one sentence: start-up stopped and nothing was built.
void startupRefuse(QWidget* host, const QString& message) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("StartupRefusal"));
    const CorvelTheme theme = CorvelTheme::light();
    page->setPalette(theme.qtPalette());
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    auto* label = new QLabel(message);
    label->setObjectName(QStringLiteral("StartupRefusalMessage"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme.textStyle(TextRole::titleMedium).font);
    column->addWidget(label);
    startupShow(host, page);
}

}  // namespace

DesktopStartupParts DesktopStartupParts::product() {
    return {[](const platform::MessengerEndpoint& messenger) {
                return DesktopComposition::product(messenger);
            },
            [] { return DesktopRootServices::product(); }};
}

void startDesktop(QWidget* host, const platform::MessengerEndpoint& messenger,
                  DesktopStartupParts parts) {
    const QPointer<QWidget> guard(host);
    DesktopBuildProfile().verifyProductHost(
        messenger, [guard, messenger, parts](StartupCheck check) {
            if (guard.isNull()) {
                return;
            }
            if (!check) {
                startupRefuse(guard, check.error().message);
                return;
            }
            NativePreviewPairing::prepare(messenger, [guard, messenger, parts] {
                if (guard.isNull()) {
                    return;
                }
                auto composition = parts.composition(messenger);
                if (!composition) {
                    startupRefuse(guard, composition.error().message);
                    return;
                }
                // This build has no application updater; the root view runs without update checks.
                auto* root =
                    new BrimwellDesktop(*composition, nullptr, messenger, parts.rootServices());
                startupShow(guard, root);
            });
        });
}

}  // namespace brimwell::desktop
