#include "corvel_data/replica/shared_income_family_v1.h"

#include "corvel_base/json/json.h"
#include "corvel_data/sqlite/connection.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace corvel::data {

namespace {

using sync::SyncFailure;
using Kind = SharedIncomeValueV1::Kind;
using FamilyFailure = std::unexpected<SyncFailure>;
using FamilySelect = std::function<QList<SqlRow>(const QString&)>;

FamilyFailure familyFailure(const char* code) {
    return std::unexpected(SyncFailure{QString::fromLatin1(code)});
}

// The seven capture queries, each with the portfolio id as its one parameter, in the order of
// IncomeNativeRows.
const char* const familyQueries[] = {
    "SELECT r.id, r.portfolio_id, r.property_id, r.check_in_date, r.check_out_date, "
    "r.accommodation_amount_minor, r.currency_code, r.source_kind, r.source_key, "
    "r.source_fingerprint, r.import_link_key, r.review_state, r.nightly_breakdown_state, "
    "r.active_nightly_version, r.created_at, r.updated_at, r.archived_at FROM stays r WHERE "
    "r.portfolio_id=?",
    "SELECT r.id, r.portfolio_id, r.property_id, r.stay_id, r.transaction_date, "
    "r.service_start_date, r.service_end_date, r.amount_minor, r.currency_code, "
    "r.component_kind, r.source_kind, r.source_key, r.source_fingerprint, r.import_link_key, "
    "r.review_state, r.created_at, r.updated_at, r.archived_at FROM income_transactions r WHERE "
    "r.portfolio_id=?",
    "SELECT r.id, r.stay_id, r.property_id, r.local_date, r.amount_minor, r.currency_code, "
    "r.provenance_state, r.provenance_version, r.calculation_version, r.remainder_policy, "
    "r.remainder_rank, r.source_key, r.created_at FROM stay_nightly_values r WHERE r.stay_id IN "
    "(SELECT id FROM stays WHERE portfolio_id=?)",
    "SELECT r.id, r.adjustment_transaction_id, r.original_stay_id, r.property_id, r.local_date, "
    "r.amount_minor, r.currency_code, r.provenance_state, r.provenance_version, "
    "r.calculation_version, r.remainder_policy, r.remainder_rank, r.source_key, r.created_at "
    "FROM income_adjustment_nightly_values r WHERE r.adjustment_transaction_id IN (SELECT id "
    "FROM income_transactions WHERE portfolio_id=?)",
    "SELECT r.stay_id, r.portfolio_id, r.notes, r.reference_label, r.authority_revision, "
    "r.updated_at, r.lifecycle_state, r.manual_source_kind, r.request_id, "
    "r.manual_entry_group_id, r.source_label, r.external_reference, r.audit_correlation_id, "
    "r.booking_metadata_json FROM stay_record_extensions r WHERE r.portfolio_id=?",
    "SELECT r.income_transaction_id, r.portfolio_id, r.entry_kind, r.adjusts_transaction_id, "
    "r.notes, r.reference_label, r.authority_revision, r.updated_at, r.financial_treatment_id, "
    "r.manual_source_kind, r.request_id, r.manual_entry_group_id, r.source_label, "
    "r.external_reference, r.audit_correlation_id, r.duplicated_from_transaction_id, "
    "r.payout_breakdown_json, r.booking_metadata_json FROM income_record_extensions r WHERE "
    "r.portfolio_id=?",
    "SELECT r.idempotency_key_hash, r.portfolio_id, r.manual_entry_group_id, r.operation_kind, "
    "r.preview_fingerprint, r.result_revision, r.correlation_id, r.created_at FROM "
    "income_operation_receipts r WHERE r.portfolio_id=?",
};

IncomeNativeRows familyRows(const FamilySelect& select) {
    IncomeNativeRows rows;
    QList<SqlRow>* lists[] = {&rows.stays,
                              &rows.incomeTransactions,
                              &rows.stayNightlyValues,
                              &rows.adjustmentNightlyValues,
                              &rows.stayExtensions,
                              &rows.incomeExtensions,
                              &rows.operationReceipts};
    for (std::size_t index = 0; index < std::size(lists); ++index) {
        *lists[index] = select(QString::fromLatin1(familyQueries[index]));
    }
    return rows;
}

QString familyText(const SharedIncomeValueV1& value, const char* field) {
    return value.text(QString::fromLatin1(field)).value_or(QString());
}

bool familyHas(const SharedIncomeValueV1& value, const char* field) {
    return value.text(QString::fromLatin1(field)).has_value();
}

// The cross-record check of one family, one pass over the sorted values.
class FamilyValidation {
public:
    FamilyValidation(const QString& portfolio, const QList<SharedIncomeValueV1>& values)
        : portfolio_(portfolio) {
        for (const SharedIncomeValueV1& value : values) {
            if (value.kind() == Kind::stay) {
                stays_.insert(familyText(value, "id"), &value);
            } else if (value.kind() == Kind::incomeTransaction) {
                transactions_.insert(familyText(value, "id"), &value);
            } else if (value.kind() == Kind::incomeExtension) {
                extensions_.insert(familyText(value, "income_transaction_id"), &value);
            }
        }
    }

