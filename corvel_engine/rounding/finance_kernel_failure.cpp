#include "corvel_engine/rounding/finance_kernel_failure.h"

namespace corvel::engine {

base::JsonObject FinanceKernelFailure::toJson() const {
    return base::JsonObject{
        {QStringLiteral("code"), base::enumText(code_)},
        {QStringLiteral("operation"), operation_},
    };
}

QString FinanceKernelFailure::toString() const {
    return QStringLiteral("FinanceKernelFailure(code: ") + base::enumText(code_) +
           QStringLiteral(", operation: ") + operation_ + QLatin1Char(')');
}

}  // namespace corvel::engine
