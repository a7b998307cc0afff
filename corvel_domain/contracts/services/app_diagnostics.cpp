#include "corvel_domain/contracts/services/app_diagnostics.h"

namespace corvel::domain {

QString appDiagnosticEventWireText(AppDiagnosticEvent event) {
    return event == AppDiagnosticEvent::initializationStarted
               ? QStringLiteral("initialization_started")
               : QStringLiteral("initialization_ready");
}

void AppDiagnosticsSink::record(AppDiagnosticEvent event) {
    if (events_.size() == kCapacity) {
        events_.removeFirst();
    }
    events_.append(event);
}

}  // namespace corvel::domain
