#pragma once

#include <QList>
#include <QString>

namespace corvel::domain {

enum class AppDiagnosticEvent { initializationStarted, initializationReady };

// "initialization_started", "initialization_ready".
QString appDiagnosticEventWireText(AppDiagnosticEvent event);

// The in-memory diagnostics of the running application: the last 64 events, oldest first.
class AppDiagnosticsSink {
public:
    static constexpr qsizetype kCapacity = 64;

    void record(AppDiagnosticEvent event);
    const QList<AppDiagnosticEvent>& events() const { return events_; }

private:
    QList<AppDiagnosticEvent> events_;
};

}  // namespace corvel::domain
