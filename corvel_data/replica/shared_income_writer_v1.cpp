#include "corvel_data/replica/shared_income_writer_v1.h"

#include "corvel_base/json/json.h"
#include "corvel_data/database/portfolio_persistence_gateway.h"
#include "corvel_data/replica/shared_income_family_v1.h"
#include "corvel_data/sync_store/store_failure.h"
#include "corvel_data/sync_store/sync_transaction.h"
#include "corvel_domain/income/income_fee_schedule.h"
#include "corvel_domain/income/income_payout_breakdown.h"
#include "corvel_sync_protocol/canonical/canonical_json.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <optional>

namespace corvel::data {

namespace {

using sync::CanonicalMap;
using sync::CanonicalValue;
using Kind = SharedIncomeValueV1::Kind;

const QSet<QString>& writerIntegerColumns() {
    static const QSet<QString> columns{
        QStringLiteral("accommodation_amount_minor"), QStringLiteral("amount_minor"),
        QStringLiteral("remainder_rank"), QStringLiteral("authority_revision"),
        QStringLiteral("result_revision")};
    return columns;
}

// The content's fields as statement arguments: integers as SQL integers, the rest as their texts.
QVariantList writerArguments(Kind kind, const CanonicalMap& content) {
    QVariantList arguments;
    for (const QString& field : SharedIncomeValueV1::fieldsOf(kind)) {
        const CanonicalValue value = content.value(field);
        const QString* text = value.toString();
        if (text == nullptr) {
            arguments << QVariant();
        } else if (writerIntegerColumns().contains(field)) {
            arguments << QVariant(text->toLongLong());
        } else {
            arguments << QVariant(*text);
        }
    }
    return arguments;
}

template <class T>
T writerOrThrow(std::expected<T, sync::SyncFailure> result) {
    if (!result) {
        throw std::move(result).error();
    }
    return std::move(*result);
}

// The portfolio that owns a row with the value's key, whatever its portfolio.
QString writerOwnerQuery(Kind kind) {
    switch (kind) {
        case Kind::stay:
            return QStringLiteral("SELECT portfolio_id FROM stays WHERE id=?");
        case Kind::incomeTransaction:
            return QStringLiteral("SELECT portfolio_id FROM income_transactions WHERE id=?");
        case Kind::stayNightly:
            return QStringLiteral(
                "SELECT s.portfolio_id FROM stay_nightly_values n JOIN stays s ON "
                "s.id=n.stay_id WHERE n.id=?");
        case Kind::adjustmentNightly:
            return QStringLiteral(
                "SELECT i.portfolio_id FROM income_adjustment_nightly_values n JOIN "
                "income_transactions i ON i.id=n.adjustment_transaction_id WHERE n.id=?");
        case Kind::stayExtension:
            return QStringLiteral(
                "SELECT portfolio_id FROM stay_record_extensions WHERE stay_id=?");
        case Kind::incomeExtension:
            return QStringLiteral(
                "SELECT portfolio_id FROM income_record_extensions WHERE income_transaction_id=?");
        case Kind::operationReceipt:
            return QStringLiteral(
                "SELECT portfolio_id FROM income_operation_receipts WHERE "
                "idempotency_key_hash=?");
    }
    return QString();
}

// The tables a payout breakdown may name, by the only names this writer ever puts into SQL.
enum class WriterReference { listing, platform, importBatch };

QString writerReferenceTable(WriterReference reference) {
    switch (reference) {
        case WriterReference::listing:
            return QStringLiteral("properties");
        case WriterReference::platform:
            return QStringLiteral("property_listing_platforms");
        case WriterReference::importBatch:
            return QStringLiteral("import_batches");
    }
    return QString();
}

class IncomeWrite {
public:
    IncomeWrite(SyncTransaction& transaction, const SharedIncomeFamilyV1& target)
        : transaction_(transaction), target_(target), portfolio_(target.portfolioId().text()) {}

    void run() {
        const SharedIncomeFamilyV1 stored =
            writerOrThrow(SharedIncomeFamilyV1::capture(transaction_, target_.portfolioId()));
        writerOrThrow(target_.changesSince(stored));
        for (const SharedIncomeValueV1& value : stored.values()) {
            storedDigests_.insert(value.entityKey(), value.digest());
        }
        for (const SharedIncomeValueV1& value : target_.values()) {
            check(value);
        }
        write();
        const SharedIncomeFamilyV1 written =
            writerOrThrow(SharedIncomeFamilyV1::capture(transaction_, target_.portfolioId()));
        requireSync(sameProjection(written, target_), "income_projection_mismatch");
    }

private:
    static bool sameProjection(const SharedIncomeFamilyV1& a, const SharedIncomeFamilyV1& b) {
        if (a.portfolioId() != b.portfolioId() || a.values().size() != b.values().size()) {
            return false;
        }
        for (qsizetype index = 0; index < a.values().size(); ++index) {
            const SharedIncomeValueV1& left = a.values().at(index);
            const SharedIncomeValueV1& right = b.values().at(index);
            if (left.entityKey() != right.entityKey() || left.digest() != right.digest()) {
                return false;
            }
        }
        return true;
    }

