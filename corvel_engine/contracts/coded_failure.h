#pragma once

#include "corvel_base/json/json.h"
#include "corvel_base/text/enum_text.h"
#include "corvel_engine/contracts/json_text_list.h"

#include <QList>
#include <QString>

#include <utility>

namespace corvel::engine {

// What the engine's refusals carry: a code of the family's own vocabulary, the operation that
// refused and the ids that are safe to show (records, never amounts). Each family names its own
// failure type after this, so that the results of two families cannot be mixed up.
template <class Code>
class CodedFailure {
public:
    CodedFailure(Code code, QString operation, QList<QString> safeIds = {})
        : code_(code), operation_(std::move(operation)), safeIds_(std::move(safeIds)) {}

    Code code() const { return code_; }
    const QString& operation() const { return operation_; }
    const QList<QString>& safeIds() const { return safeIds_; }

    // {"code", "operation", "safe_ids"}
    base::JsonObject toJson() const {
        return base::JsonObject{
            {QStringLiteral("code"), base::enumText(code_)},
            {QStringLiteral("operation"), operation_},
            {QStringLiteral("safe_ids"), jsonTextList(safeIds_)},
        };
    }

    friend bool operator==(const CodedFailure&, const CodedFailure&) = default;

protected:
    // "<typeName>(code: <wire text>, operation: <operation>)"
    QString describe(const char* typeName) const {
        return QStringLiteral("%1(code: %2, operation: %3)")
            .arg(QLatin1String(typeName), base::enumText(code_), operation_);
    }

private:
    Code code_;
    QString operation_;
    QList<QString> safeIds_;
};

}  // namespace corvel::engine
