#pragma once

#include "brimwell_desktop/sample/desktop_financial_services.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace brimwell::desktop {

class ReadOnlyRecordShell;
class SampleCoreWorkspace;

// The fictional sample: a banner ("Fictional sample · Read-only" and "Pair with your phone")
// above the records window on a fresh sample workspace, at its portfolio page.
class SimulatedWorkspace final : public QWidget {
public:
    SimulatedWorkspace(std::function<void()> pair, DesktopFinancialServices financial,
                       QWidget* parent = nullptr);

    const std::shared_ptr<SampleCoreWorkspace>& workspace() const { return workspace_; }
    ReadOnlyRecordShell* shell() const { return shell_; }

private:
    std::function<void()> pair_;
    std::shared_ptr<SampleCoreWorkspace> workspace_;
    QWidget* banner_ = nullptr;
    ReadOnlyRecordShell* shell_ = nullptr;
};

}  // namespace brimwell::desktop
