#include "host/tests/host_test_support.h"

#include <QMap>

#include <memory>

namespace brimwell::desktop::platform {

void PrintTo(const StandardValue& value, std::ostream* out) {
    switch (value.type()) {
        case StandardValue::Type::Null:
            *out << "null";
            return;
        case StandardValue::Type::Bool:
            *out << (*value.toBool() ? "true" : "false");
            return;
        case StandardValue::Type::Integer:
            *out << *value.toInteger();
            return;
        case StandardValue::Type::Real:
            *out << *value.toReal() << "(real)";
            return;
        case StandardValue::Type::String:
            *out << '"' << value.toString()->toStdString() << '"';
            return;
        case StandardValue::Type::Bytes:
            *out << "bytes[" << value.toBytes()->size() << "]";
            return;
        case StandardValue::Type::List:
            *out << '[';
            for (const StandardValue& item : *value.toList()) {
                PrintTo(item, out);
                *out << ',';
            }
            *out << ']';
            return;
        case StandardValue::Type::Map:
            *out << '{';
            for (const auto& [key, item] : value.toMap()->entries()) {
                PrintTo(key, out);
                *out << ':';
                PrintTo(item, out);
                *out << ',';
            }
            *out << '}';
            return;
    }
}

void PrintTo(const MethodReply& reply, std::ostream* out) {
    switch (reply.kind()) {
        case MethodReply::Kind::success:
            *out << "success(";
            PrintTo(reply.value(), out);
            *out << ')';
            return;
        case MethodReply::Kind::error:
            *out << "error(" << reply.code().toStdString() << ", "
                 << (reply.message() ? reply.message()->toStdString() : "<null>") << ')';
            return;
        case MethodReply::Kind::notImplemented:
            *out << "notImplemented";
            return;
        case MethodReply::Kind::missingHandler:
            *out << "missingHandler";
            return;
    }
}

}  // namespace brimwell::desktop::platform

namespace brimwell::host::testing {

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

std::optional<MethodReply> invokeAndWait(const desktop::platform::MessengerEndpoint& appSide,
                                         const QString& channel, const QString& method,
                                         const StandardValue& arguments, int timeoutMs) {
    auto reply = std::make_shared<std::optional<MethodReply>>();
    desktop::platform::MethodChannel(appSide, channel)
        .invokeMethod(method, arguments, [reply](MethodReply r) { *reply = std::move(r); });
    spinUntil([&] { return reply->has_value(); }, timeoutMs);
    return *reply;
}

MethodReply errorReply(const QString& code, const QString& message) {
    return MethodReply::error(code, message);
}

namespace {
QMap<QString, HelperMain>& hostTestHelpers() {
    static QMap<QString, HelperMain> helpers;
    return helpers;
}
}  // namespace

HelperRegistration::HelperRegistration(const char* name, HelperMain main) {
    hostTestHelpers().insert(QString::fromLatin1(name), std::move(main));
}

int runHelper(const QString& name, const QStringList& arguments) {
    const auto found = hostTestHelpers().constFind(name);
    return found == hostTestHelpers().constEnd() ? -1 : (*found)(arguments);
}

QProcess* startHelper(const QString& name, const QStringList& arguments, QObject* parent) {
    auto* process = new QProcess(parent);
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(QStringList{QStringLiteral("--helper"), name} + arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
    return process;
}

}  // namespace brimwell::host::testing
