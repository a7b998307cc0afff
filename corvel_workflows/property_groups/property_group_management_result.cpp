#include "corvel_workflows/property_groups/property_group_management_result.h"

namespace corvel::workflows {

namespace {

bool groupResultLowerOrDigit(QChar c, bool allowDigitAndUnderscore) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') {
        return true;
    }
    return allowDigitAndUnderscore && ((u >= u'0' && u <= u'9') || u == u'_');
}

}  // namespace

QString propertyGroupStableCode(const QString& code) {
    bool stable = !code.isEmpty() && code.size() <= 80;
    for (qsizetype i = 0; stable && i < code.size(); ++i) {
        stable = groupResultLowerOrDigit(code[i], i > 0);
    }
    return stable ? code : QStringLiteral("property_group_operation_failed");
}

}  // namespace corvel::workflows
