#include "corvel_data/mortgages/sql_mortgage_repository.h"

#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_database.h"
#include "corvel_data/documents/attachment_record_mapping.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sqlite/savepoint.h"
#include "corvel_data/sync_store/sql_rows.h"
#include "corvel_domain/attachments/attachment_records.h"
#include "corvel_domain/mortgage/mortgage_record_validation.h"

#include <QMetaType>

#include <limits>
#include <stdexcept>

namespace corvel::data {

namespace {

using domain::DomainId;
using domain::MortgageRecordInput;

// A refusal with a reason of its own; everything else a read throws is a persistence failure.
struct MortgageReadAbort {
    const char* code;
};

template <class T, class E>
T mortgageReadValue(std::expected<T, E> result) {
    if (!result) {
        throw std::runtime_error("mortgage row does not read");
    }
    return std::move(*result);
}

base::JsonValue mortgageReadJson(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::LongLong:
            return base::JsonValue(static_cast<std::int64_t>(value.toLongLong()));
        case QMetaType::QString:
            return base::JsonValue(value.toString());
        default:
            break;
    }
    if (value.isNull()) {
        return base::JsonValue();
    }
    throw std::runtime_error("mortgage column of an unexpected storage class");
}

base::JsonValue mortgageReadDocument(const QVariant& text) {
    if (text.typeId() != QMetaType::QString) {
        throw std::runtime_error("mortgage JSON column is not text");
    }
    return mortgageReadValue(base::readJson(text.toString().toUtf8()));
}

MortgageRecordInput mortgageReadInput(const QVariant& text) {
    const base::JsonValue json = mortgageReadDocument(text);
    const base::JsonObject* object = json.toObject();
    if (object == nullptr) {
        throw std::runtime_error("mortgage input is not an object");
    }
    return mortgageReadValue(MortgageRecordInput::fromJson(*object));
}

// The record row's columns as an input: every column but the row's own bookkeeping, amounts as
// decimal text, and the categories as the decoded list.
MortgageRecordInput mortgageRowInput(const SqlRow& row) {
    static const QSet<QString> skipped{"id",         "portfolio_id", "revision",       "state",
                                       "created_at", "updated_at",   "categories_json"};
    static const QSet<QString> amounts{"principal_minor", "interest_minor", "escrow_minor"};
    base::JsonObject json;
    for (qsizetype index = 0; index < row.columns.size(); ++index) {
        const QString& column = row.columns.at(index);
        const QVariant& value = row.values.at(index);
        if (skipped.contains(column)) {
            continue;
        }
        if (amounts.contains(column)) {
            if (!value.isNull()) {
                if (value.typeId() != QMetaType::LongLong) {
                    throw std::runtime_error("mortgage amount is not an integer");
                }
                json.insert(column, QString::number(value.toLongLong()));
            }
            continue;
        }
        json.insert(column, mortgageReadJson(value));
    }
    json.insert(QStringLiteral("categories"), mortgageReadDocument(row.value(u"categories_json")));
    return mortgageReadValue(MortgageRecordInput::fromJson(json));
}

// The compact text of the input's map without the named keys.
QByteArray mortgageProjection(const MortgageRecordInput& input,
                              std::initializer_list<const char*> dropped) {
    base::JsonObject json = input.toJson();
    for (const char* key : dropped) {
        json.remove(QString::fromLatin1(key));
    }
    return base::writeCompactJson(json);
}

ResultRow mortgageResultRow(const SqlRow& row) {
    ResultRow result;
    for (qsizetype index = 0; index < row.columns.size(); ++index) {
        const QVariant& value = row.values.at(index);
        SqlValue stored = nullptr;
        switch (value.typeId()) {
            case QMetaType::LongLong:
                stored = static_cast<std::int64_t>(value.toLongLong());
                break;
            case QMetaType::Double:
                stored = value.toDouble();
                break;
            case QMetaType::QString:
                stored = value.toString();
                break;
            case QMetaType::QByteArray:
                stored = value.toByteArray();
                break;
            default:
                break;
        }
        result.insert(row.columns.at(index), std::move(stored));
    }
    return result;
}

class MortgageRecordReader {
public:
    MortgageRecordReader(sqlite::Connection& connection, const MortgageInputCheck& check)
        : connection_(connection), check_(check) {}

