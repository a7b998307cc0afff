#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel::workflows {

// The owner's first choice of region, currency, locale, time zone and first day of the week,
// and its compact text form "US;USD;en-US;America~Chicago;1" (the five fields joined by ";",
// every "/" of the time zone written as "~"). The text is kept in the `source_kind` of the
// onboarding audit event; a backup keeps that text only when it is canonical: it decodes and
// encodes back to exactly the same text.
class OnboardingRegionalSettings {
public:
    OnboardingRegionalSettings(QString country, QString currency, QString locale, QString timeZone,
                               int firstDayOfWeek);

    // Settings of exactly five ";"-separated parts whose fields are all supported; nothing
    // otherwise. A day that is not a plain decimal integer counts as 0.
    static std::optional<OnboardingRegionalSettings> tryDecode(QStringView text);

    QString encode() const;
    // Every field holds one of its supported values.
    bool isSupported() const;

    const QString& country() const { return country_; }
    const QString& currency() const { return currency_; }
    const QString& locale() const { return locale_; }
    // An IANA name such as "America/Chicago".
    const QString& timeZone() const { return timeZone_; }
    // 1 to 7 when supported.
    int firstDayOfWeek() const { return firstDayOfWeek_; }

    friend bool operator==(const OnboardingRegionalSettings&,
                           const OnboardingRegionalSettings&) = default;

private:
    QString country_;
    QString currency_;
    QString locale_;
    QString timeZone_;
    int firstDayOfWeek_;
};

size_t qHash(const OnboardingRegionalSettings& settings, size_t seed = 0) noexcept;

}  // namespace corvel::workflows
