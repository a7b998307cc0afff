#include "corvel_data/income/income_group_edit_preview.h"

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_data/income/income_group_detail_read.h"
#include "corvel_data/income/income_repository_support.h"
#include "corvel_data/sqlite/connection.h"

#include <QDateTime>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvel::data::income_repository {

using domain::DomainId;
using domain::IncomeComponentKind;
using domain::IncomeGroupDetailRecord;
using domain::IncomeStayEditInput;
using domain::IncomeTransactionEditInput;
using domain::IncomeTransactionRecord;
using domain::LocalDate;
using domain::ManualIncomeSourceSubtype;
using domain::PreviewIncomeGroupEditCommand;
using domain::RecordSourceKind;
using domain::StayLifecycleKind;
using domain::StayRecord;

namespace {

const QString editNetPayout = QStringLiteral("net_rental_payout");
const QString editOwnerContribution = QStringLiteral("owner_contribution");

// Blocking codes, each once, in the order the checks find them.
class EditBlocking {
public:
    void add(const char* code) {
        const QString text = QString::fromLatin1(code);
        if (!codes_.contains(text)) {
            codes_.append(text);
        }
    }
    const QList<QString>& codes() const { return codes_; }

private:
    QList<QString> codes_;
};

bool editOccupies(StayLifecycleKind lifecycle) {
    return lifecycle != StayLifecycleKind::cancelled && lifecycle != StayLifecycleKind::noShow;
}

bool editOverlaps(const LocalDate& aStart, const LocalDate& aEnd, const LocalDate& bStart,
                  const LocalDate& bEnd) {
    return aStart < bEnd && bStart < aEnd;
}

ManualIncomeSourceSubtype editSubtypeOfPlatformKey(const QString& key) {
    if (key == QLatin1String("airbnb")) {
        return ManualIncomeSourceSubtype::airbnbManual;
    }
    if (key == QLatin1String("vrbo")) {
        return ManualIncomeSourceSubtype::vrboManual;
    }
    if (key == QLatin1String("booking_com")) {
        return ManualIncomeSourceSubtype::bookingComManual;
    }
    if (key == QLatin1String("direct_booking")) {
        return ManualIncomeSourceSubtype::directBooking;
    }
    return ManualIncomeSourceSubtype::otherPlatformManual;
}

struct EditPlatform {
    QString key;
    QString label;
};

// The active listing platform of the listing in the portfolio.
std::optional<EditPlatform> editPlatform(sqlite::Connection& connection,
                                         const DomainId& portfolioId, const DomainId& platformId,
                                         const DomainId& propertyId) {
    auto statement = need(connection.query(
        "SELECT platform_key, display_label FROM property_listing_platforms WHERE id = ? AND "
        "property_id = ? AND portfolio_id = ? AND archived_at IS NULL",
        platformId.text(), propertyId.text(), portfolioId.text()));
    std::optional<EditPlatform> found;
    need(statement.forEach([&found](const sqlite::Statement& row) {
        found = EditPlatform{row.columnText(0), row.columnText(1)};
    }));
    return found;
}

// The platform is usable for the source: it exists, its key gives the source kind and its
// label is the source label.
bool editPlatformMatches(const std::optional<EditPlatform>& platform,
                         const std::optional<ManualIncomeSourceSubtype>& sourceKind,
                         const std::optional<QString>& sourceLabel) {
    return platform && sourceKind == editSubtypeOfPlatformKey(platform->key) &&
           sourceLabel == platform->label;
}

QByteArray editBreakdownText(const std::optional<domain::IncomePayoutBreakdown>& breakdown) {
    return base::writeCompactJson(breakdown ? base::JsonValue(breakdown->toJson())
                                            : base::JsonValue());
}

bool editBlankOrLonger(const std::optional<QString>& text, qsizetype maximum) {
    return text && (text->trimmed().isEmpty() || text->size() > maximum);
}

QString editComponentKey(IncomeComponentKind kind, const QString& treatment) {
    return treatment == editOwnerContribution ? editOwnerContribution : base::enumText(kind);
}

struct EditCurrentMetadata {
    std::optional<ManualIncomeSourceSubtype> sourceKind;
    std::optional<QString> sourceLabel;
    std::optional<QString> externalReference;
    std::optional<QString> notes;
};

// The stay's value when it has one, else the first income's.
template <typename T>
std::optional<T> editStayOrIncome(const std::optional<StayRecord>& stay,
                                  const IncomeTransactionRecord* first,
                                  const std::optional<T> StayRecord::*stayField,
                                  const std::optional<T> IncomeTransactionRecord::*incomeField) {
    if (stay && ((*stay).*stayField).has_value()) {
        return (*stay).*stayField;
    }
    if (first != nullptr) {
        return (*first).*incomeField;
    }
    return std::nullopt;
}

EditCurrentMetadata editCurrentMetadata(const IncomeGroupDetailRecord& detail) {
    const auto& stay = detail.stay();
    const IncomeTransactionRecord* first =
        detail.transactions().isEmpty() ? nullptr : &detail.transactions().front();
    auto pick = [&](auto stayField, auto incomeField) {
        return editStayOrIncome(stay, first, stayField, incomeField);
    };
    return EditCurrentMetadata{
        pick(&StayRecord::manualSourceSubtype, &IncomeTransactionRecord::manualSourceSubtype),
        pick(&StayRecord::sourceLabel, &IncomeTransactionRecord::sourceLabel),
        pick(&StayRecord::externalReference, &IncomeTransactionRecord::externalReference),
        pick(&StayRecord::notes, &IncomeTransactionRecord::notes),
    };
}

// The portfolio's active stays on the listings, in check-in order, then id.
QList<StayRecord> editStaysOn(sqlite::Connection& connection, const DomainId& portfolioId,
                              const DomainId& first, const DomainId& second) {
    static const QByteArray sql =
        stayProjection() +
        "WHERE s.portfolio_id = ? AND s.property_id IN (?, ?) AND s.archived_at IS NULL AND "
        "s.check_out_date > '1900-01-01' AND s.check_in_date < '9999-12-31' ORDER BY "
        "s.check_in_date, s.id";
    auto statement = need(connection.query(sql, portfolioId.text(), first.text(), second.text()));
    return stays(statement);
}

std::optional<StayLifecycleKind> editRestoreFromAudit(sqlite::Connection& connection,
                                                      const StayRecord& stay) {
    auto statement = need(connection.query(
        "SELECT id, occurred_at, metadata_json FROM audit_events WHERE portfolio_id = ? AND "
        "entity_type = 'stay' AND entity_id = ? AND action_kind = 'stayBundleCommitted'",
        stay.portfolioId.text(), stay.id.text()));
    struct Candidate {
        domain::Instant occurredAt;
        QString id;
        StayLifecycleKind lifecycle;
    };
    std::vector<Candidate> candidates;
    need(statement.forEach([&candidates](const sqlite::Statement& row) {
        const auto metadata = base::readJson(row.columnUtf8(2));
        const base::JsonObject* object = metadata ? metadata->toObject() : nullptr;
        const base::JsonValue* value =
            object ? object->find(QStringLiteral("overlap_restore_lifecycle")) : nullptr;
        const QString* text = value ? value->toString() : nullptr;
        if (text == nullptr ||
            (*text != QLatin1String("completed") && *text != QLatin1String("booked"))) {
            return;
        }
        auto occurredAt = domain::Instant::parse(row.columnText(1));
        if (!occurredAt) {
            raiseInternal("income_stay_audit_event_instant");
        }
        candidates.push_back(Candidate{*occurredAt, row.columnText(0),
                                       *text == QLatin1String("completed")
                                           ? StayLifecycleKind::completed
                                           : StayLifecycleKind::booked});
    }));
    if (candidates.empty()) {
        return std::nullopt;
    }
    // Several events may carry it: the earliest counts, by instant and then id.
    const auto earliest = std::min_element(
        candidates.cbegin(), candidates.cend(), [](const Candidate& a, const Candidate& b) {
            return a.occurredAt != b.occurredAt ? a.occurredAt < b.occurredAt : a.id < b.id;
        });
    return earliest->lifecycle;
}

std::optional<StayLifecycleKind> editRestoreFromImportRow(sqlite::Connection& connection,
                                                          const StayRecord& stay) {
    if (!stay.manualEntryGroupId || !stay.importLinkKey || !stay.sourceFingerprint) {
        return std::nullopt;
    }
    auto statement = need(connection.query(
        "SELECT r.sanitized_row_identity FROM import_rows r JOIN import_batches b ON b.id = "
        "r.batch_id WHERE r.id = ? AND b.id = ? AND b.portfolio_id = ? AND r.property_id = ? AND "
        "b.source_profile_id = 'airbnb_earnings_us_en' AND b.commit_status = 'committed' AND "
        "b.rollback_status != 'rolledBack' AND r.status = 'committed' AND r.row_fingerprint = ?",
        stay.manualEntryGroupId->text(), *stay.importLinkKey, stay.portfolioId.text(),
        stay.propertyId.text(), *stay.sourceFingerprint));
    QList<QString> identities;
    need(statement.forEach(
        [&identities](const sqlite::Statement& row) { identities.append(row.columnText(0)); }));
    if (identities.size() != 1) {
        return std::nullopt;
    }
    const QString& identity = identities.front();
    const QString dates = QStringLiteral("|in:") + stay.checkInDate.text() +
                          QStringLiteral("|out:") + stay.checkOutDate.text();
    if (!identity.startsWith(QLatin1String("r:")) || !identity.contains(dates) ||
        identity.contains(QLatin1String("|kind:c"))) {
        return std::nullopt;
    }
    // A reservation still ahead of the day it was imported is booked; one already over is
    // completed.
    const QDateTime created =
        QDateTime::fromMSecsSinceEpoch(stay.createdAt.microsecondsSinceEpoch() / 1000)
            .toLocalTime();
    const QString createdDay = created.date().toString(Qt::ISODate);
    return stay.checkOutDate.text() > createdDay ? StayLifecycleKind::booked
                                                 : StayLifecycleKind::completed;
}

}  // namespace

