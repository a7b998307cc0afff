#pragma once

#include "corvel_data/income/sql_income_repository.h"
#include "corvel_data/tests/repositories/scope_repository_fixture.h"
#include "corvel_domain/income/income_commands.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace corvel::data::testing {

inline domain::LocalDate incomeDate(const char* text) {
    return domain::LocalDate::parse(QString::fromLatin1(text)).value();
}

// Editable stand-ins for the income inputs, whose fields are const once built.
struct StayDraft {
    StayDraft(domain::DomainId portfolio, domain::DomainId property)
        : portfolioId(std::move(portfolio)), propertyId(std::move(property)) {}

    domain::DomainId portfolioId;
    domain::DomainId propertyId;
    domain::LocalDate checkIn = incomeDate("2025-06-01");
    domain::LocalDate checkOut = incomeDate("2025-06-04");
    std::int64_t amount = 30000;
    QString currency = QStringLiteral("USD");
    domain::RecordSourceKind sourceKind = domain::RecordSourceKind::manual;
    std::optional<QString> sourceKey;
    std::optional<QString> sourceFingerprint;
    std::optional<domain::StayLifecycleKind> suggestedLifecycle;
    domain::StayLifecycleKind lifecycle = domain::StayLifecycleKind::booked;
    std::optional<domain::ManualIncomeSourceSubtype> subtype =
        domain::ManualIncomeSourceSubtype::directBooking;
    std::optional<domain::DomainId> requestId;
    std::optional<domain::DomainId> groupId;

    domain::StayInput build() const {
        return domain::StayInput{
            .portfolioId = portfolioId,
            .bookingMetadata = std::nullopt,
            .suggestedLifecycle = suggestedLifecycle,
            .propertyId = propertyId,
            .checkInDate = checkIn,
            .checkOutDate = checkOut,
            .accommodationAmountMinor = amount,
            .currencyCode = currency,
            .sourceKind = sourceKind,
            .sourceKey = sourceKey,
            .sourceFingerprint = sourceFingerprint,
            .importLinkKey = std::nullopt,
            .reviewState = domain::ReviewState::confirmed,
            .notes = std::nullopt,
            .referenceLabel = std::nullopt,
            .lifecycle = lifecycle,
            .manualSourceSubtype = subtype,
            .requestId = requestId,
            .manualEntryGroupId = groupId,
            .sourceLabel = std::nullopt,
            .externalReference = std::nullopt,
        };
    }
};

struct IncomeDraft {
    domain::LocalDate date = incomeDate("2025-06-04");
    std::int64_t amount = 5000;
    QString currency = QStringLiteral("USD");
    domain::IncomeComponentKind component = domain::IncomeComponentKind::cleaningFee;
    domain::RecordSourceKind sourceKind = domain::RecordSourceKind::manual;
    std::optional<QString> sourceKey;
    std::optional<QString> sourceFingerprint;
    bool belongsToStay = true;
    QString treatment = QStringLiteral("qualifying_rental_income");
    std::optional<domain::IncomePayoutBreakdown> breakdown;
    bool rememberFeeRate = false;
    std::optional<domain::DomainId> requestId;
    std::optional<domain::DomainId> groupId;

    domain::IncomeInput build() const {
        return domain::IncomeInput{
            .transactionDate = date,
            .payoutBreakdown = breakdown,
            .bookingMetadata = std::nullopt,
            .rememberFeeRate = rememberFeeRate,
            .servicePeriod = std::nullopt,
            .amountMinor = amount,
            .currencyCode = currency,
            .componentKind = component,
            .sourceKind = sourceKind,
            .sourceKey = sourceKey,
            .sourceFingerprint = sourceFingerprint,
            .importLinkKey = std::nullopt,
            .reviewState = domain::ReviewState::confirmed,
            .belongsToStay = belongsToStay,
            .entryKind = domain::IncomeEntryKind::standard,
            .adjustsTransactionId = std::nullopt,
            .duplicatedFromTransactionId = std::nullopt,
            .notes = std::nullopt,
            .referenceLabel = std::nullopt,
            .treatmentId = treatment,
            .manualSourceSubtype = std::nullopt,
            .requestId = requestId,
            .manualEntryGroupId = groupId,
            .sourceLabel = std::nullopt,
            .externalReference = std::nullopt,
        };
    }
};

inline domain::NightlyValueInput nightlyValue(const char* date, std::int64_t amount,
                                              const char* version = "v1") {
    return domain::NightlyValueInput{
        .localDate = incomeDate(date),
        .amountMinor = amount,
        .provenanceState = domain::NightlyProvenanceState::userConfirmedExact,
        .provenanceVersion = QString::fromLatin1(version),
        .calculationVersion = std::nullopt,
        .remainderPolicy = std::nullopt,
        .remainderRank = std::nullopt,
        .sourceKey = std::nullopt,
    };
}

// A fresh workspace with one USD listing, driven through the gateway's income repository.
class IncomeRepositoryTest : public ScopeRepositoryTest {
protected:
    static constexpr char savedText[] = "2025-06-05T10:00:00.000Z";