    bool exists(const SharedIncomeValueV1& value) const {
        return storedDigests_.contains(value.entityKey());
    }

    bool unchanged(const SharedIncomeValueV1& value) const {
        const auto stored = storedDigests_.constFind(value.entityKey());
        return stored != storedDigests_.cend() && *stored == value.digest();
    }

    void check(const SharedIncomeValueV1& value) {
        const CanonicalValue keyValue = value.key().members().front().second;
        const QList<SqlRow> owners =
            transaction_.select(writerOwnerQuery(value.kind()), {*keyValue.toString()});
        for (const SqlRow& owner : owners) {
            requireSync(owner.text(u"portfolio_id") == portfolio_, "income_identity_collision");
        }
        switch (value.kind()) {
            case Kind::stay:
            case Kind::incomeTransaction:
            case Kind::stayNightly:
            case Kind::adjustmentNightly:
                checkListing(*value.text(u"property_id"), *value.text(u"currency_code"));
                break;
            case Kind::incomeExtension:
                if (const auto payout = value.text(u"payout_breakdown_json")) {
                    checkPayout(*payout);
                }
                break;
            default:
                break;
        }
    }

    void checkListing(const QString& listingId, const QString& currency) {
        auto cached = listings_.constFind(listingId);
        if (cached == listings_.cend()) {
            const QList<SqlRow> rows = transaction_.select(
                QStringLiteral("SELECT portfolio_id,currency_code FROM properties WHERE id=?"),
                {listingId});
            std::optional<std::pair<QString, QString>> listing;
            if (rows.size() == 1) {
                listing = std::pair{rows.front().text(u"portfolio_id"),
                                    rows.front().text(u"currency_code")};
            }
            cached = listings_.insert(listingId, listing);
        }
        requireSync(
            cached->has_value() && (*cached)->first == portfolio_ && (*cached)->second == currency,
            "income_property_requires_resolution");
    }

    void external(WriterReference reference, const QString& id) {
        const QList<SqlRow> rows =
            transaction_.select(QStringLiteral("SELECT portfolio_id FROM ") +
                                    writerReferenceTable(reference) + QStringLiteral(" WHERE id=?"),
                                {id});
        requireSync(rows.size() == 1 && rows.front().text(u"portfolio_id") == portfolio_,
                    "income_reference_requires_resolution");
    }

    void externalId(WriterReference reference, const CanonicalValue& value) {
        const QString* text = value.toString();
        if (text == nullptr) {
            return;
        }
        const auto id = domain::DomainId::parse(*text);
        if (!id) {
            throw sync::ProtocolFormatError{id.error().message()};
        }
        external(reference, id->text());
    }

    void checkPayout(const QString& text) {
        base::JsonReadOptions options;
        options.maxDepth = sync::kCanonicalMaxDepth;
        const auto read = base::readJson(text.toUtf8(), options);
        if (!read || read->toObject() == nullptr) {
            throw sync::ProtocolFormatError{QStringLiteral("expected_object")};
        }
        const auto breakdown = domain::IncomePayoutBreakdown::fromJson(*read->toObject());
        if (!breakdown) {
            throw sync::ProtocolFormatError{breakdown.error().message()};
        }
        if (breakdown->platformId) {
            external(WriterReference::platform, breakdown->platformId->text());
        }
        if (breakdown->importBatchId) {
            external(WriterReference::importBatch, breakdown->importBatchId->text());
        }
        const CanonicalMap& estimate = breakdown->provenance;
        externalId(WriterReference::listing, estimate.value(QStringLiteral("property_id")));
        externalId(WriterReference::platform,
                   estimate.value(QStringLiteral("property_platform_id")));
        const CanonicalValue schedule = estimate.value(QStringLiteral("fee_schedule"));
        if (const CanonicalMap* object = schedule.toObject()) {
            const auto read = domain::IncomeFeeSchedule::fromJson(*object);
            if (!read) {
                throw sync::ProtocolFormatError{read.error().message()};
            }
            external(WriterReference::listing, read->propertyId().text());
            external(WriterReference::platform, read->platformId().text());
        }
    }

    // An UPDATE of every column but the key, or an INSERT of all of them; the nightly values and
    // receipts are history and are only ever inserted.
    void put(Kind kind, const CanonicalMap& content, bool update) {
        const QString table = SharedIncomeValueV1::entityOf(kind);
        const QStringList& fields = SharedIncomeValueV1::fieldsOf(kind);
        QVariantList arguments = writerArguments(kind, content);
        if (!update) {
            transaction_.execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                     fields.join(u',') + QStringLiteral(") VALUES (") +
                                     QString::fromLatin1(placeholders(fields.size())) + u')',
                                 arguments);
            return;
        }
        requireSync(kind != Kind::stayNightly && kind != Kind::adjustmentNightly &&
                        kind != Kind::operationReceipt,
                    "immutable_income_history");
        QStringList assignments;
        for (qsizetype index = 1; index < fields.size(); ++index) {
            assignments << fields.at(index) + QStringLiteral("=?");
        }
        arguments.append(arguments.takeFirst());
        transaction_.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                                 assignments.join(u',') + QStringLiteral(" WHERE ") +
                                 fields.front() + QStringLiteral("=?"),
                             arguments);
    }

