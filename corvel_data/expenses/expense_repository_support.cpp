#include "corvel_data/expenses/expense_repository_support.h"
#include "corvel_data/repositories/sql_audit_event_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/tables/expense_category_row.h"
#include "corvel_data/tables/schema_text.h"
#include "corvel_data/tables/sql_value.h"
#include "corvel_domain/audit/safe_audit_metadata.h"
#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id_generator.h"
#include "corvel_domain/core/effective_date_period.h"
#include "corvel_domain/core/local_date.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvel::data::expense_support {

using domain::DomainId;
using domain::ExpenseTargetKind;
using domain::ExpenseTargetSnapshot;
using domain::Instant;

namespace {

constexpr int expenseConstraintPrimaryCode = 19;

ExpenseFailure expenseConflict() {
    return rejected(ExpenseFailureKind::conflict, "expense_conflict");
}

ExpenseFailure expensePersistence(const domain::PersistenceFailure& failure) {
    return ExpenseFailure::fromPersistenceFailure(failure);
}

std::optional<QString> expenseOptionalText(const sqlite::Statement& row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return row.columnText(column);
}

std::int64_t expenseInteger(const sqlite::Statement& row, int column) {
    if (row.columnType(column) != sqlite::ColumnType::Integer) {
        raiseInternal("expense_integer_column");
    }
    return row.columnInt64(column);
}

template <typename E>
E expenseStoredName(const QString& text) {
    auto value = base::parseEnumText<E>(text);
    if (!value) {
        raiseInternal("expense_stored_name");
    }
    return *value;
}

domain::LocalDate expenseStoredDate(const QString& text) {
    auto date = domain::LocalDate::parse(text);
    if (!date) {
        raiseInternal("expense_stored_date");
    }
    return *date;
}

std::optional<domain::LocalDate> expenseStoredOptionalDate(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return expenseStoredDate(*text);
}

std::optional<Instant> expenseStoredOptionalInstant(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return storedInstant(*text);
}

// A JSON array of texts, or nullopt when the text is no such array.
std::optional<QStringList> expenseTextArray(const QString& json) {
    auto value = base::readJson(json.toUtf8());
    if (!value) {
        return std::nullopt;
    }
    const base::JsonArray* array = value->toArray();
    if (array == nullptr) {
        return std::nullopt;
    }
    QStringList texts;
    for (const base::JsonValue& entry : *array) {
        const QString* text = entry.toString();
        if (text == nullptr) {
            return std::nullopt;
        }
        texts.append(*text);
    }
    return texts;
}

QList<DomainId> expenseStoredServiceIds(const std::optional<QString>& json) {
    if (!json) {
        return {};
    }
    auto texts = expenseTextArray(*json);
    if (!texts) {
        raiseInternal("expense_utility_service_ids");
    }
    QList<DomainId> ids;
    for (const QString& text : *texts) {
        ids.append(storedId(text));
    }
    return ids;
}

std::optional<domain::EffectiveDatePeriod> expenseStoredPeriod(const std::optional<QString>& start,
                                                               const std::optional<QString>& end) {
    if (!start) {
        return std::nullopt;
    }
    if (!end) {
        raiseInternal("expense_service_period_end_missing");
    }
    const domain::LocalDate from = expenseStoredDate(*start);
    const domain::LocalDate to = expenseStoredDate(*end);
    if (!from.isBefore(to)) {
        raiseInternal("expense_service_period_order");
    }
    return domain::EffectiveDatePeriod(from, to);
}

ExpenseTargetSnapshot expenseStoredTarget(ExpenseTargetKind kind,
                                          const std::optional<QString>& refId,
                                          const std::optional<QString>& snapshotJson) {
    switch (kind) {
        case ExpenseTargetKind::property:
        case ExpenseTargetKind::propertyGroup: {
            if (!refId) {
                raiseCorrupt("expense_target_snapshot_invalid");
            }
            const DomainId id = storedId(*refId);
            return kind == ExpenseTargetKind::property ? ExpenseTargetSnapshot::property(id)
                                                       : ExpenseTargetSnapshot::propertyGroup(id);
        }
        case ExpenseTargetKind::portfolio:
            return ExpenseTargetSnapshot::portfolio();
        case ExpenseTargetKind::selectedProperties:
            break;
    }
    const auto texts = snapshotJson ? expenseTextArray(*snapshotJson) : std::nullopt;
    if (!texts || texts->isEmpty()) {
        raiseCorrupt("expense_target_snapshot_invalid");
    }
    QList<DomainId> ids;
    for (const QString& text : *texts) {
        ids.append(storedId(text));
    }
    return ExpenseTargetSnapshot::selectedProperties(ids);
}

QString expenseCompactArray(const QStringList& texts) {
    base::JsonArray array;
    for (const QString& text : texts) {
        array.append(base::JsonValue(text));
    }
    return QString::fromUtf8(base::writeCompactJson(base::JsonValue(std::move(array))));
}

}  // namespace

