#pragma once

#include "corvel_domain/imports/import_enums.h"
#include "corvel_workflows/imports/csv/csv_profile_vocabulary.h"
#include "corvel_workflows/imports/csv/import_parser_profile_descriptor.h"

#include <QAnyStringView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace corvel::workflows {

// A money column that becomes a component of the row.
struct CsvComponentBinding {
    QString headerKey;
    domain::ImportFinancialComponent component;
    CsvSourceSignRule signRule;
    CsvSourceMoneyRule moneyRule;

    friend bool operator==(const CsvComponentBinding&, const CsvComponentBinding&) = default;
};

// One version of a CSV export layout: its header contract, which columns mean what, and which
// columns the parser keeps. Immutable; copies share one body.
class CsvImportProfile {
public:
    struct Fields {
        ImportParserProfileDescriptor descriptor;
        QStringList delimiters{};
        CsvHeaderNormalizationRule headerNormalizationRule =
            CsvHeaderNormalizationRule::asciiTrimLowerV1;
        CsvSourceDateRule dateRule = CsvSourceDateRule::usSlashMonthDayYear;
        // Normalised export header text -> semantic key.
        QMap<QString, QString> headerAliases{};
        QString rowClassHeaderKey{};
        // Exact cell value of the row-class column -> row class.
        QMap<QString, ImportRowClass> rowClasses{};
        QString listingHeaderKey = QStringLiteral("listing");
        QString confirmationHeaderKey = QStringLiteral("confirmation_code");
        std::optional<QString> transactionDateHeaderKey{};
        QString startDateHeaderKey = QStringLiteral("start_date");
        QString endDateHeaderKey = QStringLiteral("end_date");
        // None: the descriptor's single currency.
        std::optional<QString> currencyHeaderKey{};
        QString nightCountHeaderKey{};
        std::optional<QString> bookingDateHeaderKey{};
        std::optional<QString> payoutReferenceHeaderKey{};
        // None: `usSlashMonthDayYear`.
        std::optional<CsvSourceDateRule> bookingDateRule{};
        QList<CsvComponentBinding> componentBindings{};
        // Sets: kept sorted and without repeats.
        QStringList attributeHeaderKeys{};
        QStringList ignoredHeaderKeys{};
    };

    explicit CsvImportProfile(Fields fields);

    const ImportParserProfileDescriptor& descriptor() const { return body_->fields.descriptor; }
    const QStringList& delimiters() const { return body_->fields.delimiters; }
    CsvHeaderNormalizationRule headerNormalizationRule() const {
        return body_->fields.headerNormalizationRule;
    }
    CsvSourceDateRule dateRule() const { return body_->fields.dateRule; }
    const QMap<QString, QString>& headerAliases() const { return body_->fields.headerAliases; }
    const QString& rowClassHeaderKey() const { return body_->fields.rowClassHeaderKey; }
    const QMap<QString, ImportRowClass>& rowClasses() const { return body_->fields.rowClasses; }
    const QString& listingHeaderKey() const { return body_->fields.listingHeaderKey; }
    const QString& confirmationHeaderKey() const { return body_->fields.confirmationHeaderKey; }
    const std::optional<QString>& transactionDateHeaderKey() const {
        return body_->fields.transactionDateHeaderKey;
    }
    const QString& startDateHeaderKey() const { return body_->fields.startDateHeaderKey; }
    const QString& endDateHeaderKey() const { return body_->fields.endDateHeaderKey; }
    const std::optional<QString>& currencyHeaderKey() const {
        return body_->fields.currencyHeaderKey;
    }
    const QString& nightCountHeaderKey() const { return body_->fields.nightCountHeaderKey; }
    const std::optional<QString>& bookingDateHeaderKey() const {
        return body_->fields.bookingDateHeaderKey;
    }
    const std::optional<QString>& payoutReferenceHeaderKey() const {
        return body_->fields.payoutReferenceHeaderKey;
    }
    const std::optional<CsvSourceDateRule>& bookingDateRule() const {
        return body_->fields.bookingDateRule;
    }
    const QList<CsvComponentBinding>& componentBindings() const {
        return body_->fields.componentBindings;
    }
    // Sorted, without repeats.
    const QStringList& attributeHeaderKeys() const { return body_->fields.attributeHeaderKeys; }
    const QStringList& ignoredHeaderKeys() const { return body_->fields.ignoredHeaderKeys; }

    // The keys whose cells the parser keeps in each row: the row-class, listing, confirmation,
    // date, currency, night-count, booking-date and payout-reference columns that are set, every
    // binding's column and every attribute column. Sorted, without repeats; every other column
    // (the ignored ones included) is dropped while the file is read.
    const QStringList& retainedHeaderKeys() const { return body_->retainedHeaderKeys; }
    bool retains(QStringView key) const;

    // Required keys followed by optional keys.
    bool knowsKey(QStringView key) const;

    // The row class of an exact cell value of the row-class column, or none.
    std::optional<ImportRowClass> rowClassOf(QAnyStringView cell) const;

private:
    struct Body {
        Fields fields;
        QStringList retainedHeaderKeys;
    };
    std::shared_ptr<const Body> body_;
};

}  // namespace corvel::workflows
