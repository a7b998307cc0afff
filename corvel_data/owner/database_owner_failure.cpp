#include "corvel_data/owner/database_owner_failure.h"

#include <utility>

namespace corvel::data {

DatabaseOwnerFailure::DatabaseOwnerFailure(QString code)
    : code_(std::move(code)),
      text_(QStringLiteral("DatabaseOwnerFailure(%1)").arg(code_).toUtf8()) {}

QString DatabaseOwnerFailure::toString() const {
    return QString::fromUtf8(text_);
}

}  // namespace corvel::data
