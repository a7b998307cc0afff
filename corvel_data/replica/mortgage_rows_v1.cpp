#include "corvel_data/replica/mortgage_rows_v1.h"

#include "corvel_base/json/json.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_domain/buildings/shared_building_configuration.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace corvel::data {

namespace {

using domain::DomainId;
using sync::CanonicalMap;
using sync::CanonicalValue;

// Columns bound as integers; every other non-null, non-flag value is bound as text.
bool mortgageRowsIntegerColumn(const QString& column) {
    static const QSet<QString> integers{"version",        "revision",     "principal_minor",
                                        "interest_minor", "escrow_minor", "reporting_year",
                                        "source_revision"};
    return integers.contains(column);
}

QVariant mortgageRowsArgument(const CanonicalMap& content, const char* column) {
    const QString name = QString::fromLatin1(column);
    const CanonicalValue value = content.value(name);
    if (value.isNull()) {
        return QVariant();
    }
    if (const auto flag = value.toBool()) {
        return QVariant(qint64{*flag ? 1 : 0});
    }
    const QString* text = value.toString();
    if (text == nullptr) {
        failSync("invalid_mortgage_value");
    }
    if (mortgageRowsIntegerColumn(name)) {
        bool parsed = false;
        const qint64 number = text->toLongLong(&parsed);
        requireSync(parsed, "invalid_mortgage_value");
        return QVariant(number);
    }
    return QVariant(*text);
}

QVariantList mortgageRowsArguments(const CanonicalMap& content,
                                   std::initializer_list<const char*> columns) {
    QVariantList arguments;
    for (const char* column : columns) {
        arguments << mortgageRowsArgument(content, column);
    }
    return arguments;
}

#define MORTGAGE_OBLIGATION_COLUMNS                                                              \
    "portfolio_id", "property_id", "building_group_id", "currency_code", "kind", "display_name", \
        "version", "coverage_start", "coverage_end", "coverage_reviewed", "created_at",          \
        "updated_at", "archived_at"
#define MORTGAGE_ROOT_COLUMNS                                                                  \
    "portfolio_id", "revision", "state", "created_at", "updated_at", "property_id",            \
        "building_group_id", "kind", "currency_code", "statement_date", "payment_date",        \
        "obligation_id", "provider_id", "provider_label", "principal_minor", "interest_minor", \
        "escrow_minor", "amount_evidence", "reporting_year", "coverage_start", "coverage_end", \
        "source_attachment_id", "source_revision_id", "source_fingerprint", "notes",           \
        "categories_json"

// Exactly one of listing and building group, and that one a row of the portfolio in the
// currency.
void mortgageRowsTarget(SyncTransaction& transaction, const DomainId& portfolioId,
                        const std::optional<DomainId>& propertyId,
                        const std::optional<DomainId>& groupId, const QString& currency) {
    requireSync(propertyId.has_value() != groupId.has_value(), "mortgage_target_invalid");
    if (groupId) {
        const QList<SqlRow> rows = transaction.select(
            QStringLiteral("SELECT g.id FROM property_groups g JOIN shared_building_versions b ON "
                           "b.group_id=g.id AND b.portfolio_id=g.portfolio_id WHERE g.id=? AND "
                           "g.portfolio_id=? AND json_extract(b.payload_json,'$.currency')=? "
                           "LIMIT 1"),
            {groupId->text(), portfolioId.text(), currency});
        requireSync(!rows.isEmpty(), "mortgage_building_missing");
        return;
    }
    const QList<SqlRow> rows = transaction.select(
        QStringLiteral("SELECT portfolio_id,currency_code FROM properties WHERE id=?"),
        {propertyId->text()});
    requireSync(rows.size() == 1 && rows.front().text(u"portfolio_id") == portfolioId.text() &&
                    rows.front().text(u"currency_code") == currency,
                "mortgage_property_missing");
}

domain::MortgageObligationKind mortgageRowsKindOf(domain::MortgageCostCategory category) {
    switch (category) {
        case domain::MortgageCostCategory::interest:
            return domain::MortgageObligationKind::loan;
        case domain::MortgageCostCategory::propertyTax:
            return domain::MortgageObligationKind::propertyTax;
        case domain::MortgageCostCategory::propertyInsurance:
            return domain::MortgageObligationKind::propertyInsurance;
        case domain::MortgageCostCategory::mortgageInsurance:
            break;
    }
    return domain::MortgageObligationKind::mortgageInsurance;
}

int mortgageRowsYear(const domain::LocalDate& date) {
    return date.text().left(4).toInt();
}

// The reference checks of one target family, read against the database before any write.
class MortgageRelationships {
public:
    MortgageRelationships(SyncTransaction& transaction, const SharedMortgagesV1& family)
        : transaction_(transaction), family_(family), portfolioId_(family.portfolioId()) {
        for (const SharedMortgageValueV1& value : family.values()) {
            if (const auto* obligation = value.as<SharedMortgageObligationV1>()) {
                obligations_.insert(obligation->record().id.text(), &obligation->record());
            } else if (const auto* root = value.as<SharedMortgageRootV1>()) {
                roots_.insert(root->record().id.text(), &root->record());
            } else if (const auto* revision = value.as<SharedMortgageRevisionV1>()) {
                revisions_.insert(revisionKey(revision->record().id, revision->record().revision),
                                  &revision->record());
            } else if (const auto* confirmation = value.as<SharedMortgageConfirmationV1>()) {
                confirmations_.append(&confirmation->fields());
                for (const DomainId& superseded : confirmation->fields().supersedes) {
                    superseded_.insert(superseded.text());
                }
            }
        }
    }

