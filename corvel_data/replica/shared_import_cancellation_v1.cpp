#include "corvel_data/replica/shared_import_cancellation_v1.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_data/replica/shared_imports_v1.h"
#include "corvel_data/replica/shared_income_value_v1.h"

#include <QStringList>

namespace corvel::data {

namespace {

using CancellationKind = SharedImportValueV1::Kind;

constexpr char cancellationReservationsProfile[] = "airbnb_reservations_us_en";
constexpr char cancellationEarningsProfile[] = "airbnb_earnings_us_en";

// Characters of the Unicode White_Space property and the byte order mark: the import's reference
// hash trims the same set, so both sides make one token of one reference.
bool cancellationBlank(QChar unit) {
    const char16_t code = unit.unicode();
    return (code >= 0x0009 && code <= 0x000D) || code == 0x0020 || code == 0x0085 ||
           code == 0x00A0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
           code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000 ||
           code == 0xFEFF;
}

QString cancellationTrimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && cancellationBlank(text.at(start))) {
        ++start;
    }
    while (end > start && cancellationBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

std::unexpected<sync::SyncFailure> cancellationFailure(const char* code) {
    return std::unexpected(sync::SyncFailure{QString::fromLatin1(code)});
}

}  // namespace

std::expected<void, sync::SyncFailure> SharedImportCancellationV1::validate(
    const SharedImportsV1& family, const SharedImportValueV1& link, const SharedIncomeValueV1& stay,
    const SharedIncomeValueV1& stayExtension, bool reviewRecorded, bool requireCurrent) {
    const auto invalid = [] { return cancellationFailure("import_cancellation_source_invalid"); };
    if (link.kind() != CancellationKind::link || stay.kind() != SharedIncomeValueV1::Kind::stay ||
        stayExtension.kind() != SharedIncomeValueV1::Kind::stayExtension) {
        return invalid();
    }
    const QString portfolio = family.portfolioId().text();
    const std::optional<QString> stayId = stay.text(u"id");
    if (link.required(u"record_kind") != u"stay" || link.required(u"record_id") != stayId ||
        stay.text(u"portfolio_id") != portfolio || link.required(u"portfolio_id") != portfolio ||
        stayExtension.text(u"portfolio_id") != portfolio ||
        stayExtension.text(u"stay_id") != stayId || stay.text(u"source_kind") != u"import") {
        return invalid();
    }
    const SharedImportValueV1* linkRow =
        family.find(CancellationKind::row, link.required(u"row_id"));
    const auto groupRowId = stayExtension.text(u"manual_entry_group_id");
    const SharedImportValueV1* groupRow =
        groupRowId ? family.find(CancellationKind::row, *groupRowId) : nullptr;
    const SharedImportValueV1* linkBatch =
        family.find(CancellationKind::batch, link.required(u"batch_id"));
    const SharedImportValueV1* groupBatch =
        groupRow != nullptr ? family.find(CancellationKind::batch, groupRow->required(u"batch_id"))
                            : nullptr;
    if (linkRow == nullptr || groupRow == nullptr || linkBatch == nullptr ||
        groupBatch == nullptr) {
        return invalid();
    }
    const QString groupStatus = groupRow->required(u"status");
    if (linkBatch->required(u"source_profile_id") !=
            QLatin1String(cancellationReservationsProfile) ||
        groupBatch->required(u"source_profile_id") != QLatin1String(cancellationEarningsProfile) ||
        groupBatch->required(u"commit_status") != u"committed" ||
        (groupStatus != u"committed" && groupStatus != u"rolledBack") ||
        stay.text(u"import_link_key") != groupBatch->id() ||
        stay.text(u"source_fingerprint") != groupRow->required(u"row_fingerprint") ||
        groupRow->text(u"property_id") != stay.text(u"property_id") ||
        linkRow->text(u"property_id") != stay.text(u"property_id")) {
        return invalid();
    }
    const auto reference = stayExtension.text(u"external_reference");
    if (!reference) {
        return invalid();
    }
    const QString token = QStringLiteral("ref:") +
                          base::Sha256::hexDigest((QStringLiteral("reference|") +
                                                   QLatin1String(cancellationReservationsProfile) +
                                                   u'|' + cancellationTrimmed(*reference))
                                                      .toUtf8());
    const QStringList linkTokens = linkRow->required(u"sanitized_row_identity").split(u'|');
    const QStringList groupTokens = groupRow->required(u"sanitized_row_identity").split(u'|');
    if (!linkTokens.contains(QStringLiteral("kind:c")) || !linkTokens.contains(token) ||
        !groupTokens.contains(token) || !reviewRecorded) {
        return invalid();
    }
    if (!requireCurrent) {
        return {};
    }
    if (stay.text(u"archived_at") || stayExtension.text(u"lifecycle_state") != u"cancelled" ||
        stay.text(u"updated_at") != link.required(u"authority_token_at_commit") ||
        groupStatus != u"committed" || groupBatch->required(u"rollback_status") == u"rolledBack") {
        return cancellationFailure("import_cancellation_source_not_current");
    }
    return {};
}

}  // namespace corvel::data