ExpenseFailure rejected(ExpenseFailureKind kind, const char* code) {
    return ExpenseFailure(kind, QString::fromLatin1(code), false);
}

ExpenseFailure mapError(std::exception_ptr raised) noexcept {
    try {
        try {
            std::rethrow_exception(raised);
        } catch (const PersistenceException& exception) {
            const auto* error = std::get_if<sqlite::SqliteError>(&exception.error());
            if (error != nullptr && error->primaryCode() == expenseConstraintPrimaryCode) {
                return expenseConflict();
            }
            return expensePersistence(classifyPersistenceFailure(exception.error()));
        } catch (const sqlite::SqliteError& error) {
            if (error.primaryCode() == expenseConstraintPrimaryCode) {
                return expenseConflict();
            }
            return expensePersistence(classifyPersistenceFailure(error));
        } catch (...) {
            return expensePersistence(classifyPersistenceFailure(std::current_exception()));
        }
    } catch (...) {
        // Building the failure itself failed (out of memory): still no exception escapes.
        return expensePersistence(persistence_failures::internalFailure());
    }
}

QString stampOf(const Instant& instant) {
    return canonicalInstant(instant);
}

Instant storedInstant(const QString& text) {
    auto instant = readStoredInstant(text);
    if (!instant) {
        raiseInternal("expense_stored_instant");
    }
    return *instant;
}

DomainId storedId(const QString& text) {
    auto id = DomainId::tryParse(text);
    if (!id) {
        raiseInternal("expense_stored_id");
    }
    return *id;
}

std::optional<QString> trimmed(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QString kept = text->trimmed();
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    return kept;
}

bool validNameOrNull(const std::optional<QString>& text, qsizetype maximum) {
    const auto kept = trimmed(text);
    return !kept || kept->size() <= maximum;
}

bool validTargetShape(const ExpenseTargetSnapshot& target) {
    switch (target.kind()) {
        case ExpenseTargetKind::property:
        case ExpenseTargetKind::propertyGroup:
            return target.id().has_value() && target.ids().isEmpty();
        case ExpenseTargetKind::portfolio:
            return !target.id().has_value() && target.ids().isEmpty();
        case ExpenseTargetKind::selectedProperties:
            return !target.id().has_value() && !target.ids().isEmpty();
    }
    return false;
}

