#include "corvel_data/repositories/sql_portfolio_repository.h"

#include "corvel_base/text/time_zone_id.h"
#include "corvel_data/persistence/canonical_instant.h"
#include "corvel_data/persistence/persistence_failure_classification.h"
#include "corvel_data/sqlite/connection.h"

#include <QList>
#include <QRegularExpression>

#include <cstdint>
#include <optional>

namespace corvel::data {

using domain::DomainId;
using domain::Instant;
using domain::PersistenceFailure;
using domain::PersistenceRejected;
using domain::PersistenceResult;
using domain::PersistenceSuccess;
using domain::PortfolioRoot;

namespace {

template <class T>
PersistenceResult<T> rejected(const PersistenceFailure& failure) {
    return PersistenceRejected<T>(failure);
}

template <class T>
PersistenceResult<T> rejected(const PersistenceError& error) {
    return PersistenceRejected<T>(classifyPersistenceFailure(error));
}

bool matches(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

bool isValid(const PortfolioSettings& settings) {
    static const QRegularExpression region(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}")));
    static const QRegularExpression currency(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    static const QRegularExpression locale(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})*")));
    static const QRegularExpression timeZone(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_+-]+(?:/[A-Za-z0-9_+.-]+)+")));
    return matches(region, settings.regionCode) && matches(currency, settings.currencyCode) &&
           matches(locale, settings.localeTag) && matches(timeZone, settings.defaultTimeZoneId) &&
           settings.defaultTimeZoneId.size() <= 64 &&
           base::isAvailableTimeZoneId(settings.defaultTimeZoneId) &&
           settings.firstDayOfWeek >= 1 && settings.firstDayOfWeek <= 7;
}

std::expected<PortfolioSettings, PersistenceError> decodeSettings(const sqlite::Statement& row) {
    const auto dateRange = tryParsePortfolioDefaultDateRange(row.columnText(6));
    const auto theme = domain::tryParsePortfolioThemePreference(row.columnText(7));
    if (!dateRange || !theme) {
        return std::unexpected(
            CorruptPortfolioMetadata(QStringLiteral("portfolio_settings_wire_value")));
    }
    const auto portfolioId = DomainId::tryParse(row.columnText(0));
    std::optional<DomainId> comparisonId;
    if (!row.isNull(9)) {
        comparisonId = DomainId::tryParse(row.columnText(9));
        if (!comparisonId) {
            return std::unexpected(
                InternalPersistenceError(QStringLiteral("default_saved_comparison_id")));
        }
    }
    const auto createdAt = readStoredInstant(row.columnText(10));
    const auto updatedAt = readStoredInstant(row.columnText(11));
    if (!portfolioId || !createdAt || !updatedAt) {
        return std::unexpected(InternalPersistenceError(QStringLiteral("portfolio_settings_row")));
    }
    return PortfolioSettings{
        .portfolioId = *portfolioId,
        .regionCode = row.columnText(1),
        .currencyCode = row.columnText(2),
        .localeTag = row.columnText(3),
        .defaultTimeZoneId = row.columnText(4),
        .firstDayOfWeek = static_cast<int>(row.columnInt64(5)),
        .defaultDateRange = *dateRange,
        .themePreference = *theme,
        .backupReminderEnabled = row.columnInt64(8) != 0,
        .defaultSavedComparisonId = comparisonId,
        .createdAt = *createdAt,
        .updatedAt = *updatedAt,
    };
}

}  // namespace

PersistenceResult<PortfolioRoot> SqlPortfolioRepository::activePortfolio() const {
    auto statement = connection_->query(
        "SELECT id, display_name, created_at FROM portfolios WHERE is_active = 1");
    if (!statement) {
        return rejected<PortfolioRoot>(PersistenceError(statement.error()));
    }
    QList<PortfolioRoot> found;
    bool malformed = false;
    auto done = statement->forEach([&](const sqlite::Statement& row) {
        const auto id = DomainId::tryParse(row.columnText(0));
        if (!id || !readStoredInstant(row.columnText(2))) {
            malformed = true;
            return;
        }
        found.append(PortfolioRoot(*id, row.columnText(1)));
    });
    if (!done) {
        return rejected<PortfolioRoot>(PersistenceError(done.error()));
    }
    if (malformed || found.size() != 1) {
        return rejected<PortfolioRoot>(persistence_failures::internalFailure());
    }
    return PersistenceSuccess<PortfolioRoot>(found.front());
}

PersistenceResult<PortfolioSettings> SqlPortfolioRepository::settings(
    const DomainId& portfolioId) const {
    auto statement = connection_->query(
        "SELECT portfolio_id, region_code, currency_code, locale_tag, default_time_zone_id, "
        "first_day_of_week, default_date_range_preset_id, theme_preference_id, "
        "backup_reminder_enabled, default_saved_comparison_id, created_at, updated_at "
        "FROM portfolio_settings WHERE portfolio_id = ?",
        portfolioId.text());
    if (!statement) {
        return rejected<PortfolioSettings>(PersistenceError(statement.error()));
    }
    auto stepped = statement->step();
    if (!stepped) {
        return rejected<PortfolioSettings>(PersistenceError(stepped.error()));
    }
    if (*stepped == sqlite::StepResult::Done) {
        return rejected<PortfolioSettings>(persistence_failures::internalFailure());
    }
    auto decoded = decodeSettings(*statement);
    if (!decoded) {
        return rejected<PortfolioSettings>(decoded.error());
    }
    return PersistenceSuccess<PortfolioSettings>(std::move(*decoded));
}

PersistenceResult<PortfolioSettings> SqlPortfolioRepository::saveSettings(
    const PortfolioSettings& settings, const Instant& expectedUpdatedAt) const {
    return writeSettings(settings, expectedUpdatedAt, true);
}

PersistenceResult<PortfolioSettings> SqlPortfolioRepository::projectSettings(
    const PortfolioSettings& settings, const Instant& expectedUpdatedAt) const {
    return writeSettings(settings, expectedUpdatedAt, false);
}

PersistenceResult<PortfolioSettings> SqlPortfolioRepository::writeSettings(
    const PortfolioSettings& settings, const Instant& expectedUpdatedAt, bool requireLater) const {
    if (!isValid(settings)) {
        return rejected<PortfolioSettings>(persistence_failures::settingsInvalid());
    }

    // The stored version is compared as an instant, not as text, and an edit's new version must
    // be later than it: otherwise two editors starting from the same row could both win. The
    // UPDATE is still guarded by the exact stored text, so a save slipping in between the read
    // and the write leaves this one stale.
    auto stored = connection_->scalar<QString>(
        "SELECT updated_at FROM portfolio_settings WHERE portfolio_id = ?",
        settings.portfolioId.text());
    if (!stored) {
        return rejected<PortfolioSettings>(PersistenceError(stored.error()));
    }
    if (!stored->has_value()) {
        return rejected<PortfolioSettings>(persistence_failures::settingsStale());
    }
    const QString storedText = **stored;
    const auto storedVersion = readStoredInstant(storedText);
    if (!storedVersion || *storedVersion != expectedUpdatedAt ||
        (requireLater && settings.updatedAt <= *storedVersion)) {
        return rejected<PortfolioSettings>(persistence_failures::settingsStale());
    }

    std::optional<QString> comparisonId;
    if (settings.defaultSavedComparisonId) {
        comparisonId = settings.defaultSavedComparisonId->text();
    }
    auto updated = connection_->run(
        "UPDATE portfolio_settings SET region_code = ?, currency_code = ?, locale_tag = ?, "
        "default_time_zone_id = ?, first_day_of_week = ?, default_date_range_preset_id = ?, "
        "theme_preference_id = ?, backup_reminder_enabled = ?, default_saved_comparison_id = ?, "
        "updated_at = ? WHERE portfolio_id = ? AND updated_at = ?",
        settings.regionCode, settings.currencyCode, settings.localeTag, settings.defaultTimeZoneId,
        static_cast<std::int64_t>(settings.firstDayOfWeek),
        portfolioDefaultDateRangeWireName(settings.defaultDateRange),
        domain::portfolioThemePreferenceText(settings.themePreference),
        settings.backupReminderEnabled, comparisonId, canonicalInstant(settings.updatedAt),
        settings.portfolioId.text(), storedText);
    if (!updated) {
        return rejected<PortfolioSettings>(PersistenceError(updated.error()));
    }
    if (connection_->changes() != 1) {
        return rejected<PortfolioSettings>(persistence_failures::settingsStale());
    }
    return PersistenceSuccess<PortfolioSettings>(settings);
}

}  // namespace corvel::data