    domain::MortgageRecord fromRow(const SqlRow& row) {
        const MortgageRecordInput rowInput = mortgageRowInput(row);
        const QList<SqlRow> current =
            selectRows(connection_,
                       "SELECT input_json FROM mortgage_record_revisions WHERE portfolio_id=? AND "
                       "record_id=? AND revision=?",
                       {row.value(u"portfolio_id"), row.value(u"id"), row.value(u"revision")});
        if (current.isEmpty()) {
            throw MortgageReadAbort{"mortgage_revision_missing"};
        }
        const MortgageRecordInput input = mortgageReadInput(current.front().value(u"input_json"));
        const QByteArray revisionColumns = mortgageProjection(
            input, {"building_components", "supporting_documents", "reimbursement_options",
                    "annual_reimbursement", "monthly_rental_share", "annual_entry",
                    "annual_rental_share", "rental_use", "payment_details", "due_date",
                    "cost_month", "include_principal_in_estimates"});
        if (revisionColumns !=
            mortgageProjection(rowInput, {"rental_use", "include_principal_in_estimates"})) {
            throw MortgageReadAbort{"mortgage_revision_projection_invalid"};
        }
        const DomainId portfolioId = mortgageReadValue(DomainId::parse(row.text(u"portfolio_id")));
        const DomainId recordId = mortgageReadValue(DomainId::parse(row.text(u"id")));
        const QVariant& revision = row.value(u"revision");
        if (revision.typeId() != QMetaType::LongLong) {
            throw std::runtime_error("mortgage revision is not an integer");
        }
        // The engine's checks: the rental-use integrity, then the building allocations.
        if (!check_(input, portfolioId, recordId, revision.toLongLong())) {
            throw std::runtime_error("mortgage input check failed");
        }
        if (!domain::mortgageReimbursementOptionsValid(input) ||
            !domain::mortgagePaymentDetailsValid(input) || !domain::mortgageDueDateValid(input)) {
            throw MortgageReadAbort{"mortgage_payment_details_invalid"};
        }
        return model(recordId, portfolioId, row, input);
    }

private:
    domain::MortgageRecord model(const DomainId& recordId, const DomainId& portfolioId,
                                 const SqlRow& row, const MortgageRecordInput& input) {
        const auto state = base::parseEnumText<domain::MortgageRecordState>(row.text(u"state"));
        if (!state || row.value(u"revision").toLongLong() > std::numeric_limits<int>::max()) {
            throw std::runtime_error("mortgage state or revision out of range");
        }
        std::optional<QString> providerName;
        if (const auto& provider = input.fields().providerId) {
            const QList<SqlRow> names =
                selectRows(connection_,
                           "SELECT display_name FROM counterparty_directory_entries WHERE id=? AND "
                           "portfolio_id=?",
                           {provider->text(), portfolioId.text()});
            if (!names.isEmpty()) {
                providerName = names.front().text(u"display_name");
            }
        }
        return domain::MortgageRecord{
            recordId,
            portfolioId,
            static_cast<int>(row.value(u"revision").toLongLong()),
            *state,
            input,
            mortgageReadValue(domain::Instant::parse(row.text(u"created_at"))),
            mortgageReadValue(domain::Instant::parse(row.text(u"updated_at"))),
            sourceAvailable(portfolioId, input),
            providerName,
        };
    }

    bool sourceAvailable(const DomainId& portfolioId, const MortgageRecordInput& input) {
        const auto& f = input.fields();
        const bool attached = f.sourceAttachmentId.has_value();
        if (f.sourceRevisionId.has_value() != attached ||
            f.sourceFingerprint.has_value() != attached) {
            return false;
        }
        const QList<domain::MortgageSourceDocument> documents =
            mortgageReadValue(input.documents());
        for (const domain::MortgageSourceDocument& document : documents) {
            if (!documentAvailable(portfolioId, document)) {
                return false;
            }
        }
        return true;
    }

