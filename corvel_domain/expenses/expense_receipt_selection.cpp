#include "corvel_domain/expenses/expense_receipt_selection.h"

#include "corvel_base/text/enum_text.h"
#include "corvel_domain/expenses/record_text_rules.h"

#include <QRegularExpression>

#include "corvel_base/numbers/big_integer.h"

namespace corvel::domain {

using base::JsonArray;
using base::JsonObject;
using base::JsonValue;

namespace {

constexpr std::int64_t maximumLineAmount = 100'000'000'000;
constexpr std::int64_t maximumTax = 100'000'000'000;
constexpr std::int64_t maximumSplitTotal = 20'100'000'000'000;
constexpr std::int64_t ppmScale = 1'000'000;
constexpr qsizetype maximumLines = 200;
constexpr qsizetype maximumLabelLength = 120;

constexpr base::EnumTextEntry taxModeNames[]{
    {ReceiptTaxMode::proportional, "proportional"},
    {ReceiptTaxMode::explicitTax, "explicit"},
    {ReceiptTaxMode::rate, "rate"},
};

DomainError itemsError() {
    return DomainError::format(QStringLiteral("Check receipt items and sales tax."));
}

DomainError splitError() {
    return DomainError::format(QStringLiteral("Invalid receipt category split."));
}

DomainError splitTotalError() {
    return DomainError::format(QStringLiteral("Check the category split total."));
}

DomainError unreadable() {
    return DomainError::format(QStringLiteral("Receipt details could not be read."));
}

bool inRange(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high) {
    return value.has_value() && *value >= low && *value <= high;
}

std::int64_t toInt64(const base::BigInteger& value) {
    // Callers only convert results already bounded by an int64 operand.
    return static_cast<std::int64_t>(std::stoll(value.toStdString()));
}

JsonValue optionalNumber(const std::optional<std::int64_t>& value) {
    return value.has_value() ? JsonValue(*value) : JsonValue();
}

}  // namespace

base::EnumTextTable enumTextTable(ReceiptTaxMode) {
    return {"ReceiptTaxMode", taxModeNames};
}

std::optional<ReceiptTaxMode> receiptTaxModeFromName(QStringView name) {
    return base::parseEnumText<ReceiptTaxMode>(name);
}

ExpenseReceiptLine::ExpenseReceiptLine(QString label, std::int64_t amount, std::int64_t discount,
                                       bool selected, bool taxable)
    : label_(std::move(label)),
      amount_(amount),
      discount_(discount),
      selected_(selected),
      taxable_(taxable) {}

std::expected<ExpenseReceiptLine, DomainError> ExpenseReceiptLine::create(
    QString label, std::int64_t amount, std::int64_t discount, bool selected, bool taxable) {
    if (label.trimmed().isEmpty() || label.size() > maximumLabelLength || amount < 1 ||
        amount > maximumLineAmount || discount < 0 || discount > amount) {
        return std::unexpected(itemsError());
    }
    return ExpenseReceiptLine(std::move(label), amount, discount, selected, taxable);
}

JsonObject ExpenseReceiptLine::toJson() const {
    return JsonObject{{QStringLiteral("label"), label_},
                      {QStringLiteral("amount"), amount_},
                      {QStringLiteral("discount"), discount_},
                      {QStringLiteral("selected"), selected_},
                      {QStringLiteral("taxable"), taxable_}};
}

ExpenseReceiptSplitLink::ExpenseReceiptSplitLink(DomainId groupId, std::int64_t memberIndex,
                                                 std::int64_t memberCount, std::int64_t totalMinor,
                                                 QString planFingerprint,
                                                 ReceiptTaxMode originalTaxMode,
                                                 std::optional<std::int64_t> originalReceiptTax,
                                                 std::optional<std::int64_t> originalTaxRatePpm,
                                                 std::int64_t originalSelectedTax)
    : groupId_(std::move(groupId)),
      memberIndex_(memberIndex),
      memberCount_(memberCount),
      totalMinor_(totalMinor),
      planFingerprint_(std::move(planFingerprint)),
      originalTaxMode_(originalTaxMode),
      originalReceiptTax_(originalReceiptTax),
      originalTaxRatePpm_(originalTaxRatePpm),
      originalSelectedTax_(originalSelectedTax) {}

std::expected<ExpenseReceiptSplitLink, DomainError> ExpenseReceiptSplitLink::create(
    DomainId groupId, std::int64_t memberIndex, std::int64_t memberCount, std::int64_t totalMinor,
    QString planFingerprint, ReceiptTaxMode originalTaxMode,
    std::optional<std::int64_t> originalReceiptTax, std::optional<std::int64_t> originalTaxRatePpm,
    std::int64_t originalSelectedTax) {
    const bool proportional = originalTaxMode == ReceiptTaxMode::proportional;
    const bool rate = originalTaxMode == ReceiptTaxMode::rate;
    const bool valid =
        memberCount >= 2 && memberCount <= 20 && memberIndex >= 0 && memberIndex < memberCount &&
        totalMinor >= 1 && totalMinor <= maximumSplitTotal && isLowerHex64(planFingerprint) &&
        originalSelectedTax >= 0 && originalSelectedTax <= maximumTax &&
        originalReceiptTax.has_value() == proportional &&
        (!proportional || inRange(originalReceiptTax, originalSelectedTax, maximumTax)) &&
        originalTaxRatePpm.has_value() == rate &&
        (!rate || inRange(originalTaxRatePpm, 0, ppmScale));
    if (!valid) {
        return std::unexpected(splitError());
    }
    return ExpenseReceiptSplitLink(std::move(groupId), memberIndex, memberCount, totalMinor,
                                   std::move(planFingerprint), originalTaxMode, originalReceiptTax,
                                   originalTaxRatePpm, originalSelectedTax);
}

std::expected<ExpenseReceiptSplitLink, DomainError> ExpenseReceiptSplitLink::fromJson(
    const JsonObject& object) {
    auto groupText = jsonText(object, QStringLiteral("groupId"));
    auto memberIndex = jsonInteger(object, QStringLiteral("memberIndex"));
    auto memberCount = jsonInteger(object, QStringLiteral("memberCount"));
    auto totalMinor = jsonInteger(object, QStringLiteral("totalMinor"));
    auto fingerprint = jsonText(object, QStringLiteral("planFingerprint"));
    auto modeText = jsonText(object, QStringLiteral("originalTaxMode"));
    auto receiptTax = jsonOptionalInteger(object, QStringLiteral("originalReceiptTax"));
    auto selectedTax = jsonInteger(object, QStringLiteral("originalSelectedTax"));
    auto ratePpm = jsonOptionalInteger(object, QStringLiteral("originalTaxRatePpm"));
    if (!groupText || !memberIndex || !memberCount || !totalMinor || !fingerprint || !modeText ||
        !receiptTax || !selectedTax || !ratePpm) {
        return std::unexpected(splitError());
    }
    auto groupId = DomainId::parse(*groupText);
    if (!groupId) {
        return std::unexpected(groupId.error());
    }
    const auto mode = receiptTaxModeFromName(*modeText);
    if (!mode) {
        return std::unexpected(splitError());
    }
    return create(*groupId, *memberIndex, *memberCount, *totalMinor, *fingerprint, *mode,
                  *receiptTax, *ratePpm, *selectedTax);
}

JsonObject ExpenseReceiptSplitLink::toJson() const {
    JsonObject object{{QStringLiteral("groupId"), groupId_.text()},
                      {QStringLiteral("memberIndex"), memberIndex_},
                      {QStringLiteral("memberCount"), memberCount_},
                      {QStringLiteral("totalMinor"), totalMinor_},
                      {QStringLiteral("planFingerprint"), planFingerprint_},
                      {QStringLiteral("originalTaxMode"), base::enumText(originalTaxMode_)},
                      {QStringLiteral("originalReceiptTax"), optionalNumber(originalReceiptTax_)},
                      {QStringLiteral("originalSelectedTax"), originalSelectedTax_}};
    if (originalTaxRatePpm_.has_value()) {
        object.insert(QStringLiteral("originalTaxRatePpm"), *originalTaxRatePpm_);
    }
    return object;
}

ExpenseReceiptSelection::ExpenseReceiptSelection(QList<ExpenseReceiptLine> lines,
                                                 ReceiptTaxMode taxMode,
                                                 std::optional<std::int64_t> receiptTax,
                                                 std::optional<std::int64_t> selectedTax,
                                                 std::optional<std::int64_t> taxRatePpm,
                                                 std::optional<ExpenseReceiptSplitLink> split)
    : lines_(std::move(lines)),
      taxMode_(taxMode),
      receiptTax_(receiptTax),
      selectedTax_(selectedTax),
      taxRatePpm_(taxRatePpm),
      split_(std::move(split)) {}

std::expected<ExpenseReceiptSelection, DomainError> ExpenseReceiptSelection::create(
    QList<ExpenseReceiptLine> lines, ReceiptTaxMode taxMode, std::optional<std::int64_t> receiptTax,
    std::optional<std::int64_t> selectedTax, std::optional<std::int64_t> taxRatePpm,
    std::optional<ExpenseReceiptSplitLink> split) {
    if (lines.isEmpty() || lines.size() > maximumLines ||
        std::none_of(lines.cbegin(), lines.cend(),
                     [](const ExpenseReceiptLine& line) { return line.selected(); })) {
        return std::unexpected(itemsError());
    }
    // A detached copy: the caller's list can never reach into the value.
    lines.detach();
    ExpenseReceiptSelection selection(std::move(lines), taxMode, receiptTax, selectedTax,
                                      taxRatePpm, std::move(split));
    switch (taxMode) {
        case ReceiptTaxMode::proportional:
            if (!inRange(receiptTax, 0, maximumTax) ||
                (selection.taxableSubtotalMinor() == 0 && *receiptTax != 0)) {
                return std::unexpected(itemsError());
            }
            break;
        case ReceiptTaxMode::rate:
            if (!inRange(taxRatePpm, 0, ppmScale) || receiptTax.has_value() ||
                selectedTax.has_value() || selection.selectedTaxMinor() > maximumTax) {
                return std::unexpected(itemsError());
            }
            break;
        case ReceiptTaxMode::explicitTax:
            if (!inRange(selectedTax, 0, maximumTax)) {
                return std::unexpected(itemsError());
            }
            break;
    }
    if (taxMode != ReceiptTaxMode::rate && taxRatePpm.has_value()) {
        return std::unexpected(itemsError());
    }
    if (selection.split_.has_value()) {
        const std::int64_t amount =
            selection.selectedSubtotalMinor() + selection.selectedTaxMinor();
        if (taxMode != ReceiptTaxMode::explicitTax || amount <= 0 ||
            amount > selection.split_->totalMinor()) {
            return std::unexpected(splitTotalError());
        }
    }
    return selection;
}

std::int64_t ExpenseReceiptSelection::selectedSubtotalMinor() const {
    std::int64_t sum = 0;
    for (const ExpenseReceiptLine& line : lines_) {
        if (line.selected()) {
            sum += line.netMinor();
        }
    }
    return sum;
}

std::int64_t ExpenseReceiptSelection::taxableSubtotalMinor() const {
    std::int64_t sum = 0;
    for (const ExpenseReceiptLine& line : lines_) {
        if (line.taxable()) {
            sum += line.netMinor();
        }
    }
    return sum;
}

std::int64_t ExpenseReceiptSelection::selectedTaxMinor() const {
    if (taxMode_ == ReceiptTaxMode::explicitTax) {
        return selectedTax_.value_or(0);
    }
    const std::int64_t taxable = taxableSubtotalMinor();
    if (taxable == 0) {
        return 0;
    }
    std::int64_t selectedTaxable = 0;
    for (const ExpenseReceiptLine& line : lines_) {
        if (line.selected() && line.taxable()) {
            selectedTaxable += line.netMinor();
        }
    }
    if (taxMode_ == ReceiptTaxMode::rate) {
        return receiptTaxAtRate(selectedTaxable, taxRatePpm_.value_or(0)).value_or(0);
    }
    const base::BigInteger tax(std::to_string(receiptTax_.value_or(0)));
    const base::BigInteger total(std::to_string(taxable));
    const base::BigInteger numerator =
        tax * base::BigInteger(std::to_string(selectedTaxable)) * 2 + total;
    const base::BigInteger quotient = numerator / (total * 2);
    return toInt64(quotient);
}

int ExpenseReceiptSelection::storedVersion() const {
    if (taxRatePpm_.has_value() || (split_.has_value() && split_->originalTaxRatePpm())) {
        return 4;
    }
    return split_.has_value() ? 3 : 2;
}

JsonObject ExpenseReceiptSelection::toJson() const {
    const int version = storedVersion();
    JsonArray lines;
    for (const ExpenseReceiptLine& line : lines_) {
        lines.append(line.toJson());
    }
    JsonObject object{{QStringLiteral("version"), version},
                      {QStringLiteral("lines"), lines},
                      {QStringLiteral("taxMode"), base::enumText(taxMode_)},
                      {QStringLiteral("receiptTax"), optionalNumber(receiptTax_)},
                      {QStringLiteral("selectedTax"), optionalNumber(selectedTax_)}};
    if (version >= 3) {
        object.insert(QStringLiteral("split"),
                      split_.has_value() ? JsonValue(split_->toJson()) : JsonValue());
    }
    if (version == 4) {
        object.insert(QStringLiteral("taxRatePpm"), optionalNumber(taxRatePpm_));
    }
    return object;
}

QString ExpenseReceiptSelection::encode() const {
    return QString::fromUtf8(base::writeCompactJson(toJson()));
}

std::expected<ExpenseReceiptSelection, DomainError> ExpenseReceiptSelection::decode(
    QStringView text) {
    const auto parsed = base::readJson(text.toUtf8());
    if (!parsed || !parsed->isObject()) {
        return std::unexpected(unreadable());
    }
    const JsonObject& object = *parsed->toObject();
    const auto version = jsonInteger(object, QStringLiteral("version"));
    if (!version || *version < 1 || *version > 4) {
        return std::unexpected(unreadable());
    }
    const JsonValue* linesValue = object.find(QStringLiteral("lines"));
    if (linesValue == nullptr || !linesValue->isArray()) {
        return std::unexpected(unreadable());
    }
    QList<ExpenseReceiptLine> lines;
    for (const JsonValue& lineValue : *linesValue->toArray()) {
        if (!lineValue.isObject()) {
            return std::unexpected(unreadable());
        }
        const JsonObject& lineObject = *lineValue.toObject();
        const auto label = jsonText(lineObject, QStringLiteral("label"));
        const auto amount = jsonInteger(lineObject, QStringLiteral("amount"));
        const auto discount = *version == 1 ? std::expected<std::int64_t, DomainError>(0)
                                            : jsonInteger(lineObject, QStringLiteral("discount"));
        const auto selected = jsonBool(lineObject, QStringLiteral("selected"));
        const auto taxable = jsonBool(lineObject, QStringLiteral("taxable"));
        if (!label || !amount || !discount || !selected || !taxable) {
            return std::unexpected(unreadable());
        }
        auto line = ExpenseReceiptLine::create(*label, *amount, *discount, *selected, *taxable);
        if (!line) {
            return std::unexpected(unreadable());
        }
        lines.append(*line);
    }
    const auto modeText = jsonText(object, QStringLiteral("taxMode"));
    const auto receiptTax = jsonOptionalInteger(object, QStringLiteral("receiptTax"));
    const auto selectedTax = jsonOptionalInteger(object, QStringLiteral("selectedTax"));
    const auto taxRatePpm = jsonOptionalInteger(object, QStringLiteral("taxRatePpm"));
    if (!modeText || !receiptTax || !selectedTax || !taxRatePpm) {
        return std::unexpected(unreadable());
    }
    const auto mode = receiptTaxModeFromName(*modeText);
    if (!mode) {
        return std::unexpected(unreadable());
    }
    std::optional<ExpenseReceiptSplitLink> split;
    const JsonValue* splitValue = object.find(QStringLiteral("split"));
    const bool readSplit =
        *version == 3 || (*version == 4 && splitValue != nullptr && !splitValue->isNull());
    if (readSplit) {
        if (splitValue == nullptr || !splitValue->isObject()) {
            return std::unexpected(unreadable());
        }
        auto link = ExpenseReceiptSplitLink::fromJson(*splitValue->toObject());
        if (!link) {
            return std::unexpected(unreadable());
        }
        split = *link;
    }
    auto selection =
        create(std::move(lines), *mode, *receiptTax, *selectedTax, *taxRatePpm, std::move(split));
    if (!selection) {
        return std::unexpected(unreadable());
    }
    return selection;
}

std::expected<std::int64_t, DomainError> receiptTaxAtRate(std::int64_t amount,
                                                          std::int64_t ratePpm) {
    if (amount < 0 || ratePpm < 0 || ratePpm > ppmScale) {
        return std::unexpected(
            DomainError::format(QStringLiteral("Check the selected items and tax rate.")));
    }
    const base::BigInteger product =
        base::BigInteger(std::to_string(amount)) * base::BigInteger(std::to_string(ratePpm));
    return toInt64((product + ppmScale / 2) / ppmScale);
}

std::optional<std::int64_t> parseReceiptTaxRate(QStringView text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,3})(?:\\.([0-9]{1,4}))?")));
    const auto match = pattern.match(text.trimmed().toString());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::int64_t whole = match.capturedView(1).toLongLong();
    QString fraction = match.captured(2);
    while (fraction.size() < 4) {
        fraction.append(u'0');
    }
    const std::int64_t rate = whole * 10000 + fraction.toLongLong();
    if (rate > ppmScale) {
        return std::nullopt;
    }
    return rate;
}

QString formatReceiptTaxRate(std::int64_t ratePpm) {
    QString text = QString::number(static_cast<qlonglong>(ratePpm / 10000));
    QString fraction =
        QStringLiteral("%1").arg(static_cast<qlonglong>(ratePpm % 10000), 4, 10, QChar(u'0'));
    while (!fraction.isEmpty() && fraction.back() == u'0') {
        fraction.chop(1);
    }
    if (!fraction.isEmpty()) {
        text += u'.' + fraction;
    }
    return text;
}

}  // namespace corvel::domain
