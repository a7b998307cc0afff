#pragma once

#include "corvel_base/text/enum_text.h"

#include "corvel_domain/core/domain_error.h"
#include "corvel_domain/core/domain_id.h"

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <expected>
#include <optional>

namespace corvel::domain {

// How a receipt's sales tax reaches the selected lines. "explicit" is a C++ keyword, so that
// value is spelled explicitTax here; its wire name stays "explicit".
enum class ReceiptTaxMode { proportional, explicitTax, rate };

std::optional<ReceiptTaxMode> receiptTaxModeFromName(QStringView name);

// One line of an itemised receipt. Any broken rule: "Check receipt items and sales tax.".
class ExpenseReceiptLine {
public:
    static std::expected<ExpenseReceiptLine, DomainError> create(QString label, std::int64_t amount,
                                                                 std::int64_t discount,
                                                                 bool selected, bool taxable);

    const QString& label() const { return label_; }
    std::int64_t amount() const { return amount_; }
    std::int64_t discount() const { return discount_; }
    bool selected() const { return selected_; }
    bool taxable() const { return taxable_; }
    std::int64_t netMinor() const { return amount_ - discount_; }

    base::JsonObject toJson() const;

    friend bool operator==(const ExpenseReceiptLine&, const ExpenseReceiptLine&) = default;

private:
    ExpenseReceiptLine(QString label, std::int64_t amount, std::int64_t discount, bool selected,
                       bool taxable);

    QString label_;
    std::int64_t amount_;
    std::int64_t discount_;
    bool selected_;
    bool taxable_;
};

// Ties one member expense to the group a split receipt was saved as. Any broken rule:
// "Invalid receipt category split.".
class ExpenseReceiptSplitLink {
public:
    static std::expected<ExpenseReceiptSplitLink, DomainError> create(
        DomainId groupId, std::int64_t memberIndex, std::int64_t memberCount,
        std::int64_t totalMinor, QString planFingerprint, ReceiptTaxMode originalTaxMode,
        std::optional<std::int64_t> originalReceiptTax,
        std::optional<std::int64_t> originalTaxRatePpm, std::int64_t originalSelectedTax);

    // Every key with its JSON type; "originalReceiptTax" and "originalTaxRatePpm" may be absent
    // or null. Builds through create.
    static std::expected<ExpenseReceiptSplitLink, DomainError> fromJson(
        const base::JsonObject& object);

    const DomainId& groupId() const { return groupId_; }
    std::int64_t memberIndex() const { return memberIndex_; }
    std::int64_t memberCount() const { return memberCount_; }
    std::int64_t totalMinor() const { return totalMinor_; }
    const QString& planFingerprint() const { return planFingerprint_; }
    ReceiptTaxMode originalTaxMode() const { return originalTaxMode_; }
    const std::optional<std::int64_t>& originalReceiptTax() const { return originalReceiptTax_; }
    const std::optional<std::int64_t>& originalTaxRatePpm() const { return originalTaxRatePpm_; }
    std::int64_t originalSelectedTax() const { return originalSelectedTax_; }

    base::JsonObject toJson() const;

    friend bool operator==(const ExpenseReceiptSplitLink&,
                           const ExpenseReceiptSplitLink&) = default;

private:
    ExpenseReceiptSplitLink(DomainId groupId, std::int64_t memberIndex, std::int64_t memberCount,
                            std::int64_t totalMinor, QString planFingerprint,
                            ReceiptTaxMode originalTaxMode,
                            std::optional<std::int64_t> originalReceiptTax,
                            std::optional<std::int64_t> originalTaxRatePpm,
                            std::int64_t originalSelectedTax);

    DomainId groupId_;
    std::int64_t memberIndex_;
    std::int64_t memberCount_;
    std::int64_t totalMinor_;
    QString planFingerprint_;
    ReceiptTaxMode originalTaxMode_;
    std::optional<std::int64_t> originalReceiptTax_;
    std::optional<std::int64_t> originalTaxRatePpm_;
    std::int64_t originalSelectedTax_;
};

// The receipt lines ticked for one expense and how the receipt's tax applies to them; stored
// as JSON text in the expense's receiptSelectionJson.
class ExpenseReceiptSelection {
public:
    static std::expected<ExpenseReceiptSelection, DomainError> create(
        QList<ExpenseReceiptLine> lines, ReceiptTaxMode taxMode,
        std::optional<std::int64_t> receiptTax, std::optional<std::int64_t> selectedTax,
        std::optional<std::int64_t> taxRatePpm,
        std::optional<ExpenseReceiptSplitLink> split = std::nullopt);

    // Reads stored text of versions 1 to 4; any failure is the format error
    // "Receipt details could not be read.".
    static std::expected<ExpenseReceiptSelection, DomainError> decode(QStringView text);

    const QList<ExpenseReceiptLine>& lines() const { return lines_; }
    ReceiptTaxMode taxMode() const { return taxMode_; }
    const std::optional<std::int64_t>& receiptTax() const { return receiptTax_; }
    const std::optional<std::int64_t>& selectedTax() const { return selectedTax_; }
    const std::optional<std::int64_t>& taxRatePpm() const { return taxRatePpm_; }
    const std::optional<ExpenseReceiptSplitLink>& split() const { return split_; }

    std::int64_t selectedSubtotalMinor() const;
    std::int64_t taxableSubtotalMinor() const;
    std::int64_t selectedTaxMinor() const;

    // The stored form of the lowest version that holds the content: 2, 3 with a split, 4 when
    // a tax rate is carried.
    int storedVersion() const;
    base::JsonObject toJson() const;
    // Compact JSON text of toJson.
    QString encode() const;

    friend bool operator==(const ExpenseReceiptSelection&,
                           const ExpenseReceiptSelection&) = default;

private:
    ExpenseReceiptSelection(QList<ExpenseReceiptLine> lines, ReceiptTaxMode taxMode,
                            std::optional<std::int64_t> receiptTax,
                            std::optional<std::int64_t> selectedTax,
                            std::optional<std::int64_t> taxRatePpm,
                            std::optional<ExpenseReceiptSplitLink> split);

    QList<ExpenseReceiptLine> lines_;
    ReceiptTaxMode taxMode_;
    std::optional<std::int64_t> receiptTax_;
    std::optional<std::int64_t> selectedTax_;
    std::optional<std::int64_t> taxRatePpm_;
    std::optional<ExpenseReceiptSplitLink> split_;
};

// Tax on an amount at a rate in parts per million, rounded half up; the format error
// "Check the selected items and tax rate." for a negative amount or a rate outside 0..1000000.
std::expected<std::int64_t, DomainError> receiptTaxAtRate(std::int64_t amount,
                                                          std::int64_t ratePpm);
// "7.25" gives 72500; nullopt for text that is not 1-3 digits with up to 4 decimals, or above
// 100 %. Surrounding blanks are ignored.
std::optional<std::int64_t> parseReceiptTaxRate(QStringView text);
// 72500 gives "7.25", 1000000 gives "100".
QString formatReceiptTaxRate(std::int64_t ratePpm);

base::EnumTextTable enumTextTable(ReceiptTaxMode);

}  // namespace corvel::domain