    bool documentAvailable(const DomainId& portfolioId,
                           const domain::MortgageSourceDocument& document) {
        const QString& fingerprint = document.fingerprint();
        const bool direct =
            !selectRows(connection_,
                        "SELECT 1 FROM attachment_metadata a JOIN attachment_revisions r ON "
                        "r.attachment_id=a.id AND r.id=a.current_revision_id WHERE a.id=? AND "
                        "a.portfolio_id=? AND r.portfolio_id=a.portfolio_id AND r.id=? AND "
                        "a.storage_lifecycle='finalized' AND a.archived_at IS NULL AND "
                        "r.lifecycle='finalized' AND (r.source_hash=? OR (r.normalized_hash=? AND "
                        "r.normalized_token IS NOT NULL AND r.normalized_byte_count>0))",
                        {document.attachmentId().text(), portfolioId.text(),
                         document.revisionId().text(), fingerprint, fingerprint})
                 .isEmpty();
        if (direct) {
            return true;
        }
        const QList<SqlRow> attachment =
            selectRows(connection_,
                       "SELECT current_revision_id FROM attachment_metadata WHERE id=? AND "
                       "portfolio_id=? AND storage_lifecycle='finalized' AND archived_at IS NULL",
                       {document.attachmentId().text(), portfolioId.text()});
        if (attachment.isEmpty()) {
            return false;
        }
        QList<domain::AttachmentRevisionRecord> revisions;
        const QList<SqlRow> rows = selectRows(
            connection_,
            "SELECT * FROM attachment_revisions WHERE portfolio_id=? AND attachment_id=?",
            {portfolioId.text(), document.attachmentId().text()});
        const domain::AttachmentRevisionRecord* pinned = nullptr;
        for (const SqlRow& row : rows) {
            revisions.append(attachment_mapping::revisionFromRow(mortgageResultRow(row)));
        }
        for (const domain::AttachmentRevisionRecord& revision : revisions) {
            if (revision.fields().id == document.revisionId()) {
                pinned = &revision;
            }
        }
        if (pinned == nullptr) {
            return false;
        }
        const auto& fields = pinned->fields();
        if (fields.sourceHash != fingerprint &&
            (fields.normalizedHash != fingerprint || !fields.normalizedToken ||
             fields.normalizedByteCount.value_or(0) < 1)) {
            return false;
        }
        const auto resolved = domain::resolveDocumentReplacement(
            document.attachmentId(),
            DomainId::tryParse(attachment.front().text(u"current_revision_id")), portfolioId,
            document.revisionId(), revisions);
        return resolved.has_value() && resolved->fields().lifecycle ==
                                           domain::PersistedAttachmentRevisionLifecycle::finalized;
    }

    sqlite::Connection& connection_;
    const MortgageInputCheck& check_;
};

}  // namespace

MortgageResult<QList<domain::MortgageRecord>> SqlMortgageRepository::records(
    const DomainId& portfolioId, bool includeInactive) const {
    sqlite::Connection& connection = database_->connection();
    try {
        auto savepoint = connection.savepoint();
        if (!savepoint) {
            throw std::move(savepoint).error();
        }
        MortgageRecordReader reader(connection, check_);
        const QList<SqlRow> rows = selectRows(
            connection,
            includeInactive ? QByteArrayView("SELECT * FROM mortgage_records WHERE portfolio_id=? "
                                             "ORDER BY statement_date,id")
                            : QByteArrayView("SELECT * FROM mortgage_records WHERE portfolio_id=? "
                                             "AND state='active' ORDER BY statement_date,id"),
            {portfolioId.text()});
        QList<domain::MortgageRecord> records;
        for (const SqlRow& row : rows) {
            records.append(reader.fromRow(row));
        }
        if (auto released = savepoint->release(); !released) {
            throw std::move(released).error();
        }
        return records;
    } catch (const MortgageReadAbort& abort) {
        return std::unexpected(MortgageRejected{QString::fromLatin1(abort.code), false});
    } catch (...) {
        return std::unexpected(
            MortgageRejected{QStringLiteral("mortgage_persistence_unavailable"), true});
    }
}

}  // namespace corvel::data