    // The stay narrowed to exactly the one night, in the night's listing and currency.
    void stageNight(const QString& stayId, const SharedIncomeValueV1& night) {
        const QString date = *night.text(u"local_date");
        transaction_.execute(
            QStringLiteral("UPDATE stays SET property_id=?, currency_code=?, check_in_date=?, "
                           "check_out_date=? WHERE id=?"),
            {*night.text(u"property_id"), *night.text(u"currency_code"), date, nextDay(date),
             stayId});
    }

    // The day after a canonical "YYYY-MM-DD" date.
    static QString nextDay(const QString& date) {
        using namespace std::chrono;
        const year_month_day day{year{date.mid(0, 4).toInt()},
                                 month{static_cast<unsigned>(date.mid(5, 2).toInt())},
                                 ::std::chrono::day{static_cast<unsigned>(date.mid(8, 2).toInt())}};
        const year_month_day next{sys_days{day} + days{1}};
        return QStringLiteral("%1-%2-%3")
            .arg(static_cast<int>(next.year()), 4, 10, QLatin1Char('0'))
            .arg(static_cast<unsigned>(next.month()), 2, 10, QLatin1Char('0'))
            .arg(static_cast<unsigned>(next.day()), 2, 10, QLatin1Char('0'));
    }

    static CanonicalMap with(CanonicalMap content, const char* field, CanonicalValue value) {
        content.insert(QString::fromLatin1(field), std::move(value));
        return content;
    }

    static CanonicalMap staged(const SharedIncomeValueV1& stay) {
        return with(with(stay.content(), "nightly_breakdown_state", "incomplete"),
                    "active_nightly_version", CanonicalValue());
    }

    QList<const SharedIncomeValueV1*> ofKind(Kind kind) const {
        QList<const SharedIncomeValueV1*> values;
        for (const SharedIncomeValueV1& value : target_.values()) {
            if (value.kind() == kind) {
                values << &value;
            }
        }
        return values;
    }

    void write() {
        const auto stays = ofKind(Kind::stay);
        const auto transactions = ofKind(Kind::incomeTransaction);
        for (const SharedIncomeValueV1* stay : stays) {
            put(Kind::stay, staged(*stay), exists(*stay));
        }
        for (const SharedIncomeValueV1* extension : ofKind(Kind::stayExtension)) {
            if (!unchanged(*extension)) {
                put(Kind::stayExtension, extension->content(), exists(*extension));
            }
        }
        QSet<QString> narrowed;
        for (const SharedIncomeValueV1* night : ofKind(Kind::stayNightly)) {
            if (!exists(*night)) {
                const QString stayId = *night->text(u"stay_id");
                stageNight(stayId, *night);
                put(Kind::stayNightly, night->content(), false);
                narrowed.insert(stayId);
            }
        }
        // A stay no night narrowed still holds its staged form.
        for (const SharedIncomeValueV1* stay : stays) {
            if (narrowed.contains(*stay->text(u"id"))) {
                put(Kind::stay, staged(*stay), true);
            }
        }
        for (const SharedIncomeValueV1* line : transactions) {
            put(Kind::incomeTransaction, with(line->content(), "archived_at", CanonicalValue()),
                exists(*line));
        }
        auto extensions = ofKind(Kind::incomeExtension);
        std::stable_partition(extensions.begin(), extensions.end(),
                              [](const SharedIncomeValueV1* extension) {
                                  return extension->text(u"entry_kind") == u"standard";
                              });
        for (const SharedIncomeValueV1* extension : extensions) {
            if (!unchanged(*extension)) {
                put(Kind::incomeExtension, extension->content(), exists(*extension));
            }
        }
        for (const SharedIncomeValueV1* night : ofKind(Kind::adjustmentNightly)) {
            if (!exists(*night)) {
                stageNight(*night->text(u"original_stay_id"), *night);
                put(Kind::adjustmentNightly, night->content(), false);
            }
        }
        for (const SharedIncomeValueV1* receipt : ofKind(Kind::operationReceipt)) {
            if (!exists(*receipt)) {
                put(Kind::operationReceipt, receipt->content(), false);
            }
        }
        for (const SharedIncomeValueV1* stay : stays) {
            put(Kind::stay, stay->content(), true);
        }
        for (const SharedIncomeValueV1* line : transactions) {
            put(Kind::incomeTransaction, line->content(), true);
        }
    }

    SyncTransaction& transaction_;
    const SharedIncomeFamilyV1& target_;
    QString portfolio_;
    QHash<QString, QString> storedDigests_;
    QHash<QString, std::optional<std::pair<QString, QString>>> listings_;
};

}  // namespace

void SharedIncomeWriterV1::materialize(PortfolioPersistenceGateway& gateway,
                                       SyncTransaction& transaction,
                                       const SharedIncomeFamilyV1& family) const {
    requireSync(transaction.isActive(), "transaction_ended");
    transaction.requireDatabase(gateway.database());
    IncomeWrite(transaction, family).run();
}

}  // namespace corvel::data
