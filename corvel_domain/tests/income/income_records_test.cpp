#include "corvel_domain/income/income_commands.h"
#include "corvel_domain/income/income_group_edit.h"

#include "test_support/qt_test_printers.h"

#include "corvel_base/crypto/sha256.h"
#include "corvel_domain/tests/test_values.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

DomainId incomeId(char last) {
    return *DomainId::parse(QStringLiteral("018f1f6e-3b2a-7c4d-8e5f-00000000000") + QChar(last));
}

using test_values::date;

const Instant at = Instant::fromMicrosecondsSinceEpoch(0);

StayRecord stay(std::int64_t revision, bool archived) {
    return StayRecord{.id = incomeId('5'),
                      .bookingMetadata = std::nullopt,
                      .portfolioId = incomeId('1'),
                      .propertyId = incomeId('2'),
                      .checkInDate = date("2024-03-01"),
                      .checkOutDate = date("2024-03-04"),
                      .accommodationAmountMinor = 30000,
                      .currencyCode = QStringLiteral("USD"),
                      .sourceKind = RecordSourceKind::manual,
                      .sourceKey = std::nullopt,
                      .sourceFingerprint = std::nullopt,
                      .importLinkKey = std::nullopt,
                      .reviewState = ReviewState::confirmed,
                      .nightlyBreakdownState = NightlyBreakdownState::complete,
                      .activeNightlyVersion = std::nullopt,
                      .createdAt = at,
                      .updatedAt = at,
                      .archivedAt = archived ? std::optional<Instant>(at) : std::nullopt,
                      .authorityRevision = revision};
}

IncomeInput income(bool belongsToStay) {
    return IncomeInput{.transactionDate = date("2024-03-04"),
                       .payoutBreakdown = std::nullopt,
                       .bookingMetadata = std::nullopt,
                       .rememberFeeRate = false,
                       .servicePeriod = std::nullopt,
                       .amountMinor = 30000,
                       .currencyCode = QStringLiteral("USD"),
                       .componentKind = IncomeComponentKind::accommodation,
                       .sourceKind = RecordSourceKind::manual,
                       .sourceKey = std::nullopt,
                       .sourceFingerprint = std::nullopt,
                       .importLinkKey = std::nullopt,
                       .reviewState = ReviewState::confirmed,
                       .belongsToStay = belongsToStay,
                       .entryKind = IncomeEntryKind::standard,
                       .adjustsTransactionId = std::nullopt,
                       .duplicatedFromTransactionId = std::nullopt,
                       .notes = std::nullopt,
                       .referenceLabel = std::nullopt,
                       .treatmentId = QStringLiteral("rental_income"),
                       .manualSourceSubtype = std::nullopt,
                       .requestId = std::nullopt,
                       .manualEntryGroupId = std::nullopt,
                       .sourceLabel = std::nullopt,
                       .externalReference = std::nullopt};
}

IncomeTransactionRecord transaction(char last, std::int64_t revision, bool archived) {
    return IncomeTransactionRecord{
        .id = incomeId(last),
        .payoutBreakdown = std::nullopt,
        .bookingMetadata = std::nullopt,
        .portfolioId = incomeId('1'),
        .propertyId = incomeId('3'),
        .stayId = std::nullopt,
        .transactionDate = date("2024-03-04"),
        .servicePeriod = std::nullopt,
        .amountMinor = 100,
        .currencyCode = QStringLiteral("USD"),
        .componentKind = IncomeComponentKind::accommodation,
        .entryKind = IncomeEntryKind::standard,
        .adjustsTransactionId = std::nullopt,
        .duplicatedFromTransactionId = std::nullopt,
        .sourceKind = RecordSourceKind::manual,
        .sourceKey = std::nullopt,
        .sourceFingerprint = std::nullopt,
        .importLinkKey = std::nullopt,
        .reviewState = ReviewState::confirmed,
        .createdAt = at,
        .updatedAt = at,
        .archivedAt = archived ? std::optional<Instant>(at) : std::nullopt,
        .treatmentId = QStringLiteral("rental_income"),
        .manualSourceSubtype = std::nullopt,
        .requestId = std::nullopt,
        .manualEntryGroupId = std::nullopt,
        .sourceLabel = std::nullopt,
        .externalReference = std::nullopt,
        .auditCorrelationId = std::nullopt,
        .notes = std::nullopt,
        .referenceLabel = std::nullopt,
        .revision = revision};
}

