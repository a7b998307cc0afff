#include "corvel_workflows/onboarding/onboarding_regional_settings.h"

#include <QList>
#include <QStringList>

#include <array>
#include <utility>

namespace corvel::workflows {

namespace {

constexpr QChar onboardingFieldSeparator = u';';

template <std::size_t N>
bool onboardingValueIn(const QString& value, const std::array<QStringView, N>& supported) {
    for (QStringView candidate : supported) {
        if (value == candidate) {
            return true;
        }
    }
    return false;
}

// Optional sign and ASCII digits only; anything else, an overflow included, is 0, which no
// supported day has.
int onboardingDayOf(QStringView text) {
    bool parsed = false;
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        digits = digits.sliced(1);
    }
    if (digits.isEmpty()) {
        return 0;
    }
    for (QChar character : digits) {
        if (character < u'0' || character > u'9') {
            return 0;
        }
    }
    const int value = text.toInt(&parsed);
    return parsed ? value : 0;
}

}  // namespace

OnboardingRegionalSettings::OnboardingRegionalSettings(QString country, QString currency,
                                                       QString locale, QString timeZone,
                                                       int firstDayOfWeek)
    : country_(std::move(country)),
      currency_(std::move(currency)),
      locale_(std::move(locale)),
      timeZone_(std::move(timeZone)),
      firstDayOfWeek_(firstDayOfWeek) {}

std::optional<OnboardingRegionalSettings> OnboardingRegionalSettings::tryDecode(QStringView text) {
    const QList<QStringView> parts = text.split(onboardingFieldSeparator);
    if (parts.size() != 5) {
        return std::nullopt;
    }
    OnboardingRegionalSettings settings(
        parts[0].toString(), parts[1].toString(), parts[2].toString(),
        parts[3].toString().replace(u'~', u'/'), onboardingDayOf(parts[4]));
    if (!settings.isSupported()) {
        return std::nullopt;
    }
    return settings;
}

QString OnboardingRegionalSettings::encode() const {
    return QStringList{country_, currency_, locale_, QString(timeZone_).replace(u'/', u'~'),
                       QString::number(firstDayOfWeek_)}
        .join(onboardingFieldSeparator);
}

bool OnboardingRegionalSettings::isSupported() const {
    static constexpr std::array<QStringView, 4> countries{u"US", u"CA", u"GB", u"AU"};
    static constexpr std::array<QStringView, 5> currencies{u"USD", u"CAD", u"GBP", u"AUD", u"EUR"};
    static constexpr std::array<QStringView, 4> locales{u"en-US", u"en-CA", u"en-GB", u"en-AU"};
    static constexpr std::array<QStringView, 7> timeZones{
        u"America/Chicago", u"America/New_York", u"America/Denver",  u"America/Los_Angeles",
        u"America/Toronto", u"Europe/London",    u"Australia/Sydney"};
    return onboardingValueIn(country_, countries) && onboardingValueIn(currency_, currencies) &&
           onboardingValueIn(locale_, locales) && onboardingValueIn(timeZone_, timeZones) &&
           firstDayOfWeek_ >= 1 && firstDayOfWeek_ <= 7;
}

size_t qHash(const OnboardingRegionalSettings& settings, size_t seed) noexcept {
    return qHashMulti(seed, settings.country(), settings.currency(), settings.locale(),
                      settings.timeZone(), settings.firstDayOfWeek());
}

}  // namespace corvel::workflows
