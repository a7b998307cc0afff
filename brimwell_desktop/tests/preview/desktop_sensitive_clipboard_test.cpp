#include "brimwell_desktop/preview/desktop_sensitive_clipboard.h"
#include "brimwell_desktop/tests/sessions/manual_session_clock.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace brimwell::desktop {
namespace {

using sessions::testing::ManualSessionClock;

TEST(DesktopSensitiveClipboard, WritesPlainTextWithThePasswordManagerHint) {
    auto clock = std::make_shared<ManualSessionClock>();
    DesktopSensitiveClipboard clipboard(clock);
    ASSERT_TRUE(clipboard.writeText("BRIM2.credential"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "BRIM2.credential");
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(clock->nextDue(), 300'000);
}

TEST(DesktopSensitiveClipboard, ClearsItsCredentialLaterOnlyIfStillThere) {
    struct Case {
        const char* name;
        bool userCopiedOther;
        bool byDisposal;
        bool cleared;
    };
    const Case cases[] = {
        {"after the delay", false, false, true},
        {"at disposal", false, true, true},
        {"user's text survives the delay", true, false, false},
        {"user's text survives disposal", true, true, false},
    };
    for (const Case& c : cases) {
        QClipboard* system = QGuiApplication::clipboard();
        system->setText("before");
        auto clock = std::make_shared<ManualSessionClock>();
        auto clipboard = std::make_unique<DesktopSensitiveClipboard>(clock);
        ASSERT_TRUE(clipboard->writeText("BRIM2.secret-code")) << c.name;
        if (c.userCopiedOther) {
            system->setText("the user's own text");
        }
        if (c.byDisposal) {
            clipboard.reset();
        } else {
            clock->advance(299'999);
            EXPECT_EQ(system->text().isEmpty(), false) << c.name;
            clock->advance(1);
        }
        const QString expected = c.cleared ? QString() : QStringLiteral("the user's own text");
        EXPECT_EQ(system->text(), expected) << c.name;
        // Clearing happens once: a later disposal leaves what came afterwards alone.
        system->setText("BRIM2.secret-code");
        clipboard.reset();
        EXPECT_EQ(system->text(), "BRIM2.secret-code") << c.name;
    }
}

}  // namespace
}  // namespace brimwell::desktop
