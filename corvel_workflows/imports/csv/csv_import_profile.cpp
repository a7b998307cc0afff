#include "corvel_workflows/imports/csv/csv_import_profile.h"

#include <algorithm>
#include <utility>

namespace corvel::workflows {
namespace {

QStringList csvProfileSortedSet(QStringList keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

bool csvProfileSortedContains(const QStringList& sorted, QStringView key) {
    const auto it = std::lower_bound(sorted.cbegin(), sorted.cend(), key,
                                     [](const QString& a, QStringView b) { return a < b; });
    return it != sorted.cend() && *it == key;
}

}  // namespace

CsvImportProfile::CsvImportProfile(Fields fields) {
    fields.attributeHeaderKeys = csvProfileSortedSet(std::move(fields.attributeHeaderKeys));
    fields.ignoredHeaderKeys = csvProfileSortedSet(std::move(fields.ignoredHeaderKeys));
    QStringList retained{fields.rowClassHeaderKey,     fields.listingHeaderKey,
                         fields.confirmationHeaderKey, fields.startDateHeaderKey,
                         fields.endDateHeaderKey,      fields.nightCountHeaderKey};
    for (const std::optional<QString>* key :
         {&fields.transactionDateHeaderKey, &fields.currencyHeaderKey, &fields.bookingDateHeaderKey,
          &fields.payoutReferenceHeaderKey}) {
        if (key->has_value()) {
            retained.append(**key);
        }
    }
    for (const CsvComponentBinding& binding : fields.componentBindings) {
        retained.append(binding.headerKey);
    }
    retained.append(fields.attributeHeaderKeys);
    body_ = std::make_shared<const Body>(Body{std::move(fields), csvProfileSortedSet(retained)});
}

bool CsvImportProfile::retains(QStringView key) const {
    return csvProfileSortedContains(body_->retainedHeaderKeys, key);
}

bool CsvImportProfile::knowsKey(QStringView key) const {
    const ImportParserProfileDescriptor& descriptor = body_->fields.descriptor;
    return descriptor.requiredHeaderKeys().contains(key) ||
           descriptor.optionalHeaderKeys().contains(key);
}

std::optional<ImportRowClass> CsvImportProfile::rowClassOf(QAnyStringView cell) const {
    // A handful of entries: a scan compares without converting the cell.
    const auto& classes = body_->fields.rowClasses;
    for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
        if (QAnyStringView::equal(it.key(), cell)) {
            return it.value();
        }
    }
    return std::nullopt;
}

}  // namespace corvel::workflows
