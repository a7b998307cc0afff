#include "corvel_workflows/imports/csv/import_parser_profile_descriptor.h"

#include <utility>

namespace corvel::workflows {

ImportParserProfileDescriptor::ImportParserProfileDescriptor(
    QString id, QString version, domain::ImportProfileSupportState supportState,
    QString reportFamily, QStringList currencies, QStringList requiredHeaderKeys,
    QStringList optionalHeaderKeys)
    : id_(std::move(id)),
      version_(std::move(version)),
      supportState_(supportState),
      reportFamily_(std::move(reportFamily)),
      currencies_(std::move(currencies)),
      requiredHeaderKeys_(std::move(requiredHeaderKeys)),
      optionalHeaderKeys_(std::move(optionalHeaderKeys)) {}

}  // namespace corvel::workflows
