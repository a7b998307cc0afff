#include "corvel_domain/mortgage/mortgage_monthly_rental_share.h"

#include <QRegularExpression>

#include "corvel_base/numbers/big_integer.h"

#include <chrono>

namespace corvel::domain {

using namespace record_json;

namespace {

std::optional<base::BigInteger> exactInteger(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+")));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    return base::BigInteger(text.toStdString(), 10);
}

std::chrono::sys_days daysOf(const LocalDate& date) {
    const QString& text = date.text();
    return std::chrono::year_month_day(std::chrono::year(text.left(4).toInt()),
                                       std::chrono::month(text.mid(5, 2).toUInt()),
                                       std::chrono::day(text.mid(8, 2).toUInt()));
}

bool isNextDay(const LocalDate& previous, const LocalDate& next) {
    return daysOf(next) - daysOf(previous) == std::chrono::days(1);
}

}  // namespace

bool isValidCostPercentage(const QString& percentage) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{1,3}(\\.\\d{1,4})?")));
    if (!pattern.match(percentage).hasMatch()) {
        return false;
    }
    const qsizetype point = percentage.indexOf(u'.');
    const int whole = percentage.left(point < 0 ? percentage.size() : point).toInt();
    if (whole < 100) {
        return true;
    }
    if (whole > 100) {
        return false;
    }
    for (qsizetype i = point + 1; point >= 0 && i < percentage.size(); ++i) {
        if (percentage[i] != u'0') {
            return false;
        }
    }
    return true;
}

MortgageRentalSharePeriod::MortgageRentalSharePeriod(LocalDate start, LocalDate end,
                                                     MortgageMonthlyRentalShare choice)
    : start_(std::move(start)),
      end_(std::move(end)),
      choice_(std::make_shared<const MortgageMonthlyRentalShare>(std::move(choice))) {}

base::JsonObject MortgageRentalSharePeriod::toJson() const {
    return base::JsonObject{
        {QStringLiteral("start"), start_.text()},
        {QStringLiteral("end"), end_.text()},
        {QStringLiteral("choice"), choice_->toJson()},
    };
}

Read<MortgageRentalSharePeriod> MortgageRentalSharePeriod::fromJson(const base::JsonObject& json) {
    const base::JsonValue choiceValue = json.value(QStringLiteral("choice"));
    const base::JsonObject* choice = choiceValue.toObject();
    if (choice == nullptr || choice->value(QStringLiteral("version")) != base::JsonValue(1) ||
        choice->contains(QStringLiteral("periods"))) {
        return std::unexpected(formatError("Nested cost periods"));
    }
    CORVEL_READ(start, requireDate(json, QStringLiteral("start")));
    CORVEL_READ(end, requireDate(json, QStringLiteral("end")));
    CORVEL_READ(share, MortgageMonthlyRentalShare::fromJson(*choice));
    return MortgageRentalSharePeriod(std::move(start), std::move(end), std::move(share));
}

MortgageMonthlyRentalShare::MortgageMonthlyRentalShare(MortgageRentalUseMethod method,
                                                       std::optional<QString> percentage,
                                                       std::optional<QString> areaNumerator,
                                                       std::optional<QString> areaDenominator,
                                                       QList<MortgageRentalSharePeriod> periods)
    : method_(method),
      percentage_(std::move(percentage)),
      areaNumerator_(std::move(areaNumerator)),
      areaDenominator_(std::move(areaDenominator)),
      periods_(std::move(periods)) {}

bool MortgageMonthlyRentalShare::isValid() const {
    if (!periods_.isEmpty()) {
        if (periods_.size() > maximumPeriods || areaNumerator_ || areaDenominator_) {
            return false;
        }
        for (qsizetype i = 0; i < periods_.size(); ++i) {
            const MortgageRentalSharePeriod& period = periods_[i];
            if (!period.choice().periods().isEmpty() || !period.choice().isValid() ||
                period.end().isBefore(period.start())) {
                return false;
            }
            if (i > 0 && !isNextDay(periods_[i - 1].end(), period.start())) {
                return false;
            }
        }
    }
    if (method_ == MortgageRentalUseMethod::professional) {
        return false;
    }
    if (method_ == MortgageRentalUseMethod::custom) {
        if (!percentage_ || !isValidCostPercentage(*percentage_)) {
            return false;
        }
    } else if (percentage_) {
        return false;
    }
    if (!areaNumerator_ && !areaDenominator_) {
        return true;
    }
    if (!areaNumerator_ || !areaDenominator_ || !usesArea()) {
        return false;
    }
    const std::optional<base::BigInteger> numerator = exactInteger(*areaNumerator_);
    const std::optional<base::BigInteger> denominator = exactInteger(*areaDenominator_);
    return numerator && denominator && *denominator > 0 && *numerator >= 0 &&
           *numerator <= *denominator;
}