std::optional<StayLifecycleKind> overlapRestoreLifecycle(sqlite::Connection& connection,
                                                         const StayRecord& stay) {
    if (stay.authorityRevision != 1 || stay.sourceKind != RecordSourceKind::import ||
        stay.reviewState != domain::ReviewState::confirmed) {
        return std::nullopt;
    }
    if (auto lifecycle = editRestoreFromAudit(connection, stay)) {
        return lifecycle;
    }
    return editRestoreFromImportRow(connection, stay);
}

std::optional<domain::IncomeGroupEditPreview> buildEditPreview(
    sqlite::Connection& connection, const PreviewIncomeGroupEditCommand& command) {
    const std::optional<IncomeGroupDetailRecord> found =
        incomeGroupDetail(connection, command.portfolioId, command.groupId);
    if (!found) {
        return std::nullopt;
    }
    const IncomeGroupDetailRecord& detail = *found;
    const QList<IncomeTransactionRecord>& stored = detail.transactions();
    const std::optional<StayRecord>& storedStay = detail.stay();
    const QList<IncomeTransactionEditInput>& entries = command.transactionEdits;
    const std::optional<IncomeStayEditInput>& stayEdit = command.stayEdit;
    const auto& metadata = command.metadataEdit;
    const bool review = command.stayReviewOnly;
    EditBlocking blocking;
    bool anyChange = false;
    bool propertyChanged = false;
    bool nightlyAffected = false;

    if (detail.revision() != command.expectedRevision) {
        blocking.add("income_group_version_stale");
    }
    if (detail.archived()) {
        blocking.add("income_group_archived");
    }

    auto storedIncome = [&stored](const DomainId& id) -> const IncomeTransactionRecord* {
        for (const IncomeTransactionRecord& record : stored) {
            if (record.id == id) {
                return &record;
            }
        }
        return nullptr;
    };
    QList<DomainId> entryIds;
    bool repeated = false;
    bool foreign = false;
    for (const IncomeTransactionEditInput& entry : entries) {
        repeated = repeated || entryIds.contains(entry.transactionId);
        foreign = foreign || storedIncome(entry.transactionId) == nullptr;
        if (!entryIds.contains(entry.transactionId)) {
            entryIds.append(entry.transactionId);
        }
    }
    if (repeated || entryIds.size() != stored.size() || foreign) {
        blocking.add("income_edit_transaction_set_invalid");
    }

    const EditCurrentMetadata current = editCurrentMetadata(detail);
    bool activeAdjustment = false;
    for (const auto& bundle : detail.adjustments()) {
        activeAdjustment = activeAdjustment || !bundle.adjustment().archivedAt;
    }
    for (const IncomeTransactionEditInput& entry : entries) {
        const IncomeTransactionRecord* record = storedIncome(entry.transactionId);
        if (record == nullptr) {
            continue;
        }
        const bool manual = record->sourceKind == RecordSourceKind::manual;
        if (!review && !manual) {
            blocking.add("income_edit_imported_record_blocked");
        }
        if (record->payoutBreakdown && !entry.replacePayoutBreakdown &&
            (entry.propertyId != record->propertyId || entry.amount != record->amountMinor)) {
            blocking.add("income_edit_breakdown_requires_reconciliation");
        }
        if (entry.replacePayoutBreakdown) {
            if (review || !manual || record->treatmentId != editNetPayout ||
                entry.treatment != editNetPayout || stored.size() != 1 ||
                (record->payoutBreakdown && record->payoutBreakdown->importBatchId) ||
                activeAdjustment) {
                blocking.add("income_edit_breakdown_requires_reconciliation");
            }
            if (const auto& breakdown = entry.payoutBreakdown) {
                const bool cancelledStay = stayEdit && !editOccupies(stayEdit->lifecycle);
                if (!breakdown->valid() || breakdown->importBatchId ||
                    breakdown->payoutMinor != entry.amount ||
                    breakdown->currency != record->currencyCode ||
                    (!breakdown->userEntered() && cancelledStay)) {
                    blocking.add("income_edit_payout_breakdown_invalid");
                }
                if (breakdown->platformId) {
                    const auto platform = editPlatform(connection, command.portfolioId,
                                                       *breakdown->platformId, entry.propertyId);
                    const auto sourceKind =
                        metadata ? metadata->sourceKind : record->manualSourceSubtype;
                    const auto sourceLabel = metadata ? metadata->sourceLabel : record->sourceLabel;
                    if (!editPlatformMatches(platform, sourceKind, sourceLabel)) {
                        blocking.add("income_edit_source_unavailable");
                    }
                }
            }
        }
        if (record->revision != entry.version) {
            blocking.add("income_transaction_version_stale");
        }
        if (!validTreatment(entry.treatment) || (!review && entry.amount < 0)) {
            blocking.add("income_edit_value_invalid");
        }
        if ((record->treatmentId == editNetPayout) != (entry.treatment == editNetPayout)) {
            blocking.add("income_edit_amount_basis_requires_reconciliation");
        }
        const bool fieldsChanged = entry.propertyId != record->propertyId ||
                                   entry.transactionDate != record->transactionDate ||
                                   entry.amount != record->amountMinor ||
                                   entry.treatment != record->treatmentId;
        const bool breakdownChanged =
            entry.replacePayoutBreakdown &&
            editBreakdownText(entry.payoutBreakdown) != editBreakdownText(record->payoutBreakdown);
        const bool changesMoney = breakdownChanged || fieldsChanged;
        if (review && changesMoney) {
            blocking.add("stay_review_financial_change_blocked");
        }
        anyChange = anyChange || changesMoney;
        propertyChanged = propertyChanged || entry.propertyId != record->propertyId;
        if (record->componentKind == IncomeComponentKind::accommodation &&
            entry.amount != record->amountMinor) {
            nightlyAffected = true;
        }
    }

    bool anyImported = false;
    for (const IncomeTransactionRecord& record : stored) {
        anyImported = anyImported || record.sourceKind != RecordSourceKind::manual;
    }
    if (metadata && (metadata->sourceKind != current.sourceKind ||
                     metadata->sourceLabel != current.sourceLabel ||
                     metadata->externalReference != current.externalReference ||
                     metadata->notes != current.notes)) {
        if (review || anyImported ||
            (storedStay && storedStay->sourceKind != RecordSourceKind::manual)) {
            blocking.add("income_edit_imported_record_blocked");
        }
        if (editBlankOrLonger(metadata->sourceLabel, 80) ||
            editBlankOrLonger(metadata->externalReference, 160) ||
            (metadata->notes && metadata->notes->size() > 2000) ||
            metadata->sourceKind == ManualIncomeSourceSubtype::adjustment) {
            blocking.add("income_edit_value_invalid");
        }
        bool keptBreakdown = false;
        for (const IncomeTransactionRecord& record : stored) {
            if (!record.payoutBreakdown) {
                continue;
            }
            bool replaced = false;
            for (const IncomeTransactionEditInput& entry : entries) {
                replaced =
                    replaced || (entry.transactionId == record.id && entry.replacePayoutBreakdown);
            }
            keptBreakdown = keptBreakdown || !replaced;
        }
        if (keptBreakdown && (metadata->sourceKind != current.sourceKind ||
                              metadata->sourceLabel != current.sourceLabel)) {
            blocking.add("income_edit_breakdown_requires_reconciliation");
        }
        anyChange = true;
    }
    if (metadata && metadata->platformId) {
        std::optional<EditPlatform> platform;
        if (!entries.isEmpty() || stayEdit) {
            const DomainId& propertyId =
                entries.isEmpty() ? stayEdit->propertyId : entries.front().propertyId;
            platform =
                editPlatform(connection, command.portfolioId, *metadata->platformId, propertyId);
        }
        if (!editPlatformMatches(platform, metadata->sourceKind, metadata->sourceLabel)) {
            blocking.add("income_edit_source_unavailable");
        }
    }
    if (metadata && metadata->externalReference &&
        (metadata->externalReference != current.externalReference ||
         current.sourceKind != metadata->sourceKind)) {
        std::optional<QString> kind;
        if (metadata->sourceKind) {
            kind = base::enumText(*metadata->sourceKind);
        }
        const auto others = need(connection.scalar<std::int64_t>(
            "SELECT count(*) FROM (SELECT manual_entry_group_id FROM income_record_extensions "
            "WHERE portfolio_id = ?1 AND external_reference = ?2 AND manual_source_kind IS ?3 AND "
            "manual_entry_group_id IS NOT ?4 UNION SELECT manual_entry_group_id FROM "
            "stay_record_extensions WHERE portfolio_id = ?1 AND external_reference = ?2 AND "
            "manual_source_kind IS ?3 AND manual_entry_group_id IS NOT ?4)",
            command.portfolioId.text(), *metadata->externalReference, kind,
            command.groupId.text()));
        if (others.value_or(0) > 0) {
            blocking.add("income_edit_duplicate_reference");
        }
    }

    QList<QString> revenueTreatments;
    QList<QString> taken;
    bool anyNetPayout = false;
    for (const IncomeTransactionRecord& record : stored) {
        const bool revenueKind = record.componentKind == IncomeComponentKind::accommodation ||
                                 record.componentKind == IncomeComponentKind::cleaningFee ||
                                 record.componentKind == IncomeComponentKind::other;
        if (revenueKind && record.treatmentId != editOwnerContribution &&
            !revenueTreatments.contains(record.treatmentId)) {
            revenueTreatments.append(record.treatmentId);
        }
        taken.append(editComponentKey(record.componentKind, record.treatmentId));
        anyNetPayout = anyNetPayout || record.treatmentId == editNetPayout;
    }
    const QString revenueTreatment = revenueTreatments.size() == 1
                                         ? revenueTreatments.front()
                                         : QStringLiteral("qualifying_rental_income");
    for (const domain::IncomeAdditionalComponentEdit& component : command.additionalComponents) {
        if (review || anyImported || anyNetPayout ||
            (storedStay && storedStay->sourceKind != RecordSourceKind::manual)) {
            blocking.add("income_edit_component_addition_blocked");
        }
        QString required = revenueTreatment;
        if (component.componentKind == IncomeComponentKind::platformFee) {
            required = QStringLiteral("platform_fee");
        } else if (component.componentKind == IncomeComponentKind::tax) {
            required = QStringLiteral("pass_through_liability");
        } else if (component.componentKind == IncomeComponentKind::other &&
                   component.treatment == editOwnerContribution) {
            required = editOwnerContribution;
        }
        const QString key = editComponentKey(component.componentKind, component.treatment);
        if (component.amountMinor <= 0 || component.treatment != required || taken.contains(key)) {
            blocking.add("income_edit_value_invalid");
        }
        taken.append(key);
        anyChange = true;
        nightlyAffected =
            nightlyAffected || component.componentKind == IncomeComponentKind::accommodation;
    }

    bool datesChanged = false;
    bool lifecycleChanged = false;
    if (storedStay.has_value() != stayEdit.has_value() ||
        (storedStay && stayEdit->stayId != storedStay->id)) {
        blocking.add("income_edit_stay_identity_invalid");
    } else if (storedStay) {
        if (!review && storedStay->sourceKind != RecordSourceKind::manual) {
            blocking.add("income_edit_imported_record_blocked");
        }
        if (storedStay->authorityRevision != stayEdit->version) {
            blocking.add("income_stay_version_stale");
        }
        if (!(stayEdit->checkOut > stayEdit->checkIn)) {
            blocking.add("income_stay_dates_invalid");
        }
        datesChanged = stayEdit->checkIn != storedStay->checkInDate ||
                       stayEdit->checkOut != storedStay->checkOutDate;
        lifecycleChanged = stayEdit->lifecycle != storedStay->lifecycle;
        propertyChanged = propertyChanged || stayEdit->propertyId != storedStay->propertyId;
        anyChange = anyChange || datesChanged || lifecycleChanged ||
                    stayEdit->propertyId != storedStay->propertyId;
    }
    if (review && (!storedStay || !stayEdit || propertyChanged)) {
        blocking.add("stay_review_identity_invalid");
    }

    QList<DomainId> properties;
    for (const IncomeTransactionEditInput& entry : entries) {
        if (!properties.contains(entry.propertyId)) {
            properties.append(entry.propertyId);
        }
    }
    if (stayEdit && !properties.contains(stayEdit->propertyId)) {
        properties.append(stayEdit->propertyId);
    }
    if (properties.size() != 1) {
        blocking.add("income_edit_property_split_invalid");
    } else {
        const QString currency = stored.isEmpty()
                                     ? (storedStay ? storedStay->currencyCode : QString())
                                     : stored.front().currencyCode;
        if (!activeProperty(connection, command.portfolioId, properties.front(), currency)) {
            blocking.add("income_edit_property_not_found");
        }
    }
    if (propertyChanged) {
        static const QList<QString> consumers{
            QStringLiteral("document_link"), QStringLiteral("income_import_link"),
            QStringLiteral("stay_import_link"), QStringLiteral("rental_use_result"),
            QStringLiteral("tax_review")};
        for (const auto& impact : detail.linkedImpacts()) {
            if (consumers.contains(impact.relation)) {
                blocking.add("income_edit_property_has_persisted_consumers");
            }
        }
    }

    if (!storedStay ||
        storedStay->nightlyBreakdownState != domain::NightlyBreakdownState::complete) {
        nightlyAffected = false;
    } else if (datesChanged || propertyChanged) {
        nightlyAffected = true;
    }
    const bool markIncomplete =
        command.nightlyResolution == domain::IncomeEditNightlyResolution::markIncomplete;
    if (nightlyAffected && !markIncomplete) {
        blocking.add("income_edit_nightly_resolution_required");
    }
    if (!nightlyAffected && markIncomplete) {
        blocking.add("income_edit_nightly_resolution_not_applicable");
    }
    if (!anyChange) {
        blocking.add("income_edit_no_changes");
    }

    QList<LocalDate> previousDates;
    for (const IncomeTransactionRecord& record : stored) {
        previousDates.append(record.transactionDate);
    }
    QList<LocalDate> proposedDates;
    for (const IncomeTransactionEditInput& entry : entries) {
        proposedDates.append(entry.transactionDate);
    }
    for (const auto& component : command.additionalComponents) {
        proposedDates.append(component.transactionDate);
    }
    const IncomeDateBounds previous = dateBounds(
        previousDates, storedStay ? std::optional(storedStay->checkInDate) : std::nullopt,
        storedStay ? std::optional(storedStay->checkOutDate) : std::nullopt);
    const IncomeDateBounds proposed =
        dateBounds(proposedDates, stayEdit ? std::optional(stayEdit->checkIn) : std::nullopt,
                   stayEdit ? std::optional(stayEdit->checkOut) : std::nullopt);

    std::vector<IncomeStayEditInput> releases;
    if (storedStay && stayEdit && (datesChanged || lifecycleChanged)) {
        std::vector<StayRecord> peers;
        for (const StayRecord& other : editStaysOn(connection, command.portfolioId,
                                                   storedStay->propertyId, stayEdit->propertyId)) {
            if (other.id != storedStay->id) {
                peers.push_back(other);
            }
        }
        if (review && stayEdit->lifecycle != StayLifecycleKind::reviewRequired &&
            !command.acceptOverlappingStays && editOccupies(stayEdit->lifecycle)) {
            for (const StayRecord& peer : peers) {
                if (peer.propertyId == stayEdit->propertyId && editOccupies(peer.lifecycle) &&
                    editOverlaps(peer.checkInDate, peer.checkOutDate, stayEdit->checkIn,
                                 stayEdit->checkOut)) {
                    blocking.add("stay_review_overlap_confirmation_required");
                }
            }
        }
        for (const StayRecord& peer : peers) {
            if (peer.propertyId != storedStay->propertyId ||
                peer.lifecycle != StayLifecycleKind::reviewRequired ||
                !editOverlaps(peer.checkInDate, peer.checkOutDate, storedStay->checkInDate,
                              storedStay->checkOutDate)) {
                continue;
            }
            const bool released = stayEdit->propertyId != peer.propertyId ||
                                  !editOccupies(stayEdit->lifecycle) ||
                                  !editOverlaps(stayEdit->checkIn, stayEdit->checkOut,
                                                peer.checkInDate, peer.checkOutDate);
            bool heldByOther = false;
            for (const StayRecord& other : peers) {
                heldByOther =
                    heldByOther || (other.id != peer.id && other.propertyId == peer.propertyId &&
                                    editOccupies(other.lifecycle) &&
                                    editOverlaps(other.checkInDate, other.checkOutDate,
                                                 peer.checkInDate, peer.checkOutDate));
            }
            if (!released || heldByOther) {
                continue;
            }
            if (const auto lifecycle = overlapRestoreLifecycle(connection, peer)) {
                releases.push_back(IncomeStayEditInput{peer.id, peer.authorityRevision,
                                                       peer.propertyId, peer.checkInDate,
                                                       peer.checkOutDate, *lifecycle});
            }
        }
    }

    LocalDate previousStart = previous.first;
    LocalDate previousEnd = previous.end;
    LocalDate proposedStart = proposed.first;
    LocalDate proposedEnd = proposed.end;
    for (const IncomeStayEditInput& release : releases) {
        previousStart = std::min(previousStart, release.checkIn);
        previousEnd = std::max(previousEnd, release.checkOut);
        proposedStart = std::min(proposedStart, release.checkIn);
        proposedEnd = std::max(proposedEnd, release.checkOut);
    }
    QList<QString> relations;
    for (const auto& impact : detail.linkedImpacts()) {
        relations.append(impact.relation);
    }
    domain::IncomeGroupEditImpact impact(previousStart, previousEnd, proposedStart, proposedEnd,
                                         datesChanged || lifecycleChanged || propertyChanged,
                                         nightlyAffected, relations);
    QString sourceRevision = incomeSourceRevision(detail);
    return domain::IncomeGroupEditPreview::create(command, listOf(releases), detail,
                                                  std::move(impact), std::move(sourceRevision),
                                                  blocking.codes());
}

}  // namespace corvel::data::income_repository
