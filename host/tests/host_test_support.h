#pragma once

#include "brimwell_desktop/platform/engine_messenger.h"
#include "brimwell_desktop/platform/method_channel.h"
#include "brimwell_desktop/platform/standard_value.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>

namespace brimwell::desktop::platform {
// Readable failure output for replies and values.
void PrintTo(const StandardValue& value, std::ostream* out);
void PrintTo(const MethodReply& reply, std::ostream* out);
}  // namespace brimwell::desktop::platform

namespace brimwell::host::testing {

using desktop::platform::MethodReply;
using desktop::platform::StandardValue;

// Runs the event loop until `done` holds or the time is up.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs the event loop for a while.
void spinFor(int ms);

// Calls a method from the library's side of a messenger and waits for the
// reply; nullopt when none came in time.
std::optional<MethodReply> invokeAndWait(const desktop::platform::MessengerEndpoint& appSide,
                                         const QString& channel, const QString& method,
                                         const StandardValue& arguments = {},
                                         int timeoutMs = 10000);

MethodReply errorReply(const QString& code, const QString& message);

// The test executable run as a helper process: `name` picks one of the
// helpers registered with HelperRegistration; arguments follow.
QProcess* startHelper(const QString& name, const QStringList& arguments, QObject* parent = nullptr);

using HelperMain = std::function<int(const QStringList& arguments)>;
struct HelperRegistration {
    HelperRegistration(const char* name, HelperMain main);
};
// Runs the named helper; -1 when there is none of that name.
int runHelper(const QString& name, const QStringList& arguments);

}  // namespace brimwell::host::testing
