#include "corvel_domain/contracts/feedback/feedback_cancellation.h"
#include "corvel_domain/contracts/services/app_diagnostics.h"

#include "test_support/qt_test_printers.h"

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

TEST(FeedbackCancellationTest, CallsEachCallbackOnceAndLateListenersAtOnce) {
    FeedbackCancellation cancellation;
    int calls = 0;
    int removed = 0;
    const auto counted = std::make_shared<const std::function<void()>>([&] { ++calls; });
    cancellation.listen(counted);
    cancellation.listen(counted);
    auto remove =
        cancellation.listen(std::make_shared<const std::function<void()>>([&] { ++removed; }));
    remove();
    cancellation.cancel();
    cancellation.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(removed, 0);
    cancellation.listen(counted)();
    EXPECT_EQ(calls, 2);
}

TEST(AppDiagnosticsSinkTest, KeepsTheLast64Events) {
    AppDiagnosticsSink sink;
    sink.record(AppDiagnosticEvent::initializationStarted);
    for (int i = 0; i < 64; ++i) {
        sink.record(AppDiagnosticEvent::initializationReady);
    }
    ASSERT_EQ(sink.events().size(), 64);
    EXPECT_EQ(sink.events().first(), AppDiagnosticEvent::initializationReady);
    EXPECT_EQ(appDiagnosticEventWireText(AppDiagnosticEvent::initializationStarted),
              QStringLiteral("initialization_started"));
}

}  // namespace
}  // namespace corvel::domain
