#include "brimwell_desktop/sample/simulated_workspace.h"

#include "brimwell_desktop/sample/read_only_record_shell.h"
#include "brimwell_desktop/sample/sample_core_workspace.h"
#include "brimwell_desktop/theme/corvel_theme.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace brimwell::desktop {

namespace {

// The banner paints the secondary container colour of the form applied above it, looked up when
// it paints.
class SimulatedBanner final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeBrightness brightness = appliedThemeBrightness(*this);
        QPainter(this).fillRect(rect(), desktopTheme(brightness).colorScheme.secondaryContainer);
    }
};

}  // namespace

SimulatedWorkspace::SimulatedWorkspace(std::function<void()> pair,
                                       DesktopFinancialServices financial, QWidget* parent)
    : QWidget(parent),
      pair_(std::move(pair)),
      workspace_(std::make_shared<SampleCoreWorkspace>(financial)) {
    setObjectName(QStringLiteral("SimulatedWorkspace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    banner_ = new SimulatedBanner;
    banner_->setObjectName(QStringLiteral("SampleBanner"));
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(16, 8, 16, 8);
    auto* label = new QLabel(QStringLiteral("Fictional sample · Read-only"));
    label->setObjectName(QStringLiteral("SampleBannerText"));
    row->addWidget(label, 1);
    auto* pairButton = new QPushButton(QIcon::fromTheme(QStringLiteral("qr_code")),
                                       QStringLiteral("Pair with your phone"));
    pairButton->setObjectName(QStringLiteral("sample.pair"));
    pairButton->setProperty("variant", "outlined");
    connect(pairButton, &QPushButton::clicked, this, [this] {
        if (pair_) {
            pair_();
        }
    });
    row->addWidget(pairButton);
    column->addWidget(banner_);

    shell_ = new ReadOnlyRecordShell(workspace_);
    column->addWidget(shell_, 1);
}

}  // namespace brimwell::desktop