    void run() {
        for (const SharedMortgageValueV1& value : family_.values()) {
            if (const auto* obligation = value.as<SharedMortgageObligationV1>()) {
                const domain::MortgageObligationRecord& record = obligation->record();
                mortgageRowsTarget(transaction_, portfolioId_, record.propertyId,
                                   record.buildingGroupId, record.currencyCode);
            }
        }
        for (const SharedMortgageValueV1& value : family_.values()) {
            if (const auto* revision = value.as<SharedMortgageRevisionV1>()) {
                checkRevision(revision->record());
            }
        }
        checkOverlaps();
    }

private:
    static QString revisionKey(const DomainId& recordId, std::int64_t revision) {
        return recordId.text() + u'#' + QString::number(revision);
    }

    void scope(const domain::MortgageRecordInputFields& f, const DomainId& obligationId,
               domain::MortgageObligationKind kind) const {
        const domain::MortgageObligationRecord* obligation =
            obligations_.value(obligationId.text(), nullptr);
        requireSync(obligation != nullptr && obligation->propertyId == f.propertyId &&
                        obligation->buildingGroupId == f.buildingGroupId &&
                        obligation->currencyCode == f.currencyCode && obligation->kind == kind,
                    "mortgage_obligation_scope_mismatch");
    }

    void checkRevision(const domain::MortgageRecord& record) {
        const domain::MortgageRecordInputFields& f = record.input.fields();
        mortgageRowsTarget(transaction_, portfolioId_, f.propertyId, f.buildingGroupId,
                           f.currencyCode);
        if (f.providerId) {
            const QList<SqlRow> rows = transaction_.select(
                QStringLiteral("SELECT portfolio_id,kind FROM counterparty_directory_entries "
                               "WHERE id=?"),
                {f.providerId->text()});
            requireSync(rows.size() == 1 &&
                            rows.front().text(u"portfolio_id") == portfolioId_.text() &&
                            (f.kind != domain::MortgageRecordKind::monthlyStatement ||
                             rows.front().text(u"kind") == u"mortgage_lender"),
                        "mortgage_provider_missing");
        }
        if (f.obligationId) {
            scope(f, *f.obligationId, domain::MortgageObligationKind::loan);
        }
        for (const domain::MortgageCategoryAmount& amount : f.categories) {
            checkAmount(f, amount);
        }
        for (const domain::MortgageRentalUseBasis& basis : f.rentalUse) {
            if (!basis.profileId) {
                continue;
            }
            const QList<SqlRow> rows = transaction_.select(
                QStringLiteral("SELECT portfolio_id,property_id FROM property_use_profiles WHERE "
                               "id=?"),
                {basis.profileId->text()});
            const bool sameListing =
                rows.size() == 1 &&
                (f.propertyId ? rows.front().text(u"property_id") == f.propertyId->text()
                              : rows.front().isNull(u"property_id"));
            requireSync(sameListing && rows.front().text(u"portfolio_id") == portfolioId_.text(),
                        "mortgage_rental_profile_missing");
        }
        for (const domain::MortgageBuildingComponent& component : f.buildingComponents) {
            checkComponent(f, component);
        }
        bool current = true;
        const QList<domain::MortgageSourceDocument> documents =
            protocolValue(mortgageRowsDocuments(record.input));
        for (const domain::MortgageSourceDocument& document : documents) {
            current = checkDocument(document) && current;
        }
        currentDocuments_.insert(revisionKey(record.id, record.revision), current);
    }