IncomeGroupDetailRecord group(std::optional<StayRecord> stayRecord,
                              QList<IncomeTransactionRecord> transactions) {
    return IncomeGroupDetailRecord::create(incomeId('9'), incomeId('1'), std::move(stayRecord), {},
                                           std::move(transactions), {}, {}, {});
}

TEST(IncomeRecordsTest, EnumerationTextsAndStayDefaults) {
    EXPECT_EQ(base::enumDiagnosticText(StayLifecycleKind::noShow),
              QStringLiteral("StayLifecycleKind.noShow"));
    EXPECT_EQ(base::enumText(StayLifecycleKind::noShow), QStringLiteral("no_show"));
    EXPECT_EQ(stayLifecycleKindFromStoredName(QStringLiteral("review_required")),
              StayLifecycleKind::reviewRequired);
    EXPECT_EQ(stayLifecycleKindFromStoredName(QStringLiteral("noShow")), std::nullopt);
    EXPECT_EQ(base::enumText(ManualIncomeSourceSubtype::bookingComManual),
              QStringLiteral("booking_com_manual"));
    EXPECT_EQ(base::enumText(IncomeComponentKind::cleaningFee), QStringLiteral("cleaningFee"));
    EXPECT_EQ(base::enumDiagnosticText(IncomeDuplicateDecision::saveAnyway),
              QStringLiteral("IncomeDuplicateDecision.saveAnyway"));

    const StayRecord defaults{.id = incomeId('5'),
                              .bookingMetadata = std::nullopt,
                              .portfolioId = incomeId('1'),
                              .propertyId = incomeId('2'),
                              .checkInDate = date("2024-03-01"),
                              .checkOutDate = date("2024-03-04"),
                              .accommodationAmountMinor = 0,
                              .currencyCode = QStringLiteral("USD"),
                              .sourceKind = RecordSourceKind::import,
                              .sourceKey = std::nullopt,
                              .sourceFingerprint = std::nullopt,
                              .importLinkKey = std::nullopt,
                              .reviewState = ReviewState::pending,
                              .nightlyBreakdownState = NightlyBreakdownState::incomplete,
                              .activeNightlyVersion = std::nullopt,
                              .createdAt = at,
                              .updatedAt = at,
                              .archivedAt = std::nullopt};
    EXPECT_EQ(defaults.lifecycle, StayLifecycleKind::reviewRequired);
    EXPECT_EQ(defaults.authorityRevision, 1);
}

