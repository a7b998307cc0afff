#include "corvel_data/imports/import_authority_snapshot.h"

#include "corvel_data/persistence/persistence_raise.h"
#include "corvel_data/sqlite/connection.h"

namespace corvel::data::import_authority {

using persistence_raise::need;

const char* recordTable(domain::ImportCreatedRecordKind kind) {
    switch (kind) {
        case domain::ImportCreatedRecordKind::stay:
            return "stays";
        case domain::ImportCreatedRecordKind::income:
            return "income_transactions";
        case domain::ImportCreatedRecordKind::expense:
            return "expenses";
    }
    persistence_raise::raiseInternal("import_record_kind_unknown");
}

std::optional<AuthoritativeRecordSnapshot> authoritativeRecord(sqlite::Connection& connection,
                                                               const domain::DomainId& portfolioId,
                                                               const domain::DomainId& batchId,
                                                               domain::ImportCreatedRecordKind kind,
                                                               const domain::DomainId& recordId) {
    const bool expense = kind == domain::ImportCreatedRecordKind::expense;
    // The table name comes from the kind, never from outside input.
    const QByteArray sql = QByteArray("SELECT updated_at, archived_at") +
                           (expense ? ", authority_revision" : "") + " FROM " + recordTable(kind) +
                           " WHERE portfolio_id = ? AND id = ? AND source_kind = ? AND "
                           "import_link_key = ?";
    sqlite::Statement statement = need(connection.query(sql, portfolioId.text(), recordId.text(),
                                                        QStringLiteral("import"), batchId.text()));
    if (need(statement.step()) == sqlite::StepResult::Done) {
        return std::nullopt;
    }
    const QString updatedAt = statement.columnText(0);
    const bool archived = !statement.isNull(1);
    const std::int64_t revision = expense ? statement.columnInt64(2) : 0;
    if (need(statement.step()) == sqlite::StepResult::Row) {
        statement.reset();
        persistence_raise::raiseCorrupt("import_query_cardinality");
    }
    if (archived) {
        return std::nullopt;
    }
    if (expense) {
        return AuthoritativeRecordSnapshot{QString::number(revision) + u':' + updatedAt};
    }
    return AuthoritativeRecordSnapshot{updatedAt};
}

}  // namespace corvel::data::import_authority