    static sync::ProtocolResult<QList<domain::MortgageSourceDocument>> mortgageRowsDocuments(
        const domain::MortgageRecordInput& input) {
        auto documents = input.documents();
        if (!documents) {
            return sync::protocolFailure(QStringLiteral("invalid_mortgage_value"));
        }
        return std::move(*documents);
    }

    void checkAmount(const domain::MortgageRecordInputFields& f,
                     const domain::MortgageCategoryAmount& amount) {
        scope(f, amount.obligationId(), mortgageRowsKindOf(amount.category()));
        for (const DomainId& loan : amount.escrowLoanIds()) {
            scope(f, loan, domain::MortgageObligationKind::loan);
        }
        if (!amount.estimateBasisRecordId()) {
            return;
        }
        const DomainId& basisId = *amount.estimateBasisRecordId();
        const domain::MortgageRecord* basis =
            amount.estimateBasisVersion()
                ? revisions_.value(revisionKey(basisId, *amount.estimateBasisVersion()), nullptr)
                : nullptr;
        requireSync(basis != nullptr &&
                        basis->input.kind() == domain::MortgageRecordKind::annualDocument &&
                        basis->input.fields().propertyId == f.propertyId &&
                        basis->input.fields().buildingGroupId == f.buildingGroupId &&
                        basis->input.fields().currencyCode == f.currencyCode,
                    "mortgage_estimate_source_missing");
        const SharedMortgageConfirmationFields* match = nullptr;
        int matches = 0;
        for (const SharedMortgageConfirmationFields* confirmation : std::as_const(confirmations_)) {
            const domain::MortgageCategoryAmount& confirmed = confirmation->amount;
            if (confirmation->recordId == basisId &&
                confirmation->sourceRevision == *amount.estimateBasisVersion() &&
                confirmed.category() == amount.category() &&
                confirmed.obligationId() == amount.obligationId() &&
                confirmed.amountMinor().has_value() &&
                (confirmed.evidence() == domain::MortgageAmountEvidence::appliedPayment ||
                 confirmed.evidence() == domain::MortgageAmountEvidence::reportedCost)) {
                match = confirmation;
                ++matches;
            }
        }
        requireSync(matches == 1 && mortgageRowsYear(match->amount.coverageEnd()) <
                                        mortgageRowsYear(amount.coverageStart()),
                    "mortgage_estimate_confirmation_missing");
    }

    void checkComponent(const domain::MortgageRecordInputFields& f,
                        const domain::MortgageBuildingComponent& component) {
        const domain::SharedBuildingConfiguration& configuration =
            component.allocation.configuration();
        const QList<SqlRow> rows = transaction_.select(
            QStringLiteral("SELECT payload_json FROM shared_building_versions WHERE "
                           "portfolio_id=? AND group_id=? AND version=?"),
            {portfolioId_.text(), configuration.groupId().text(), qint64{configuration.version()}});
        requireSync(rows.size() == 1, "mortgage_building_configuration_missing");
        const QString payload = rows.front().text(u"payload_json");
        // The same bound and reader as a received payload: an oversized one is malformed.
        const CanonicalMap stored = protocolValue(MortgagePayloadsV1::object(payload));
        const auto decoded = domain::SharedBuildingConfiguration::fromJson(stored);
        requireSync(decoded.has_value() && base::writeCompactJson(decoded->toJson()) ==
                                               base::writeCompactJson(configuration.toJson()),
                    "mortgage_building_configuration_missing");
        for (auto choice = component.rentalChoices.cbegin();
             choice != component.rentalChoices.cend(); ++choice) {
            mortgageRowsTarget(transaction_, portfolioId_, choice.key(), std::nullopt,
                               f.currencyCode);
        }
    }