    std::expected<void, SyncFailure> visit(const SharedIncomeValueV1& value) {
        if (entityKeys_.contains(value.entityKey())) {
            return familyFailure("duplicate_income_identity");
        }
        entityKeys_.insert(value.entityKey());
        const auto portfolio = value.text(u"portfolio_id");
        if (portfolio && *portfolio != portfolio_) {
            return familyFailure("income_portfolio_mismatch");
        }
        switch (value.kind()) {
            case Kind::incomeExtension:
                return incomeExtension(value);
            case Kind::stayExtension:
                return stayExtension(value);
            case Kind::adjustmentNightly:
                return adjustmentNight(value);
            case Kind::stayNightly:
                return stayNight(value);
            case Kind::incomeTransaction:
                return transaction(value);
            case Kind::stay:
                return sourceIdentity(u"stays", value);
            case Kind::operationReceipt:
                return {};
        }
        return {};
    }

private:
    const SharedIncomeValueV1* find(const QHash<QString, const SharedIncomeValueV1*>& index,
                                    const std::optional<QString>& id) const {
        return id ? index.value(*id, nullptr) : nullptr;
    }

    bool claim(const QString& identity) {
        if (identities_.contains(identity)) {
            return false;
        }
        identities_.insert(identity);
        return true;
    }

    std::expected<void, SyncFailure> request(const SharedIncomeValueV1& value,
                                             const QString& prefix) {
        const auto requestId = value.text(u"request_id");
        if (requestId && !claim(prefix + *requestId)) {
            return familyFailure("income_request_collision");
        }
        return {};
    }

    std::expected<void, SyncFailure> incomeExtension(const SharedIncomeValueV1& value) {
        const SharedIncomeValueV1* own = find(transactions_, value.text(u"income_transaction_id"));
        if (own == nullptr) {
            return familyFailure("income_parent_missing");
        }
        if (auto claimed = request(value, QStringLiteral("income-request:")); !claimed) {
            return claimed;
        }
        auto originalId = value.text(u"adjusts_transaction_id");
        if (!originalId) {
            originalId = value.text(u"duplicated_from_transaction_id");
        }
        if (originalId) {
            const SharedIncomeValueV1* original = find(transactions_, originalId);
            const SharedIncomeValueV1* originalExtension = find(extensions_, originalId);
            if (original == nullptr || original == own ||
                familyText(*original, "property_id") != familyText(*own, "property_id") ||
                familyText(*original, "currency_code") != familyText(*own, "currency_code") ||
                (originalExtension != nullptr &&
                 familyText(*originalExtension, "entry_kind") != u"standard")) {
                return familyFailure("income_original_mismatch");
            }
        }
        if (familyHas(value, "duplicated_from_transaction_id") && familyHas(*own, "stay_id")) {
            return familyFailure("income_duplicate_mismatch");
        }
        const auto payout = value.text(u"payout_breakdown_json");
        if (!payout) {
            return {};
        }
        base::JsonReadOptions options;
        options.maxDepth = sync::kCanonicalMaxDepth;
        const auto read = base::readJson(payout->toUtf8(), options);
        if (!read || read->toObject() == nullptr) {
            return familyFailure("expected_object");
        }
        const auto breakdown = domain::IncomePayoutBreakdown::fromJson(*read->toObject());
        if (!breakdown) {
            return std::unexpected(SyncFailure{breakdown.error().message()});
        }
        if (QString::number(breakdown->payoutMinor) != familyText(*own, "amount_minor") ||
            breakdown->currency != familyText(*own, "currency_code") ||
            familyText(value, "financial_treatment_id") != u"net_rental_payout") {
            return familyFailure("income_payout_mismatch");
        }
        return {};
    }