bool validAuthority(std::int64_t amountMinor, const QString& currencyCode,
                    const ExpenseTargetSnapshot& target,
                    domain::ExpenseAllocationState allocationState) {
    static const QRegularExpression currency(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    const bool needsNone = target.kind() == ExpenseTargetKind::property;
    const bool hasNone = allocationState == domain::ExpenseAllocationState::notRequired;
    return needsNone == hasNone && amountMinor > 0 && currency.match(currencyCode).hasMatch() &&
           validTargetShape(target);
}

std::optional<QString> targetJson(const ExpenseTargetSnapshot& target) {
    if (target.kind() != ExpenseTargetKind::selectedProperties) {
        return std::nullopt;
    }
    QStringList texts;
    for (const DomainId& id : target.ids()) {
        texts.append(id.text());
    }
    return expenseCompactArray(texts);
}

QString utilityServiceIdsJson(const QList<DomainId>& ids) {
    QStringList texts;
    for (const DomainId& id : ids) {
        texts.append(id.text());
    }
    // Code-unit order, which is the order of QString's comparison.
    std::sort(texts.begin(), texts.end());
    return expenseCompactArray(texts);
}

bool activePortfolio(sqlite::Connection& connection, const DomainId& portfolioId) {
    const auto count = need(connection.scalar<std::int64_t>(
        "SELECT count(*) FROM portfolios WHERE id = ? AND is_active = 1 AND archived_at IS NULL",
        portfolioId.text()));
    return count == 1;
}

bool activeTarget(sqlite::Connection& connection, TargetTable table, const DomainId& portfolioId,
                  const DomainId& id, const std::optional<QString>& currencyCode) {
    std::optional<std::int64_t> count;
    if (table == TargetTable::propertyGroups) {
        // Groups carry no currency of their own.
        count = need(connection.scalar<std::int64_t>(
            "SELECT count(*) FROM property_groups WHERE portfolio_id = ? AND id = ? AND "
            "archived_at IS NULL",
            portfolioId.text(), id.text()));
    } else if (currencyCode) {
        count = need(connection.scalar<std::int64_t>(
            "SELECT count(*) FROM properties WHERE portfolio_id = ? AND id = ? AND archived_at IS "
            "NULL AND currency_code = ?",
            portfolioId.text(), id.text(), *currencyCode));
    } else {
        count = need(connection.scalar<std::int64_t>(
            "SELECT count(*) FROM properties WHERE portfolio_id = ? AND id = ? AND archived_at IS "
            "NULL",
            portfolioId.text(), id.text()));
    }
    return count == 1;
}

bool activeCategory(sqlite::Connection& connection, const DomainId& portfolioId,
                    const DomainId& categoryId) {
    const auto count = need(connection.scalar<std::int64_t>(
        "SELECT count(*) FROM expense_categories WHERE portfolio_id = ? AND id = ? AND "
        "archived_at IS NULL",
        portfolioId.text(), categoryId.text()));
    return count == 1;
}

bool validTarget(sqlite::Connection& connection, const DomainId& portfolioId,
                 const ExpenseTargetSnapshot& target, const QString& currencyCode) {
    switch (target.kind()) {
        case ExpenseTargetKind::property:
            return target.id() && activeTarget(connection, TargetTable::properties, portfolioId,
                                               *target.id(), currencyCode);
        case ExpenseTargetKind::propertyGroup:
            return target.id() && activeTarget(connection, TargetTable::propertyGroups, portfolioId,
                                               *target.id(), std::nullopt);
        case ExpenseTargetKind::portfolio:
            return activePortfolio(connection, portfolioId);
        case ExpenseTargetKind::selectedProperties:
            if (target.ids().isEmpty()) {
                return false;
            }
            return std::all_of(target.ids().begin(), target.ids().end(), [&](const DomainId& id) {
                return activeTarget(connection, TargetTable::properties, portfolioId, id,
                                    currencyCode);
            });
    }
    return false;
}

const QByteArray& categorySelect() {
    static const QByteArray sql =
        (QStringLiteral("SELECT ") + ExpenseCategoryRowsTable::instance().selectColumns() +
         QStringLiteral(" FROM expense_categories "))
            .toUtf8();
    return sql;
}

QList<domain::ExpenseTreatmentKind> treatmentsFromJson(const QString& json) {
    const auto names = expenseTextArray(json);
    if (!names || names->isEmpty()) {
        raiseCorrupt("expense_category_treatments_invalid");
    }
    QList<domain::ExpenseTreatmentKind> kinds;
    for (const QString& name : *names) {
        const auto kind = domain::expenseTreatmentKindFromName(name);
        if (!kind) {
            raiseCorrupt("expense_category_treatments_invalid");
        }
        kinds.append(*kind);
    }
    return kinds;
}

domain::ExpenseCategoryRecord categoryFromRow(const ExpenseCategoryRow& row) {
    return domain::ExpenseCategoryRecord{
        .id = storedId(row.id()),
        .portfolioId = storedId(row.portfolioId()),
        .origin = expenseStoredName<domain::ExpenseCategoryOrigin>(row.origin()),
        .builtInKey = row.builtInKey(),
        .isUtilityService = row.isUtilityService(),
        .displayName = row.displayName(),
        .displayOrder = row.displayOrder(),
        .receiptExpectation =
            expenseStoredName<domain::ReceiptExpectation>(row.receiptExpectation()),
        .allowedTreatmentSuggestions = treatmentsFromJson(row.allowedTreatmentsJson()),
        .createdAt = storedInstant(row.createdAt()),
        .updatedAt = storedInstant(row.updatedAt()),
        .archivedAt = expenseStoredOptionalInstant(row.archivedAt()),
    };
}

domain::ExpenseCategoryRecord categoryFromRow(const sqlite::Statement& row) {
    auto mapped = ExpenseCategoryRowsTable::instance().map(currentResultRow(row));
    if (!mapped) {
        throw PersistenceException(std::move(mapped.error()));
    }
    return categoryFromRow(*mapped);
}

std::optional<domain::ExpenseCategoryRecord> category(sqlite::Connection& connection,
                                                      const DomainId& portfolioId,
                                                      const DomainId& categoryId) {
    static const QByteArray sql = categorySelect() + "WHERE portfolio_id = ? AND id = ?";
    auto statement = need(connection.query(sql, portfolioId.text(), categoryId.text()));
    std::optional<domain::ExpenseCategoryRecord> found;
    bool repeated = false;
    need(statement.forEach([&](const sqlite::Statement& row) {
        if (found) {
            repeated = true;
            return false;
        }
        found.emplace(categoryFromRow(row));
        return true;
    }));
    if (repeated) {
        raiseCorrupt("expense_category_id_cardinality");
    }
    return found;
}

const QByteArray& expenseSelect() {
    // The newest reference by its instant, then id: stored instants of three and six fraction
    // digits do not sort in time order as text.
    static const QByteArray sql =
        QStringLiteral(
            "SELECT e.id, e.portfolio_id, e.category_id, e.utility_service_ids_json, "
            "e.utility_bill_number, e.receipt_selection_json, e.expense_date, "
            "e.paid_in_full_date, e.service_start_date, e.service_end_date, "
            "e.original_amount_minor, e.original_currency_code, e.source_kind, e.source_key, "
            "e.source_fingerprint, e.import_link_key, e.vendor_label, e.notes, "
            "e.receipt_expectation, e.review_state, e.treatment_kind, e.target_kind, "
            "e.target_ref_id, e.target_snapshot_json, e.allocation_state, e.authority_revision, "
            "e.created_at, e.updated_at, e.archived_at, (SELECT d.display_name FROM "
            "counterparty_references r LEFT JOIN counterparty_directory_entries d ON d.id = "
            "r.counterparty_id AND d.portfolio_id = r.portfolio_id WHERE r.portfolio_id = "
            "e.portfolio_id AND r.owner_kind = 'expense' AND r.owner_id = e.id ORDER BY %1 DESC, "
            "r.id DESC LIMIT 1) AS current_contact_name FROM expenses e ")
            .arg(schema_text::instantOrderKey(QStringLiteral("r.created_at")))
            .toUtf8();
    return sql;
}

domain::ExpenseRecord expenseFromRow(const sqlite::Statement& row) {
    const auto targetKind = expenseStoredName<ExpenseTargetKind>(row.columnText(21));
    return domain::ExpenseRecord{
        .id = storedId(row.columnText(0)),
        .portfolioId = storedId(row.columnText(1)),
        .categoryId = storedId(row.columnText(2)),
        .utilityServiceIds = expenseStoredServiceIds(expenseOptionalText(row, 3)),
        .utilityBillNumber = expenseOptionalText(row, 4),
        .receiptSelectionJson = expenseOptionalText(row, 5),
        .expenseDate = expenseStoredDate(row.columnText(6)),
        .paidInFullDate = expenseStoredOptionalDate(expenseOptionalText(row, 7)),
        .servicePeriod =
            expenseStoredPeriod(expenseOptionalText(row, 8), expenseOptionalText(row, 9)),
        .originalAmountMinor = expenseInteger(row, 10),
        .originalCurrencyCode = row.columnText(11),
        .sourceKind = expenseStoredName<domain::ExpenseSourceKind>(row.columnText(12)),
        .sourceKey = expenseOptionalText(row, 13),
        .sourceFingerprint = expenseOptionalText(row, 14),
        .importLinkKey = expenseOptionalText(row, 15),
        .vendorLabel = expenseOptionalText(row, 16),
        .currentContactName = expenseOptionalText(row, 29),
        .notes = expenseOptionalText(row, 17),
        .receiptExpectation = expenseStoredName<domain::ReceiptExpectation>(row.columnText(18)),
        .reviewState = expenseStoredName<domain::ExpenseReviewState>(row.columnText(19)),
        .treatmentKind = expenseStoredName<domain::ExpenseTreatmentKind>(row.columnText(20)),
        .target = expenseStoredTarget(targetKind, expenseOptionalText(row, 22),
                                      expenseOptionalText(row, 23)),
        .allocationState = expenseStoredName<domain::ExpenseAllocationState>(row.columnText(24)),
        .authorityRevision = expenseInteger(row, 25),
        .createdAt = storedInstant(row.columnText(26)),
        .updatedAt = storedInstant(row.columnText(27)),
        .archivedAt = expenseStoredOptionalInstant(expenseOptionalText(row, 28)),
    };
}

std::optional<domain::ExpenseRecord> expense(sqlite::Connection& connection,
                                             const DomainId& portfolioId,
                                             const DomainId& expenseId) {
    static const QByteArray sql = expenseSelect() + "WHERE e.portfolio_id = ? AND e.id = ?";
    auto statement = need(connection.query(sql, portfolioId.text(), expenseId.text()));
    std::optional<domain::ExpenseRecord> found;
    bool repeated = false;
    need(statement.forEach([&](const sqlite::Statement& row) {
        if (found) {
            repeated = true;
            return false;
        }
        found.emplace(expenseFromRow(row));
        return true;
    }));
    if (repeated) {
        raiseCorrupt("expense_id_cardinality");
    }
    return found;
}

domain::ExpenseRecord expenseReadBack(sqlite::Connection& connection, const DomainId& portfolioId,
                                      const DomainId& expenseId) {
    auto found = expense(connection, portfolioId, expenseId);
    if (!found) {
        raiseCorrupt("expense_read_back");
    }
    return std::move(*found);
}

void appendAudit(sqlite::Connection& connection, domain::DomainIdGenerator& ids,
                 const domain::ExpenseMutationContext& context, const DomainId& entityId,
                 const AuditEntry& entry) {
    QList<domain::SafeAuditMetadata::Entry> entries{
        {QStringLiteral("operation"), QString::fromLatin1(entry.operation)},
        {QStringLiteral("record_count"), QStringLiteral("1")},
    };
    if (entry.sourceKind) {
        entries.append({QStringLiteral("source_kind"), *entry.sourceKind});
    }
    if (entry.scopeKind) {
        entries.append({QStringLiteral("scope_kind"), *entry.scopeKind});
    }
    const auto metadata = domain::SafeAuditMetadata::tryCreate(entries);
    if (!metadata) {
        // The values are fixed texts and enumeration names: this is a programming error, and
        // it rolls back.
        throw domain::StateError(QStringLiteral("static_audit_metadata_invalid"));
    }
    need(insertAuditEventRow(connection,
                             domain::AuditEvent(ids.next(), context.portfolioId, context.occurredAt,
                                                domain::AuditActorKind::user, entry.action,
                                                QString::fromLatin1(entry.entityType), entityId,
                                                context.correlationId, std::move(*metadata))));
}

}  // namespace corvel::data::expense_support
