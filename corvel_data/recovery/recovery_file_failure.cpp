#include "corvel_data/recovery/recovery_file_failure.h"

#include <cstring>

namespace corvel::data {

RecoveryFileFailure RecoveryFileFailure::check(QString code, QString path) {
    RecoveryFileFailure failure;
    failure.kind = RecoveryFailureKind::recovery;
    failure.code = std::move(code);
    failure.path = std::move(path);
    return failure;
}

RecoveryFileFailure RecoveryFileFailure::fileSystem(const QString& operation, QString path,
                                                    int errorNumber) {
    RecoveryFileFailure failure;
    failure.kind = RecoveryFailureKind::fileSystem;
    failure.path = std::move(path);
    failure.errorCode = errorNumber;
    failure.detail =
        operation + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber));
    return failure;
}

RecoveryFileFailure RecoveryFileFailure::format(QString path, QString message) {
    RecoveryFileFailure failure;
    failure.kind = RecoveryFailureKind::format;
    failure.path = std::move(path);
    failure.detail = std::move(message);
    return failure;
}

RecoveryFileFailure RecoveryFileFailure::database(QString path, int extendedCode, QString message) {
    RecoveryFileFailure failure;
    failure.kind = RecoveryFailureKind::database;
    failure.path = std::move(path);
    failure.errorCode = extendedCode;
    failure.detail = std::move(message);
    return failure;
}

QString RecoveryFileFailure::toString() const {
    switch (kind) {
        case RecoveryFailureKind::recovery:
            return QStringLiteral("RecoveryFileFailure(") + code + QLatin1Char(')');
        case RecoveryFailureKind::fileSystem:
            return QStringLiteral("file system error on ") + path + QStringLiteral(": ") + detail;
        case RecoveryFailureKind::format:
            return QStringLiteral("marker is not JSON: ") + path + QStringLiteral(": ") + detail;
        case RecoveryFailureKind::database:
            return QStringLiteral("database error on ") + path + QStringLiteral(" (") +
                   QString::number(errorCode) + QStringLiteral("): ") + detail;
    }
    return {};
}

}  // namespace corvel::data
