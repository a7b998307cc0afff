#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvel::data::testing {

struct ShellOutcome {
    int exitCode = -1;
    QString errorText;
};

// Runs SQL on a database file with the sqlite3 command line, the way a person editing the file
// by hand would.
inline ShellOutcome runSqliteShell(const QString& file, const QString& sql) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file, sql});
    if (!process.waitForStarted()) {
        return {-1, QStringLiteral("the sqlite3 command line could not be started")};
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("the sqlite3 command line did not finish")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace corvel::data::testing