    void SetUp() override {
        ScopeRepositoryTest::SetUp();
        property = usdListing(QStringLiteral("Harbour Loft"));
    }

    SqlIncomeRepository& income() { return gateway->income(); }

    domain::DomainId usdListing(const QString& name) {
        const auto created = scopes().createProperty(domain::CreatePropertyCommand{
            .portfolioId = portfolio,
            .displayName = name,
            .currencyCode = QStringLiteral("USD"),
            .timeZoneId = QStringLiteral("America/Chicago"),
            .correlationId = scopeId(correlationText),
            .time = scopeInstant(createdText),
        });
        if (!created.isSuccess()) {
            throw std::runtime_error("listing: " + created.failure().code().toStdString());
        }
        return created.value().id;
    }

    domain::DomainId newId() { return gateway->idGenerator().next(); }

    // A listing platform of the listing; archived when asked.
    domain::DomainId platform(bool archived = false) {
        const domain::DomainId id = newId();
        ok(
            db().run("INSERT INTO property_listing_platforms (id, portfolio_id, property_id, "
                     "platform_key, display_label, is_custom, version, created_at, updated_at, "
                     "archived_at) VALUES (?, ?, ?, 'airbnb', 'Airbnb', 0, 1, ?4, ?4, ?5)",
                     id.text(), portfolio.text(), property.text(), QString::fromLatin1(createdText),
                     archived ? std::optional(QString::fromLatin1(createdText)) : std::nullopt));
        return id;
    }

    // An estimated payout breakdown of the platform: 85.00 paid out of 100.00 at 15 %.
    domain::IncomePayoutBreakdown breakdown(const domain::DomainId& platformId,
                                            std::int64_t fee = 1500) const {
        return domain::IncomePayoutBreakdown{
            .platformId = platformId,
            .payoutMinor = 8500,
            .grossMinor = 8500 + fee,
            .feeMinor = fee,
            .currency = QStringLiteral("USD"),
            .bookingDate = QStringLiteral("2025-05-20"),
            .ratePercent = QStringLiteral("15"),
            .provenance =
                base::JsonObject{{QStringLiteral("basis"),
                                  base::JsonValue(QStringLiteral("estimated_from_net_payout"))}},
        };
    }

    // A net payout line carrying the breakdown.
    IncomeDraft payoutLine(const domain::IncomePayoutBreakdown& payout) const {
        IncomeDraft line;
        line.amount = payout.payoutMinor;
        line.component = domain::IncomeComponentKind::other;
        line.treatment = QStringLiteral("net_rental_payout");
        line.breakdown = payout;
        return line;
    }

    StayDraft stayDraft() {
        StayDraft draft(portfolio, property);
        draft.requestId = newId();
        draft.groupId = newId();
        return draft;
    }

    // The stay with its three nights of 100.00 each and the given lines (which get the stay's
    // group).
    domain::CommitStayBundleCommand stayCommand(
        const StayDraft& stay, QList<domain::NightlyValueInput> nights,
        QList<IncomeDraft> lines = {},
        domain::NightlyBreakdownState state = domain::NightlyBreakdownState::complete,
        std::optional<QString> version = QStringLiteral("v1")) {
        std::vector<domain::IncomeInput> inputs;
        for (IncomeDraft& line : lines) {
            line.groupId = stay.groupId;
            inputs.push_back(line.build());
        }
        return domain::CommitStayBundleCommand{
            .stay = stay.build(),
            .nightlyValues = std::move(nights),
            .incomeLines = QList<domain::IncomeInput>(inputs.cbegin(), inputs.cend()),
            .nightlyBreakdownState = state,
            .activeNightlyVersion = version,
            .auditCorrelationId = scopeId(correlationText),
            .occurredAt = scopeInstant(savedText),
        };
    }

    static QList<domain::NightlyValueInput> threeNights() {
        return {nightlyValue("2025-06-01", 10000), nightlyValue("2025-06-02", 10000),
                nightlyValue("2025-06-03", 10000)};
    }

    domain::StayBundleRecord committed(const domain::CommitStayBundleCommand& command) {
        const auto result = income().commitStayBundle(command);
        if (!result.isSuccess()) {
            throw std::runtime_error("stay bundle: " + result.failure().code().toStdString());
        }
        return result.value();
    }

    int count(const char* table) {
        return query(QByteArray("SELECT count(*) FROM ") + table).value(0).toInt();
    }

    // Audit rows written by the income repository, oldest first.
    QStringList incomeAudit() {
        return query(
            "SELECT actor_kind, action_kind, entity_type, metadata_json FROM audit_events WHERE "
            "actor_kind = 'application' AND action_kind <> 'portfolioCreated' ORDER BY rowid");
    }

    domain::DomainId property = scopeId(correlationText);
};

inline void expectFailure(const domain::IncomeFailure& failure, domain::IncomeFailureKind kind,
                          const char* code, bool retryable = false) {
    EXPECT_EQ(failure.kind(), kind);
    EXPECT_EQ(failure.code(), QString::fromLatin1(code));
    EXPECT_EQ(failure.retryable(), retryable);
}

}  // namespace corvel::data::testing
