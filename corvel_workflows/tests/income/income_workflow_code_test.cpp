#include "corvel_workflows/income/income_workflow_code.h"

#include <QSet>

#include <gtest/gtest.h>

namespace corvel::workflows {
namespace {

QString snakeCaseOf(const QString& name) {
    QString snake;
    for (QChar character : name) {
        if (character.isUpper()) {
            snake += u'_';
            snake += character.toLower();
        } else {
            snake += character;
        }
    }
    return snake;
}

TEST(IncomeWorkflowCode, EveryCodeIsListedOnceWithItsNameInSnakeCase) {
    const base::EnumTextTable table = enumTextTable(IncomeWorkflowCode{});
    ASSERT_EQ(static_cast<int>(table.entries.size()),
              static_cast<int>(IncomeWorkflowCode::unexpectedLocalFailure) + 1);
    QSet<QString> texts;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const auto code = static_cast<IncomeWorkflowCode>(i);
        const QString name = base::enumValueName(code);
        EXPECT_EQ(base::enumText(code), snakeCaseOf(name)) << name.toStdString();
        texts.insert(base::enumText(code));
    }
    EXPECT_EQ(texts.size(), static_cast<qsizetype>(table.entries.size()));
    EXPECT_EQ(base::enumText(IncomeWorkflowCode::repositoryBusy),
              QStringLiteral("repository_busy"));
    EXPECT_EQ(base::enumText(IncomeWorkflowCode::nightlyValuesDoNotReconcile),
              QStringLiteral("nightly_values_do_not_reconcile"));
    EXPECT_EQ(base::enumText(IncomeWorkflowCode::invalidCheckinCheckout),
              QStringLiteral("invalid_checkin_checkout"));
}

}  // namespace
}  // namespace corvel::workflows