TEST(IncomeRecordsTest, SuggestedLifecycleOnlyForImportedStaysInReview) {
    struct Case {
        RecordSourceKind source;
        StayLifecycleKind lifecycle;
        std::optional<StayLifecycleKind> suggestion;
        bool allowed;
    };
    using L = StayLifecycleKind;
    const Case cases[] = {
        {RecordSourceKind::import, L::reviewRequired, L::completed, true},
        {RecordSourceKind::import, L::reviewRequired, L::booked, true},
        {RecordSourceKind::import, L::reviewRequired, std::nullopt, true},
        {RecordSourceKind::manual, L::booked, std::nullopt, true},
        {RecordSourceKind::manual, L::reviewRequired, L::completed, false},
        {RecordSourceKind::import, L::reviewRequired, L::cancelled, false},
        {RecordSourceKind::import, L::booked, L::completed, false},
    };
    for (const Case& c : cases) {
        const CommitStayBundleCommand command{
            .stay = StayInput{.portfolioId = incomeId('1'),
                              .bookingMetadata = std::nullopt,
                              .suggestedLifecycle = c.suggestion,
                              .propertyId = incomeId('2'),
                              .checkInDate = date("2024-03-01"),
                              .checkOutDate = date("2024-03-04"),
                              .accommodationAmountMinor = 30000,
                              .currencyCode = QStringLiteral("USD"),
                              .sourceKind = c.source,
                              .sourceKey = std::nullopt,
                              .sourceFingerprint = std::nullopt,
                              .importLinkKey = std::nullopt,
                              .reviewState = ReviewState::pending,
                              .notes = std::nullopt,
                              .referenceLabel = std::nullopt,
                              .lifecycle = c.lifecycle,
                              .manualSourceSubtype = std::nullopt,
                              .requestId = std::nullopt,
                              .manualEntryGroupId = std::nullopt,
                              .sourceLabel = std::nullopt,
                              .externalReference = std::nullopt},
            .nightlyValues = {},
            .incomeLines = {income(true)},
            .nightlyBreakdownState = NightlyBreakdownState::incomplete,
            .activeNightlyVersion = std::nullopt,
            .auditCorrelationId = incomeId('7'),
            .occurredAt = at};
        const auto refusal = command.suggestedLifecycleRefusal();
        EXPECT_EQ(!refusal.has_value(), c.allowed)
            << base::enumDiagnosticText(c.lifecycle).toStdString();
        if (refusal) {
            EXPECT_EQ(refusal->code(), QStringLiteral("stay_bundle_input_invalid"));
            EXPECT_EQ(refusal->kind(), IncomeFailureKind::invalidInput);
        }
    }

    const auto standalone = [](bool belongsToStay) {
        return CreateIncomeCommand{.portfolioId = incomeId('1'),
                                   .propertyId = incomeId('2'),
                                   .income = income(belongsToStay),
                                   .auditCorrelationId = incomeId('7'),
                                   .occurredAt = at};
    };
    EXPECT_EQ(standalone(false).standaloneRefusal(), std::nullopt);
    EXPECT_EQ(standalone(true).standaloneRefusal()->code(),
              QStringLiteral("standalone_income_input_invalid"));
}

TEST(IncomeRecordsTest, AdjustmentBundleRequiresItsAuditCorrelation) {
    const auto missing = IncomeAdjustmentBundleRecord::create(
        transaction('a', 1, false), transaction('b', 1, false), {}, std::nullopt, false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), QStringLiteral("adjustment_audit_correlation_missing"));
    ASSERT_TRUE(missing.error().cause().has_value());
    EXPECT_EQ(missing.error().cause()->kind(), PersistenceFailureKind::corruptMetadata);

    const auto present = IncomeAdjustmentBundleRecord::create(
        transaction('a', 1, false), transaction('b', 1, false), {}, incomeId('7'), true);
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->auditCorrelationId(), incomeId('7'));
    EXPECT_TRUE(present->replay());
}

TEST(IncomeRecordsTest, GroupDetailDerivesListingRevisionAndArchivedFlag) {
    const auto empty = group(std::nullopt, {});
    EXPECT_TRUE(empty.archived());
    EXPECT_EQ(empty.revision(), 0);
    EXPECT_EQ(empty.propertyId(), std::nullopt);

    const auto allArchived =
        group(stay(2, true), {transaction('a', 5, true), transaction('b', 3, true)});
    EXPECT_TRUE(allArchived.archived());
    EXPECT_EQ(allArchived.revision(), 5);
    EXPECT_EQ(allArchived.propertyId(), incomeId('2'));

    const auto oneLive =
        group(stay(7, true), {transaction('a', 5, true), transaction('b', 3, false)});
    EXPECT_FALSE(oneLive.archived());
    EXPECT_EQ(oneLive.revision(), 7);

    const auto noStay = group(std::nullopt, {transaction('a', 4, false)});
    EXPECT_EQ(noStay.propertyId(), incomeId('3'));
    EXPECT_EQ(noStay.revision(), 4);
}