    std::expected<void, SyncFailure> stayExtension(const SharedIncomeValueV1& value) {
        if (find(stays_, value.text(u"stay_id")) == nullptr) {
            return familyFailure("income_parent_missing");
        }
        return request(value, QStringLiteral("stay-request:"));
    }

    std::expected<void, SyncFailure> adjustmentNight(const SharedIncomeValueV1& value) {
        const auto adjustmentId = value.text(u"adjustment_transaction_id");
        const auto stayId = value.text(u"original_stay_id");
        const SharedIncomeValueV1* adjustment = find(transactions_, adjustmentId);
        const SharedIncomeValueV1* extension = find(extensions_, adjustmentId);
        const SharedIncomeValueV1* stay = find(stays_, stayId);
        const SharedIncomeValueV1* original =
            extension != nullptr ? find(transactions_, extension->text(u"adjusts_transaction_id"))
                                 : nullptr;
        const auto lined = [&](const SharedIncomeValueV1& line) {
            return line.text(u"stay_id") == stayId &&
                   familyText(line, "property_id") == familyText(value, "property_id") &&
                   familyText(line, "currency_code") == familyText(value, "currency_code") &&
                   familyText(line, "component_kind") == u"accommodation";
        };
        if (adjustment == nullptr || extension == nullptr || stay == nullptr ||
            original == nullptr || familyText(*extension, "entry_kind") == u"standard" ||
            !lined(*adjustment) || !lined(*original)) {
            return familyFailure("income_adjustment_mismatch");
        }
        if (!claim(QStringLiteral("adjustment-night:") + *adjustmentId + u':' +
                   familyText(value, "local_date"))) {
            return familyFailure("income_nightly_collision");
        }
        return {};
    }

    std::expected<void, SyncFailure> stayNight(const SharedIncomeValueV1& value) {
        const SharedIncomeValueV1* stay = find(stays_, value.text(u"stay_id"));
        if (stay == nullptr) {
            return familyFailure("income_parent_missing");
        }
        const QString date = familyText(value, "local_date");
        const QString version = familyText(value, "provenance_version");
        if (!claim(QStringLiteral("night:") + familyText(value, "stay_id") + u':' + date + u':' +
                   version)) {
            return familyFailure("income_nightly_collision");
        }
        if (stay->text(u"active_nightly_version") == version &&
            (familyText(value, "property_id") != familyText(*stay, "property_id") ||
             familyText(value, "currency_code") != familyText(*stay, "currency_code") ||
             date < familyText(*stay, "check_in_date") ||
             date >= familyText(*stay, "check_out_date"))) {
            return familyFailure("income_active_nightly_mismatch");
        }
        return {};
    }

    std::expected<void, SyncFailure> transaction(const SharedIncomeValueV1& value) {
        if (auto source = sourceIdentity(u"income_transactions", value); !source) {
            return source;
        }
        const auto stayId = value.text(u"stay_id");
        if (!stayId) {
            return {};
        }
        const SharedIncomeValueV1* stay = find(stays_, stayId);
        if (stay == nullptr ||
            familyText(*stay, "property_id") != familyText(value, "property_id") ||
            familyText(*stay, "currency_code") != familyText(value, "currency_code")) {
            return familyFailure("income_stay_mismatch");
        }
        return {};
    }

    // Within one source kind, two stays (or two transactions) never share a source key or a
    // source fingerprint.
    std::expected<void, SyncFailure> sourceIdentity(QStringView table,
                                                    const SharedIncomeValueV1& value) {
        const QString prefix = table.toString() + u':' + familyText(value, "source_kind");
        const auto key = value.text(u"source_key");
        const auto fingerprint = value.text(u"source_fingerprint");
        if ((key && !claim(prefix + QStringLiteral(":key:") + *key)) ||
            (fingerprint && !claim(prefix + QStringLiteral(":digest:") + *fingerprint))) {
            return familyFailure("income_source_collision");
        }
        return {};
    }

    QString portfolio_;
    QHash<QString, const SharedIncomeValueV1*> stays_;
    QHash<QString, const SharedIncomeValueV1*> transactions_;
    QHash<QString, const SharedIncomeValueV1*> extensions_;
    QSet<QString> entityKeys_;
    QSet<QString> identities_;
};

}  // namespace