    // Whether the document is the current, finalized revision of a live attachment.
    bool checkDocument(const domain::MortgageSourceDocument& document) {
        const QList<SqlRow> rows = transaction_.select(
            QStringLiteral(
                "SELECT a.current_revision_id,a.storage_lifecycle,a.archived_at,r.source_hash,"
                "r.normalized_hash,r.normalized_token,r.normalized_byte_count,r.lifecycle FROM "
                "attachment_metadata a JOIN attachment_revisions r ON r.attachment_id=a.id AND "
                "r.portfolio_id=a.portfolio_id WHERE a.id=? AND r.id=? AND a.portfolio_id=?"),
            {document.attachmentId().text(), document.revisionId().text(), portfolioId_.text()});
        requireSync(rows.size() == 1, "mortgage_source_document_missing");
        const SqlRow& row = rows.front();
        const QVariant& byteCount = row.value(u"normalized_byte_count");
        requireSync(row.text(u"source_hash") == document.fingerprint() ||
                        (row.text(u"normalized_hash") == document.fingerprint() &&
                         !row.isNull(u"normalized_token") && !byteCount.isNull() &&
                         byteCount.toLongLong() >= 1),
                    "mortgage_source_document_mismatch");
        return row.text(u"current_revision_id") == document.revisionId().text() &&
               row.text(u"storage_lifecycle") == u"finalized" && row.isNull(u"archived_at") &&
               row.text(u"lifecycle") == u"finalized";
    }

    void checkOverlaps() const {
        QHash<QString, QList<const domain::MortgageCategoryAmount*>> groups;
        for (const SharedMortgageConfirmationFields* confirmation : std::as_const(confirmations_)) {
            const domain::MortgageRecord* root =
                roots_.value(confirmation->recordId.text(), nullptr);
            const QString key = revisionKey(confirmation->recordId, confirmation->sourceRevision);
            const domain::MortgageRecord* source = revisions_.value(key, nullptr);
            if (root == nullptr || source == nullptr ||
                root->state != domain::MortgageRecordState::active ||
                root->revision != confirmation->sourceRevision ||
                superseded_.contains(confirmation->id.text()) ||
                !currentDocuments_.value(key, false)) {
                continue;
            }
            const domain::MortgageRecordInputFields& f = source->input.fields();
            const QString group =
                QStringList{f.propertyId ? f.propertyId->text() : QString(),
                            f.buildingGroupId ? f.buildingGroupId->text() : QString(),
                            f.currencyCode, base::enumText(confirmation->amount.category()),
                            confirmation->amount.obligationId().text()}
                    .join(u'|');
            groups[group].append(&confirmation->amount);
        }
        for (auto& amounts : groups) {
            std::stable_sort(amounts.begin(), amounts.end(), [](const auto* a, const auto* b) {
                return a->coverageStart().text() < b->coverageStart().text();
            });
            for (qsizetype index = 0; index + 1 < amounts.size(); ++index) {
                requireSync(amounts.at(index)->coverageEnd().text() <
                                amounts.at(index + 1)->coverageStart().text(),
                            "mortgage_current_confirmation_overlap");
            }
        }
    }

    SyncTransaction& transaction_;
    const SharedMortgagesV1& family_;
    const DomainId& portfolioId_;
    QHash<QString, const domain::MortgageObligationRecord*> obligations_;
    QHash<QString, const domain::MortgageRecord*> roots_;
    QHash<QString, const domain::MortgageRecord*> revisions_;
    QList<const SharedMortgageConfirmationFields*> confirmations_;
    QSet<QString> superseded_;
    QHash<QString, bool> currentDocuments_;
};

}  // namespace