TEST(IncomeRecordsTest, SanitizedAuditEventDefaultsTheOperation) {
    const auto event = [](QList<SafeAuditMetadata::Entry> entries) {
        return AuditEvent(incomeId('a'), incomeId('1'), at, AuditActorKind::user,
                          AuditActionKind::settingsUpdated, QStringLiteral("income_transaction"),
                          incomeId('b'), incomeId('c'), *SafeAuditMetadata::tryCreate(entries));
    };
    EXPECT_EQ(IncomeSanitizedAuditEvent::fromAuditEvent(event({})).operation,
              QStringLiteral("record_change"));
    const auto withOperation = IncomeSanitizedAuditEvent::fromAuditEvent(
        event({{QStringLiteral("operation"), QStringLiteral("archive")}}));
    EXPECT_EQ(withOperation.operation, QStringLiteral("archive"));
    EXPECT_EQ(withOperation.actionKind, QStringLiteral("settingsUpdated"));
}

TEST(IncomeRecordsTest, FingerprintsFollowRequestAndBlockingCodes) {
    const auto request = [](std::int64_t amount, StayLifecycleKind lifecycle) {
        return PreviewIncomeGroupEditCommand{
            .metadataEdit = std::nullopt,
            .additionalComponents = {},
            .stayReviewOnly = false,
            .acceptOverlappingStays = false,
            .portfolioId = incomeId('1'),
            .groupId = incomeId('9'),
            .expectedRevision = 3,
            .transactionEdits = {IncomeTransactionEditInput{
                .transactionId = incomeId('a'),
                .version = 3,
                .propertyId = incomeId('2'),
                .transactionDate = date("2024-03-04"),
                .amount = amount,
                .treatment = QStringLiteral("rental_income"),
                .replacePayoutBreakdown = false,
                .payoutBreakdown = std::nullopt}},
            .stayEdit = IncomeStayEditInput{.stayId = incomeId('5'),
                                            .version = 2,
                                            .propertyId = incomeId('2'),
                                            .checkIn = date("2024-03-01"),
                                            .checkOut = date("2024-03-04"),
                                            .lifecycle = lifecycle},
            .nightlyResolution = IncomeEditNightlyResolution::notRequired};
    };
    const auto base = request(100, StayLifecycleKind::completed);
    const QString rev = QStringLiteral("3");
    const QList<QString> blocking{QStringLiteral("income_edit_no_changes"),
                                  QStringLiteral("income_group_version_stale")};
    const QString fingerprint = IncomeGroupEditPreview::fingerprintOf(base, rev, blocking);
    EXPECT_EQ(fingerprint.size(), 64);
    // Blocking codes count as a set.
    EXPECT_EQ(
        IncomeGroupEditPreview::fingerprintOf(base, rev, {blocking[1], blocking[0], blocking[1]}),
        fingerprint);
    EXPECT_NE(IncomeGroupEditPreview::fingerprintOf(base, rev, {blocking[0]}), fingerprint);
    EXPECT_NE(IncomeGroupEditPreview::fingerprintOf(request(101, StayLifecycleKind::completed), rev,
                                                    blocking),
              fingerprint);
    EXPECT_NE(IncomeGroupEditPreview::fingerprintOf(request(100, StayLifecycleKind::cancelled), rev,
                                                    blocking),
              fingerprint);
    EXPECT_NE(IncomeGroupEditPreview::fingerprintOf(base, QStringLiteral("4"), blocking),
              fingerprint);

    const IncomeGroupEditImpact impact(
        date("2024-03-01"), date("2024-03-04"), date("2024-03-01"), date("2024-03-04"), false,
        false,
        {QStringLiteral("tax_review"), QStringLiteral("adjustment"), QStringLiteral("tax_review")});
    EXPECT_EQ(impact.relations(),
              (QList<QString>{QStringLiteral("adjustment"), QStringLiteral("tax_review")}));
    const auto preview = IncomeGroupEditPreview::create(
        base, {}, group(stay(2, false), {}), impact, rev, {blocking[0], blocking[0], blocking[1]});
    EXPECT_EQ(preview.fingerprint(), fingerprint);
    EXPECT_EQ(preview.blockingCodes(), blocking);

    const auto detail = IncomeGroupDetailRecord::create(
        incomeId('9'), incomeId('1'), stay(2, false), {}, {transaction('a', 1, false)}, {},
        {IncomeLinkedImpact{QStringLiteral("tax_review"), {QStringLiteral("x")}},
         IncomeLinkedImpact{QStringLiteral("adjustment"), {QStringLiteral("y")}}},
        {});
    const auto archive =
        IncomeGroupLifecyclePreview::create(detail, IncomeGroupLifecycleOperation::archive, rev,
                                            {QStringLiteral("income_group_already_archived")});
    QList<QString> relations;
    for (const IncomeLinkedImpact& linked : archive.linkedImpacts()) {
        relations.append(linked.relation);
    }
    EXPECT_EQ(relations,
              (QList<QString>{QStringLiteral("adjustment"), QStringLiteral("audit_event"),
                              QStringLiteral("tax_review")}));
    EXPECT_EQ(
        IncomeGroupLifecyclePreview::create(detail, IncomeGroupLifecycleOperation::archive, rev,
                                            {QStringLiteral("income_group_already_archived")})
            .fingerprint(),
        archive.fingerprint());
    EXPECT_NE(
        IncomeGroupLifecyclePreview::create(detail, IncomeGroupLifecycleOperation::hardDelete, rev,
                                            {QStringLiteral("income_group_already_archived")})
            .fingerprint(),
        archive.fingerprint());
    EXPECT_NE(
        IncomeGroupLifecyclePreview::create(detail, IncomeGroupLifecycleOperation::archive, rev, {})
            .fingerprint(),
        archive.fingerprint());
}