SharedIncomeFamilyV1::SharedIncomeFamilyV1(domain::DomainId portfolioId,
                                           QList<SharedIncomeValueV1> values)
    : portfolioId_(std::move(portfolioId)), values_(std::move(values)) {}

std::expected<SharedIncomeFamilyV1, SyncFailure> SharedIncomeFamilyV1::create(
    domain::DomainId portfolioId, QList<SharedIncomeValueV1> values) {
    std::stable_sort(values.begin(), values.end(),
                     [](const SharedIncomeValueV1& a, const SharedIncomeValueV1& b) {
                         return a.entityKey() < b.entityKey();
                     });
    FamilyValidation validation(portfolioId.text(), values);
    for (const SharedIncomeValueV1& value : values) {
        if (auto visited = validation.visit(value); !visited) {
            return std::unexpected(std::move(visited).error());
        }
    }
    return SharedIncomeFamilyV1(std::move(portfolioId), std::move(values));
}

std::expected<SharedIncomeFamilyV1, SyncFailure> SharedIncomeFamilyV1::decodeRows(
    domain::DomainId portfolioId, const IncomeNativeRows& rows) {
    const std::pair<const char*, const QList<SqlRow>*> lists[] = {
        {"stays", &rows.stays},
        {"income_transactions", &rows.incomeTransactions},
        {"stay_nightly_values", &rows.stayNightlyValues},
        {"income_adjustment_nightly_values", &rows.adjustmentNightlyValues},
        {"stay_record_extensions", &rows.stayExtensions},
        {"income_record_extensions", &rows.incomeExtensions},
        {"income_operation_receipts", &rows.operationReceipts},
    };
    QList<SharedIncomeValueV1> values;
    for (const auto& [table, list] : lists) {
        const QString name = QString::fromLatin1(table);
        for (const SqlRow& row : *list) {
            auto value = decodeIncomeNativeRowV1(name, row);
            if (!value) {
                return std::unexpected(std::move(value).error());
            }
            values.append(std::move(*value));
        }
    }
    return create(std::move(portfolioId), std::move(values));
}

IncomeNativeRows SharedIncomeFamilyV1::captureRows(sqlite::Connection& connection,
                                                   const domain::DomainId& portfolioId) {
    return familyRows([&](const QString& sql) {
        return selectRows(connection, sql.toUtf8(), {portfolioId.text()});
    });
}

std::expected<SharedIncomeFamilyV1, SyncFailure> SharedIncomeFamilyV1::capture(
    sqlite::Connection& connection, const domain::DomainId& portfolioId) {
    return decodeRows(portfolioId, captureRows(connection, portfolioId));
}

std::expected<SharedIncomeFamilyV1, SyncFailure> SharedIncomeFamilyV1::capture(
    SyncTransaction& transaction, const domain::DomainId& portfolioId) {
    return decodeRows(portfolioId, familyRows([&](const QString& sql) {
                          return transaction.select(sql, {portfolioId.text()});
                      }));
}

std::expected<sync::CanonicalList, SyncFailure> SharedIncomeFamilyV1::changesSince(
    const SharedIncomeFamilyV1& previous) const {
    if (previous.portfolioId_ != portfolioId_) {
        return familyFailure("income_portfolio_mismatch");
    }
    QHash<QString, const SharedIncomeValueV1*> current;
    current.reserve(values_.size());
    for (const SharedIncomeValueV1& value : values_) {
        current.insert(value.entityKey(), &value);
    }
    QHash<QString, QString> previousDigests;
    previousDigests.reserve(previous.values_.size());
    for (const SharedIncomeValueV1& earlier : previous.values_) {
        const SharedIncomeValueV1* later = current.value(earlier.entityKey(), nullptr);
        if (later == nullptr) {
            return familyFailure("income_removal_requires_tombstone");
        }
        if (later->identityDigest() != earlier.identityDigest()) {
            return familyFailure("income_history_requires_rebase");
        }
        previousDigests.insert(earlier.entityKey(), earlier.digest());
    }
    sync::CanonicalList changes;
    for (const SharedIncomeValueV1& value : values_) {
        const auto earlier = previousDigests.constFind(value.entityKey());
        if (earlier == previousDigests.cend() || *earlier != value.digest()) {
            changes.append(value.change());
        }
    }
    return changes;
}

}  // namespace corvel::data