void MortgageRowsV1::insertRoot(SyncTransaction& transaction, const SharedMortgageValueV1& value) {
    const CanonicalMap& content = value.content();
    if (value.as<SharedMortgageObligationV1>() != nullptr) {
        transaction.execute(
            QStringLiteral(
                "INSERT INTO mortgage_obligations(id,portfolio_id,property_id,building_group_id,"
                "currency_code,kind,display_name,version,coverage_start,coverage_end,"
                "coverage_reviewed,created_at,updated_at,archived_at) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            mortgageRowsArguments(content, {"id", MORTGAGE_OBLIGATION_COLUMNS}));
    } else if (value.as<SharedMortgageRootV1>() != nullptr) {
        transaction.execute(
            QStringLiteral(
                "INSERT INTO mortgage_records(id,portfolio_id,revision,state,created_at,"
                "updated_at,property_id,building_group_id,kind,currency_code,statement_date,"
                "payment_date,obligation_id,provider_id,provider_label,principal_minor,"
                "interest_minor,escrow_minor,amount_evidence,reporting_year,coverage_start,"
                "coverage_end,source_attachment_id,source_revision_id,source_fingerprint,notes,"
                "categories_json) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            mortgageRowsArguments(content, {"id", MORTGAGE_ROOT_COLUMNS}));
    } else {
        failSync("invalid_mortgage_root");
    }
}

void MortgageRowsV1::updateRoot(SyncTransaction& transaction, const SharedMortgageValueV1& value) {
    const CanonicalMap& content = value.content();
    if (value.as<SharedMortgageObligationV1>() != nullptr) {
        transaction.execute(
            QStringLiteral(
                "UPDATE mortgage_obligations SET portfolio_id=?,property_id=?,building_group_id=?,"
                "currency_code=?,kind=?,display_name=?,version=?,coverage_start=?,coverage_end=?,"
                "coverage_reviewed=?,created_at=?,updated_at=?,archived_at=? WHERE id=?"),
            mortgageRowsArguments(content, {MORTGAGE_OBLIGATION_COLUMNS, "id"}));
    } else if (value.as<SharedMortgageRootV1>() != nullptr) {
        transaction.execute(
            QStringLiteral(
                "UPDATE mortgage_records SET portfolio_id=?,revision=?,state=?,created_at=?,"
                "updated_at=?,property_id=?,building_group_id=?,kind=?,currency_code=?,"
                "statement_date=?,payment_date=?,obligation_id=?,provider_id=?,provider_label=?,"
                "principal_minor=?,interest_minor=?,escrow_minor=?,amount_evidence=?,"
                "reporting_year=?,coverage_start=?,coverage_end=?,source_attachment_id=?,"
                "source_revision_id=?,source_fingerprint=?,notes=?,categories_json=? WHERE id=?"),
            mortgageRowsArguments(content, {MORTGAGE_ROOT_COLUMNS, "id"}));
    } else {
        failSync("invalid_mortgage_root");
    }
}

void MortgageRowsV1::insertHistory(SyncTransaction& transaction,
                                   const SharedMortgageValueV1& value) {
    const CanonicalMap& content = value.content();
    if (value.as<SharedMortgageRevisionV1>() != nullptr) {
        transaction.execute(
            QStringLiteral("INSERT INTO mortgage_record_revisions(record_id,revision,portfolio_id,"
                           "state,input_json,created_at,updated_at) VALUES(?,?,?,?,?,?,?)"),
            mortgageRowsArguments(content, {"record_id", "revision", "portfolio_id", "state",
                                            "input_json", "created_at", "updated_at"}));
    } else if (value.as<SharedMortgageConfirmationV1>() != nullptr) {
        transaction.execute(
            QStringLiteral("INSERT INTO mortgage_confirmations(id,portfolio_id,record_id,"
                           "source_revision,category_key,amount_json,confirmed_at,"
                           "supersedes_json) VALUES(?,?,?,?,?,?,?,?)"),
            mortgageRowsArguments(
                content, {"id", "portfolio_id", "record_id", "source_revision", "category_key",
                          "amount_json", "confirmed_at", "supersedes_json"}));
    } else if (value.as<SharedMortgageOperationV1>() != nullptr) {
        transaction.execute(
            QStringLiteral("INSERT INTO mortgage_operations(portfolio_id,request_id,operation,"
                           "fingerprint,result_json,committed_at) VALUES(?,?,?,?,?,?)"),
            mortgageRowsArguments(content, {"portfolio_id", "request_id", "operation",
                                            "fingerprint", "result_json", "committed_at"}));
    } else if (value.as<SharedMortgagePreferenceV1>() != nullptr) {
        transaction.execute(
            QStringLiteral(
                "INSERT INTO mortgage_property_preferences(property_id,portfolio_id,"
                "include_principal_in_estimates,source_record_id,source_revision,updated_at) "
                "VALUES(?,?,?,?,?,?) ON CONFLICT(property_id) DO UPDATE SET "
                "include_principal_in_estimates=excluded.include_principal_in_estimates,"
                "source_record_id=excluded.source_record_id,"
                "source_revision=excluded.source_revision,updated_at=excluded.updated_at"),
            mortgageRowsArguments(content,
                                  {"property_id", "portfolio_id", "include_principal_in_estimates",
                                   "source_record_id", "source_revision", "updated_at"}));
    } else {
        failSync("invalid_mortgage_history");
    }
}

void MortgageRowsV1::relationships(SyncTransaction& transaction, const SharedMortgagesV1& family) {
    MortgageRelationships(transaction, family).run();
}

}  // namespace corvel::data

#undef MORTGAGE_OBLIGATION_COLUMNS
#undef MORTGAGE_ROOT_COLUMNS