bool MortgageMonthlyRentalShare::usesArea() const {
    if (method_ == MortgageRentalUseMethod::area ||
        method_ == MortgageRentalUseMethod::areaTimesNights) {
        return true;
    }
    for (const MortgageRentalSharePeriod& period : periods_) {
        if (period.choice().usesArea()) {
            return true;
        }
    }
    return false;
}

bool MortgageMonthlyRentalShare::usesNights() const {
    if (method_ == MortgageRentalUseMethod::rentedNights ||
        method_ == MortgageRentalUseMethod::areaTimesNights) {
        return true;
    }
    for (const MortgageRentalSharePeriod& period : periods_) {
        if (period.choice().usesNights()) {
            return true;
        }
    }
    return false;
}

std::optional<qsizetype> MortgageMonthlyRentalShare::periodIndexAt(const LocalDate& day) const {
    if (periods_.isEmpty()) {
        return -1;
    }
    for (qsizetype i = 0; i < periods_.size(); ++i) {
        if (!periods_[i].start().isAfter(day) && !periods_[i].end().isBefore(day)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<MortgageMonthlyRentalShare> MortgageMonthlyRentalShare::at(
    const LocalDate& day) const {
    const std::optional<qsizetype> index = periodIndexAt(day);
    if (!index) {
        return std::nullopt;
    }
    return *index < 0 ? *this : periods_[*index].choice();
}

MortgageMonthlyRentalShare MortgageMonthlyRentalShare::forNewStatement() const {
    QList<MortgageRentalSharePeriod> periods;
    for (const MortgageRentalSharePeriod& period : periods_) {
        periods.append(MortgageRentalSharePeriod(period.start(), period.end(),
                                                 period.choice().forNewStatement()));
    }
    return MortgageMonthlyRentalShare(method_, percentage_, std::nullopt, std::nullopt,
                                      std::move(periods));
}

base::JsonObject MortgageMonthlyRentalShare::toJson() const {
    base::JsonObject json{
        {QStringLiteral("version"), periods_.isEmpty() ? 1 : 2},
        {QStringLiteral("method"), base::enumText(method_)},
    };
    if (percentage_) {
        json.insert(QStringLiteral("percentage"), *percentage_);
    }
    if (areaNumerator_) {
        json.insert(QStringLiteral("area_numerator"), *areaNumerator_);
    }
    if (areaDenominator_) {
        json.insert(QStringLiteral("area_denominator"), *areaDenominator_);
    }
    if (!periods_.isEmpty()) {
        base::JsonArray periods;
        for (const MortgageRentalSharePeriod& period : periods_) {
            periods.append(period.toJson());
        }
        json.insert(QStringLiteral("periods"), periods);
    }
    return json;
}

Read<MortgageMonthlyRentalShare> MortgageMonthlyRentalShare::fromJson(
    const base::JsonObject& json) {
    const std::optional<std::int64_t> version = json.value(QStringLiteral("version")).toInteger();
    const base::JsonValue* periodsValue = json.find(QStringLiteral("periods"));
    const bool versionOne = version == 1 && periodsValue == nullptr;
    const bool versionTwo =
        version == 2 && periodsValue != nullptr && periodsValue->toArray() != nullptr &&
        !periodsValue->toArray()->isEmpty() && periodsValue->toArray()->size() <= maximumPeriods;
    if (!versionOne && !versionTwo) {
        return std::unexpected(formatError("Invalid rental share version"));
    }
    CORVEL_READ(method, requireEnum<MortgageRentalUseMethod>(json, QStringLiteral("method")));
    CORVEL_READ(percentage, optionalText(json, QStringLiteral("percentage")));
    CORVEL_READ(numerator, optionalText(json, QStringLiteral("area_numerator")));
    CORVEL_READ(denominator, optionalText(json, QStringLiteral("area_denominator")));
    QList<MortgageRentalSharePeriod> periods;
    if (versionTwo) {
        for (const base::JsonValue& entry : *periodsValue->toArray()) {
            if (entry.toObject() == nullptr) {
                return std::unexpected(typeError());
            }
            CORVEL_READ(period, MortgageRentalSharePeriod::fromJson(*entry.toObject()));
            periods.append(std::move(period));
        }
    }
    MortgageMonthlyRentalShare share(method, std::move(percentage), std::move(numerator),
                                     std::move(denominator), std::move(periods));
    if (!share.isValid()) {
        return std::unexpected(formatError("Invalid rental share"));
    }
    return share;
}

}  // namespace corvel::domain