TEST(IncomeRecordsTest, LifecyclePreviewAddsItsOwnImpactsAndFingerprintsTheDocumentedObject) {
    const StayNightlyValueRecord night{
        .id = incomeId('d'),
        .stayId = incomeId('5'),
        .propertyId = incomeId('2'),
        .localDate = date("2024-03-01"),
        .amountMinor = std::nullopt,
        .currencyCode = QStringLiteral("USD"),
        .provenanceState = NightlyProvenanceState::incompleteUnavailable,
        .provenanceVersion = QStringLiteral("v1"),
        .calculationVersion = std::nullopt,
        .remainderPolicy = std::nullopt,
        .remainderRank = std::nullopt,
        .sourceKey = std::nullopt,
        .createdAt = at};
    const auto detail = IncomeGroupDetailRecord::create(
        incomeId('9'), incomeId('1'), stay(3, true), {night}, {transaction('a', 2, true)}, {},
        {IncomeLinkedImpact{QStringLiteral("tax_review"), {QStringLiteral("x")}},
         IncomeLinkedImpact{QStringLiteral("adjustment"), {QStringLiteral("y")}}},
        {});
    const auto preview = IncomeGroupLifecyclePreview::create(
        detail, IncomeGroupLifecycleOperation::hardDelete, QStringLiteral("3"),
        {QStringLiteral("income_hard_delete_tax_review"),
         QStringLiteral("income_hard_delete_adjustment"),
         QStringLiteral("income_hard_delete_tax_review")});
    EXPECT_EQ(preview.blockingCodes(),
              (QList<QString>{QStringLiteral("income_hard_delete_tax_review"),
                              QStringLiteral("income_hard_delete_adjustment")}));
    ASSERT_EQ(preview.linkedImpacts().size(), 4);
    EXPECT_EQ(preview.linkedImpacts()[2],
              (IncomeLinkedImpact{QStringLiteral("stay_nightly"), {incomeId('d').text()}}));

    const QString expected =
        QStringLiteral(
            R"({"kind":"hardDelete","group":"%1","source_revision":"3","impacts":[)"
            R"({"relation":"adjustment","ids":["y"]},)"
            R"({"relation":"audit_event","ids":[]},)"
            R"({"relation":"stay_nightly","ids":["%2"]},)"
            R"({"relation":"tax_review","ids":["x"]}],)"
            R"("blocking":["income_hard_delete_adjustment","income_hard_delete_tax_review"]})")
            .arg(incomeId('9').text(), incomeId('d').text());
    EXPECT_EQ(preview.fingerprint(), base::Sha256::hexDigest(expected.toUtf8()));

    // Without nightly values there is no "stay_nightly" impact.
    const auto withoutNights = IncomeGroupLifecyclePreview::create(
        group(stay(3, true), {}), IncomeGroupLifecycleOperation::restore, QStringLiteral("3"), {});
    ASSERT_EQ(withoutNights.linkedImpacts().size(), 1);
    EXPECT_EQ(withoutNights.linkedImpacts()[0].relation, QStringLiteral("audit_event"));
}

