#include "corvel_data/sync_store/receiver_startup_guard.h"

#include <QRegularExpression>
#include <QString>

#include <sqlite3.h>

namespace corvel::data {

namespace {

bool guardAllowsQuery(const QString& text) {
    // A SELECT is judged by how it starts; a pragma must be the whole statement.
    static const QRegularExpression readOrPragma(
        QRegularExpression::anchoredPattern(
            QStringLiteral("SELECT\\b.*|PRAGMA (user_version|foreign_key_check|foreign_keys|"
                           "synchronous)")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tablePragma(QRegularExpression::anchoredPattern(
        QStringLiteral("PRAGMA (table_info|index_info)\\(\"[a-zA-Z0-9_]+\"\\)")));
    return readOrPragma.match(text).hasMatch() || tablePragma.match(text).hasMatch();
}

bool guardAllowsPlain(const QString& text, int parameterCount) {
    return parameterCount == 0 && (text == QLatin1String("PRAGMA foreign_keys = ON") ||
                                   text == QLatin1String("PRAGMA busy_timeout = 5000"));
}

}  // namespace

std::optional<sqlite::SqliteError> ReceiverStartupGuard::refuse(
    const sqlite::GatedStatement& statement) const {
    if (released_.load()) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(statement.sql).trimmed();
    if (!statement.batch &&
        (guardAllowsQuery(text) || guardAllowsPlain(text, statement.parameterCount))) {
        return std::nullopt;
    }
    return sqlite::SqliteError(SQLITE_AUTH, QStringLiteral("receiver_foreground_required"),
                               statement.batch ? QStringLiteral("exec") : QStringLiteral("prepare"),
                               QString::fromUtf8(statement.sql));
}

}  // namespace corvel::data