TEST(IncomeRecordsTest, EditFingerprintCoversEveryPartOfTheRequest) {
    const auto command = [](std::optional<IncomeGroupMetadataEdit> metadata,
                            QList<IncomeAdditionalComponentEdit> components, bool reviewOnly,
                            bool acceptOverlap, IncomeEditNightlyResolution resolution,
                            std::optional<IncomePayoutBreakdown> breakdown) {
        return PreviewIncomeGroupEditCommand{.metadataEdit = std::move(metadata),
                                             .additionalComponents = std::move(components),
                                             .stayReviewOnly = reviewOnly,
                                             .acceptOverlappingStays = acceptOverlap,
                                             .portfolioId = incomeId('1'),
                                             .groupId = incomeId('9'),
                                             .expectedRevision = 3,
                                             .transactionEdits = {IncomeTransactionEditInput{
                                                 .transactionId = incomeId('a'),
                                                 .version = 3,
                                                 .propertyId = incomeId('2'),
                                                 .transactionDate = date("2024-03-04"),
                                                 .amount = 100,
                                                 .treatment = QStringLiteral("rental_income"),
                                                 .replacePayoutBreakdown = breakdown.has_value(),
                                                 .payoutBreakdown = std::move(breakdown)}},
                                             .stayEdit = std::nullopt,
                                             .nightlyResolution = resolution};
    };
    using R = IncomeEditNightlyResolution;
    const IncomeGroupMetadataEdit metadata{.sourceKind = ManualIncomeSourceSubtype::vrboManual,
                                           .sourceLabel = std::nullopt,
                                           .externalReference = QStringLiteral("X-1"),
                                           .notes = std::nullopt,
                                           .platformId = incomeId('4')};
    const IncomeAdditionalComponentEdit cleaning{.componentKind = IncomeComponentKind::cleaningFee,
                                                 .treatment = QStringLiteral("rental_income"),
                                                 .amountMinor = 5000,
                                                 .transactionDate = date("2024-03-04")};
    const IncomePayoutBreakdown breakdown{
        .platformId = incomeId('4'),
        .payoutMinor = 90,
        .grossMinor = 100,
        .feeMinor = 10,
        .currency = QStringLiteral("USD"),
        .bookingDate = QStringLiteral("2024-01-02"),
        .ratePercent = QStringLiteral("10"),
        .provenance = {{QStringLiteral("basis"), "estimated_from_net_payout"}}};
    const QString rev = QStringLiteral("3");
    const QString base = IncomeGroupEditPreview::fingerprintOf(
        command(std::nullopt, {}, false, false, R::notRequired, std::nullopt), rev, {});
    EXPECT_EQ(IncomeGroupEditPreview::fingerprintOf(
                  command(std::nullopt, {}, false, false, R::notRequired, std::nullopt), rev, {}),
              base);
    const QList<PreviewIncomeGroupEditCommand> changed{
        command(metadata, {}, false, false, R::notRequired, std::nullopt),
        command(std::nullopt, {cleaning}, false, false, R::notRequired, std::nullopt),
        command(std::nullopt, {}, true, false, R::notRequired, std::nullopt),
        command(std::nullopt, {}, false, true, R::notRequired, std::nullopt),
        command(std::nullopt, {}, false, false, R::markIncomplete, std::nullopt),
        command(std::nullopt, {}, false, false, R::notRequired, breakdown),
    };
    QSet<QString> seen{base};
    for (const PreviewIncomeGroupEditCommand& request : changed) {
        const QString fingerprint = IncomeGroupEditPreview::fingerprintOf(request, rev, {});
        EXPECT_FALSE(seen.contains(fingerprint));
        seen.insert(fingerprint);
    }
}

}  // namespace
}  // namespace corvel::domain
