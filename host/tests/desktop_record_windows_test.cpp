#include "host/desktop_record_windows.h"
#include "host/screen_frames.h"
#include "host/tests/host_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWindow>

#include <limits>

namespace brimwell::host {

void PrintTo(const FrameRect& r, std::ostream* out);

namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodCall;
using desktop::platform::MethodChannel;
using desktop::platform::MethodReply;
using desktop::platform::MethodResult;
using desktop::platform::StandardList;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

MethodReply windowError(const char* code) {
    return testing::errorReply(code, "This window action is unavailable.");
}
MethodReply windowOk(const StandardValue& value = {}) {
    return MethodReply::success(value);
}

StandardMap commandArgs(qint64 id, const char* action, const StandardMap& more = {}) {
    StandardMap map{{"id", id}, {"action", action}};
    for (const auto& [key, value] : more.entries()) {
        map.insert(key, value);
    }
    return map;
}

// One record window engine run by the test's own entry: it answers the
// host's questions and events on its child channel, and calls the host.
struct TestRecordEngine {
    desktop::platform::MessengerEndpoint messenger;
    QList<MethodCall> received;
    StandardValue confirmAnswer = true;
};

class RecordWindows : public ::testing::Test {
protected:
    void SetUp() override {
        parent.setWindowTitle("Brimwell");
        parent.show();
        screen_frames::setWindowFrame(&parent, {100, 100, 1000, 700});
        MethodChannel(mainMessenger.appSide(), DesktopRecordWindows::channelName)
            .setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
                ownerCalls.append(call);
                if (ownerAnswers) {
                    ownerAnswers(call, result);
                } else {
                    result(windowOk());
                }
            });
        DesktopRecordWindows::Hooks hooks;
        hooks.makeContent = [this] {
            return std::make_unique<RecordWindowContent>(
                [this](const desktop::platform::MessengerEndpoint& messenger)
                    -> std::unique_ptr<QWidget> {
                    if (failNextEngine) {
                        failNextEngine = false;
                        return nullptr;
                    }
                    auto engine = std::make_shared<TestRecordEngine>();
                    engine->messenger = messenger;
                    engines.append(engine);
                    MethodChannel(messenger, RecordWindowContent::childChannelName)
                        .setMethodCallHandler(
                            [engine](const MethodCall& call, const MethodResult& result) {
                                engine->received.append(call);
                                result(call.method == u"confirmEditorClose"
                                           ? MethodReply::success(engine->confirmAnswer)
                                           : MethodReply::success());
                            });
                    return std::make_unique<QWidget>();
                });
        };
        hooks.screenAreas = [this] { return areas; };
        hooks.terminate = [this] { ++terminated; };
        hooks.placementRefused = [this] { return placementRefused; };
        hooks.parentCloseTimeoutMs = 300;
        hooks.windowMenu = &windowMenu;
        windows = std::make_unique<DesktopRecordWindows>(mainMessenger.hostSide(), &parent, hooks);
    }

    std::optional<MethodReply> host(const QString& method, const StandardValue& arguments = {}) {
        return testing::invokeAndWait(mainMessenger.appSide(), DesktopRecordWindows::channelName,
                                      method, arguments);
    }
    std::optional<MethodReply> fromWindow(int engine, const QString& method,
                                          const StandardValue& arguments = {}) {
        return testing::invokeAndWait(engines[engine]->messenger,
                                      RecordWindowContent::childChannelName, method, arguments);
    }
    std::optional<MethodReply> create(qint64 id, const StandardValue& title = "Expense") {
        return host("create", StandardMap{{"id", id}, {"title", title}});
    }
    void initializeAndCreate(std::initializer_list<qint64> ids) {
        ASSERT_EQ(host("initialize"), windowOk(true));
        for (const qint64 id : ids) {
            ASSERT_EQ(create(id, QStringLiteral("Record %1").arg(id)), windowOk()) << id;
        }
    }
    QStringList ownerMethods() const {
        QStringList methods;
        for (const MethodCall& call : ownerCalls) {
            methods.append(call.method);
        }
        return methods;
    }
    FrameRect geometryOf(qint64 id) {
        const auto reply = host("command", commandArgs(id, "geometry"));
        const StandardMap* map = reply ? reply->value().toMap() : nullptr;
        if (map == nullptr) {
            return {};
        }
        return {static_cast<double>(*map->find(u"x")->toInteger()),
                static_cast<double>(*map->find(u"y")->toInteger()),
                static_cast<double>(*map->find(u"width")->toInteger()),
                static_cast<double>(*map->find(u"height")->toInteger())};
    }
    QStringList menuTitles() const {
        QStringList titles;
        for (const QAction* action : windowMenu.actions()) {
            titles.append(action->text());
        }
        return titles;
    }

    EngineMessenger mainMessenger;
    QWidget parent;
    QMenu windowMenu;
    QList<FrameRect> areas{{0, 0, 2560, 1415}};
    QList<std::shared_ptr<TestRecordEngine>> engines;
    QList<MethodCall> ownerCalls;
    std::function<void(const MethodCall&, const MethodResult&)> ownerAnswers;
    bool failNextEngine = false;
    bool placementRefused = false;
    int terminated = 0;
    std::unique_ptr<DesktopRecordWindows> windows;
};

TEST_F(RecordWindows, NothingButInitializeBeforeInitializeAndIdsAreWireIntegers) {
    EXPECT_EQ(create(1), windowError("argument"));
    EXPECT_EQ(host("initialize", "anything"), windowOk(true));
    EXPECT_EQ(host("initialize"), windowOk(true));
    const StandardValue badIds[] = {3.0, true, -1, std::int64_t{2147483648}, "3", {}};
    for (const StandardValue& id : badIds) {
        EXPECT_EQ(host("create", StandardMap{{"id", id}, {"title", "x"}}), windowError("argument"));
    }
    EXPECT_EQ(host("create", StandardList{1}), windowError("argument"));
    EXPECT_EQ(host("resize", StandardMap{{"id", 1}}), MethodReply::notImplemented());
    EXPECT_TRUE(engines.isEmpty());
}

TEST_F(RecordWindows, CreateOpensWindowsBelowTheMainWindowWithGrowingIds) {
    ASSERT_EQ(host("initialize"), windowOk(true));
    ASSERT_EQ(create(4, "Expense · Hardware"), windowOk());
    ASSERT_EQ(engines.size(), 1);
    QWidget* window = windows->window(4);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Expense · Hardware");
    EXPECT_EQ(window->minimumSize().grownBy(window->windowHandle()->frameMargins()),
              QSize(480, 360));
    EXPECT_EQ(geometryOf(4), (FrameRect{140, 60, 900, 740}));
    EXPECT_EQ(menuTitles(), QStringList{"Expense · Hardware"});
    // Becoming the key window is reported with the window's id.
    ASSERT_TRUE(testing::spinUntil([&] { return ownerMethods().contains("activated"); }));
    EXPECT_EQ(ownerCalls.last().arguments, StandardValue(StandardMap{{"id", 4}}));
    const QString shots = QStringLiteral(CORVEL_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(window->grab().save(shots + "/host_record_window.png"));

    EXPECT_EQ(create(4), windowError("unavailable"));
    EXPECT_EQ(create(3), windowError("unavailable"));
    const StandardValue badTitles[] = {QString(),
                                       QString(513, 'a'),
                                       QString(171, QChar(0x20ac)),
                                       "tab\there",
                                       "line\nfeed",
                                       QString("zero\u200bwidth"),
                                       7};
    for (const StandardValue& title : badTitles) {
        EXPECT_EQ(create(5, title), windowError("unavailable"));
        EXPECT_EQ(host("command", commandArgs(4, "title", {{"title", title}})),
                  windowError("argument"));
    }
    EXPECT_EQ(create(5, QString(512, 'a')), windowOk());
    EXPECT_EQ(host("command", commandArgs(4, "title", {{"title", "Renamed"}})), windowOk());
    EXPECT_EQ(window->windowTitle(), "Renamed");
    EXPECT_EQ(menuTitles(), QStringList({"Renamed", QString(512, 'a')}));

    // A window near the screen's edge is moved, and shrunk, into it.
    areas = {{0, 0, 1000, 700}};
    screen_frames::setWindowFrame(&parent, {600, 100, 400, 500});
    ASSERT_EQ(create(9), windowOk());
    EXPECT_EQ(geometryOf(9), (FrameRect{100, 0, 900, 700}));
    EXPECT_EQ(windows->highestID(), 9);
}

TEST_F(RecordWindows, AtMostTwelveWindowsAndAnEngineThatFailsLeavesNothing) {
    initializeAndCreate({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(create(13), windowError("unavailable"));
    ASSERT_EQ(host("command", commandArgs(12, "close")), windowOk());
    ASSERT_TRUE(testing::spinUntil([&] { return windows->window(12) == nullptr; }));
    EXPECT_EQ(create(14), windowOk());

    ownerCalls.clear();
    ASSERT_EQ(host("command", commandArgs(14, "close")), windowOk());
    ASSERT_TRUE(testing::spinUntil([&] { return ownerMethods().contains("closed"); }));
    ownerCalls.clear();
    const QStringList menuBefore = menuTitles();
    failNextEngine = true;
    EXPECT_EQ(create(20), windowError("create_failed"));
    EXPECT_EQ(windows->window(20), nullptr);
    EXPECT_EQ(menuTitles(), menuBefore);
    EXPECT_EQ(create(20), windowError("unavailable"));
    testing::spinFor(50);
    EXPECT_TRUE(ownerCalls.isEmpty());
}

TEST_F(RecordWindows, PublishDeliversEventsWithoutWaiting) {
    initializeAndCreate({1});
    const StandardMap data{{"selected", true}, {"relatedCount", 2}};
    EXPECT_EQ(host("publish", StandardMap{{"id", 1}, {"event", "linked"}, {"data", data}}),
              windowOk());
    EXPECT_EQ(host("publish", StandardMap{{"id", 7}, {"event", "linked"}, {"data", data}}),
              windowOk());
    EXPECT_EQ(host("publish", StandardMap{{"id", 1}, {"event", "refresh"}, {"data", data}}),
              windowError("argument"));
    EXPECT_EQ(host("publish", StandardMap{{"id", 1}, {"event", "changed"}}),
              windowError("argument"));
    EXPECT_EQ(host("publish", StandardMap{{"id", 1}, {"event", "changed"}, {"data", "x"}}),
              windowError("argument"));
    ASSERT_TRUE(testing::spinUntil([&] { return !engines[0]->received.isEmpty(); }));
    testing::spinFor(20);
    ASSERT_EQ(engines[0]->received.size(), 1);
    EXPECT_EQ(engines[0]->received[0].method, "linked");
    EXPECT_EQ(engines[0]->received[0].arguments, StandardValue(data));
}

TEST_F(RecordWindows, ConfirmEditorCloseAsksTheWindowAndAnswersOnlyBooleans) {
    initializeAndCreate({1});
    ASSERT_EQ(host("command", commandArgs(1, "hide")), windowOk());
    EXPECT_EQ(host("confirmEditorClose", StandardMap{{"id", 1}}), windowOk(true));
    EXPECT_TRUE(windows->window(1)->isVisible());
    ASSERT_EQ(engines[0]->received.size(), 1);
    EXPECT_EQ(engines[0]->received[0].method, "confirmEditorClose");
    EXPECT_TRUE(engines[0]->received[0].arguments.isNull());

    engines[0]->confirmAnswer = "yes";
    EXPECT_EQ(host("confirmEditorClose", StandardMap{{"id", 1}}), windowOk(false));
    engines[0]->confirmAnswer = false;
    EXPECT_EQ(host("confirmEditorClose", StandardMap{{"id", 1}}), windowOk(false));
    EXPECT_EQ(host("confirmEditorClose", StandardMap{{"id", 1}, {"force", true}}), windowOk(false));
    EXPECT_EQ(host("confirmEditorClose", StandardMap{{"id", 2}}), windowOk(false));
    EXPECT_EQ(engines[0]->received.size(), 3);
}

TEST_F(RecordWindows, CommandsCheckTheirWindowAndArguments) {
    initializeAndCreate({1});
    const struct {
        StandardMap arguments;
        MethodReply expected;
    } cases[] = {
        {commandArgs(0, "hide"), windowError("argument")},
        {commandArgs(0, "show"), windowError("argument")},
        {commandArgs(0, "close"), windowError("argument")},
        {commandArgs(1, "quit"), windowError("unsupported")},
        {commandArgs(1, "print"), windowError("unsupported")},
        {commandArgs(2, "focus"), windowError("closed")},
        {commandArgs(2, "close"), windowOk()},
        {StandardMap{{"id", 1}}, windowError("argument")},
        {StandardMap{{"id", 1}, {"action", 5}}, windowError("argument")},
        {commandArgs(1, "show"), windowOk()},
        {commandArgs(0, "title", {{"title", "Brimwell — Main"}}), windowOk()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host("command", c.arguments), c.expected);
    }
    EXPECT_EQ(parent.windowTitle(), "Brimwell — Main");
    testing::spinFor(20);
    EXPECT_FALSE(ownerMethods().contains("closed"));
}

TEST_F(RecordWindows, HideShowAndGeometry) {
    initializeAndCreate({1});
    QWidget* window = windows->window(1);
    ASSERT_EQ(host("command", commandArgs(1, "hide")), windowOk());
    EXPECT_FALSE(window->isVisible());
    auto geometry = host("command", commandArgs(1, "geometry"));
    ASSERT_TRUE(geometry && geometry->isSuccess());
    EXPECT_EQ(*geometry->value().toMap()->find(u"visible"), StandardValue(false));
    EXPECT_EQ(*geometry->value().toMap()->find(u"dpi"), StandardValue(72));
    ASSERT_EQ(host("command", commandArgs(1, "show")), windowOk());
    EXPECT_TRUE(window->isVisible());
    geometry = host("command", commandArgs(0, "geometry"));
    ASSERT_TRUE(geometry && geometry->isSuccess());
    EXPECT_EQ(geometry->value().toMap()->size(), 8);
    EXPECT_EQ(*geometry->value().toMap()->find(u"visible"), StandardValue(true));
}

TEST_F(RecordWindows, WaitingActionsAnswerOnceTheWindowIsInTheState) {
    initializeAndCreate({1});
    QWidget* window = windows->window(1);
    EXPECT_EQ(host("command", commandArgs(1, "minimize")), windowOk());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(host("command", commandArgs(1, "maximize")), windowOk());
    EXPECT_TRUE(window->isMaximized());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(host("command", commandArgs(1, "restore")), windowOk());
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(host("command", commandArgs(1, "minimize")), windowOk());
    EXPECT_EQ(host("command", commandArgs(1, "focus")), windowOk());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(host("command", commandArgs(0, "minimize")), windowOk());
    EXPECT_EQ(host("command", commandArgs(0, "focus")), windowOk());
    EXPECT_FALSE(parent.isMinimized());
}

TEST_F(RecordWindows, WhereWindowsCannotBePlacedWaitingEndsUnavailableAfterTwoSeconds) {
    initializeAndCreate({1, 2});
    placementRefused = true;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(host("command", commandArgs(1, "focus")), windowError("unavailable"));
    EXPECT_GE(elapsed.elapsed(), 1900);
    // Only that the wait ended on its own; a loaded machine may take much longer than two seconds.
    EXPECT_LT(elapsed.elapsed(), 60'000);

    // A window torn down while a command waits for it answers "closed".
    std::optional<MethodReply> waiting;
    MethodChannel(mainMessenger.appSide(), DesktopRecordWindows::channelName)
        .invokeMethod("command", commandArgs(2, "minimize"),
                      [&](const MethodReply& reply) { waiting = reply; });
    testing::spinFor(120);
    EXPECT_EQ(host("command", commandArgs(2, "close")), windowOk());
    ASSERT_TRUE(testing::spinUntil([&] { return waiting.has_value(); }));
    EXPECT_EQ(waiting, windowError("closed"));
}

TEST_F(RecordWindows, BoundsAreClampedAndFittedIntoTheScreens) {
    initializeAndCreate({1});
    EXPECT_EQ(
        host("command",
             commandArgs(1, "bounds", {{"x", 200.7}, {"y", 50}, {"width", 1000}, {"height", 600}})),
        windowOk());
    EXPECT_EQ(geometryOf(1), (FrameRect{201, 50, 1000, 600}));
    // Invalid keys keep their value; far-away coordinates end up on a screen.
    EXPECT_EQ(host("command", commandArgs(1, "bounds",
                                          {{"x", 1e12},
                                           {"y", true},
                                           {"width", std::numeric_limits<double>::infinity()},
                                           {"height", "tall"}})),
              windowOk());
    EXPECT_EQ(geometryOf(1), (FrameRect{1560, 50, 1000, 600}));
    EXPECT_EQ(host("command", commandArgs(1, "bounds", {{"width", 10}, {"height", 10}})),
              windowOk());
    EXPECT_EQ(geometryOf(1), (FrameRect{1560, 50, 480, 360}));
}

TEST_F(RecordWindows, ArrangePlacesWindowsSideBySideOnTheAddressedWindowsScreenFirst) {
    initializeAndCreate({1, 2, 3});
    const FrameRect own = *screen_frames::areaOf(windows->window(1));
    const FrameRect other{own.maxX(), own.y, 1440, 900};
    areas = {other, own};
    const FrameRect before = geometryOf(3);
    EXPECT_EQ(host("command", commandArgs(1, "arrange", {{"ids", StandardList{3}}})), windowOk());
    EXPECT_EQ(geometryOf(3), before);

    // The offscreen screen is 800 points square: one column of two rows.
    ASSERT_EQ(own, (FrameRect{0, 0, 800, 800}));
    EXPECT_EQ(host("command", commandArgs(1, "arrange", {{"ids", StandardList{2, 1}}})),
              windowOk());
    EXPECT_EQ(geometryOf(2), (FrameRect{0, 400, 800, 400}));
    EXPECT_EQ(geometryOf(1), (FrameRect{0, 0, 800, 400}));

    const struct {
        StandardValue ids;
        MethodReply expected;
    } refused[] = {
        {StandardList{3, 3}, windowError("argument")},
        {StandardList{}, windowError("argument")},
        {StandardList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, windowError("argument")},
        {StandardList{1, 2.0}, windowError("argument")},
        {"1,2", windowError("argument")},
        {StandardList{1, 9}, windowError("closed")},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(host("command", commandArgs(1, "arrange", {{"ids", c.ids}})), c.expected);
    }
    areas = {{0, 0, 900, 700}};
    EXPECT_EQ(
        host("command", commandArgs(0, "arrange", {{"ids", StandardList{1, 2, 3}}})),
        MethodReply::error("space", QStringLiteral("Close a related window to make room for a "
                                                   "readable arrangement.")));
    EXPECT_EQ(host("command", commandArgs(3, "close")), windowOk());
    EXPECT_EQ(host("command", commandArgs(1, "arrange", {{"ids", StandardList{1, 3}}})),
              windowError("closed"));
}

TEST_F(RecordWindows, WindowsAreKeptOnTheRemainingScreens) {
    areas = {{0, 0, 1440, 800}, {1440, 0, 1920, 800}};
    initializeAndCreate({1, 2});
    ASSERT_EQ(host("command", commandArgs(1, "bounds", {{"x", 2000}, {"y", 50}})), windowOk());
    ASSERT_EQ(host("command", commandArgs(2, "bounds", {{"x", 2400}, {"y", 20}})), windowOk());
    ASSERT_EQ(geometryOf(2), (FrameRect{2400, 20, 900, 740}));
    ASSERT_EQ(host("command", commandArgs(2, "hide")), windowOk());
    areas = {{0, 0, 1440, 800}};
    windows->recoverWindows();
    EXPECT_EQ(geometryOf(1), (FrameRect{540, 50, 900, 740}));
    EXPECT_EQ(geometryOf(2), (FrameRect{540, 20, 900, 740}));
    EXPECT_FALSE(windows->window(2)->isVisible());
}

TEST_F(RecordWindows, RecordWindowCallsAreCheckedStampedAndRelayed) {
    initializeAndCreate({1});
    ownerAnswers = [](const MethodCall& call, const MethodResult& result) {
        if (call.method == u"read") {
            result(windowOk(StandardMap{{"window", *call.arguments.toMap()->find(u"id")}}));
        } else if (call.method == u"editorCall") {
            result(MethodReply::error("editor", QStringLiteral("The amount is not valid.")));
        } else if (call.method == u"openRecord") {
            result(MethodReply::error("locked", QStringLiteral("Locked.")));
        } else if (call.method == u"openDocument") {
            result(MethodReply::error("space", QStringLiteral("Main engine text.")));
        } else if (call.method == u"beginEdit") {
            result(MethodReply::notImplemented());
        } else {
            result(windowOk(7));
        }
    };
    const StandardMap editorCall{{"lease", "lease-1"},
                                 {"request", 4},
                                 {"method", "save"},
                                 {"arguments", StandardMap{{"amount", 3}}}};
    EXPECT_EQ(fromWindow(0, "read"), windowOk(StandardMap{{"window", 1}}));
    EXPECT_EQ(fromWindow(0, "editorCall", editorCall),
              MethodReply::error("editor", QStringLiteral("The amount is not valid.")));
    EXPECT_EQ(fromWindow(0, "openRecord", StandardMap{{"kind", "expense"}, {"record", "r1"}}),
              windowError("unavailable"));
    EXPECT_EQ(fromWindow(0, "openDocument", StandardMap{{"revision", "rev"}}),
              MethodReply::error("space", QStringLiteral("Close a related window to make room for "
                                                         "a readable arrangement.")));
    EXPECT_EQ(fromWindow(0, "beginEdit"), windowError("unavailable"));
    EXPECT_EQ(fromWindow(0, "documentPage", StandardMap{{"page", 0}}), windowOk(7));
    const MethodCall& relayed = ownerCalls.last();
    EXPECT_EQ(relayed.method, "documentPage");
    EXPECT_EQ(relayed.arguments, StandardValue(StandardMap{{"page", 0}, {"id", 1}}));

    const auto withKey = [&](const char* key, const StandardValue& value) {
        StandardMap map = editorCall;
        map.insert(key, value);
        return map;
    };
    const struct {
        const char* method;
        StandardValue arguments;
        MethodReply expected;
    } refused[] = {
        {"read", StandardMap{}, windowError("argument")},
        {"close", false, windowError("argument")},
        {"editorCall", withKey("extra", 1), windowError("argument")},
        {"editorCall", withKey("request", 0), windowError("argument")},
        {"editorCall", withKey("lease", QString(121, 'l')), windowError("argument")},
        {"editorCall", withKey("method", ""), windowError("argument")},
        {"editorCall", withKey("arguments", StandardList{}), windowError("argument")},
        {"documentPage", StandardMap{{"page", 1.0}}, windowError("argument")},
        {"openRecord", StandardMap{{"kind", "expense"}}, windowError("argument")},
        {"openDocument", StandardMap{{"revision", QString(161, 'r')}}, windowError("argument")},
        {"print", {}, windowError("unsupported")},
    };
    const qsizetype relayedBefore = ownerCalls.size();
    for (const auto& c : refused) {
        EXPECT_EQ(fromWindow(0, c.method, c.arguments), c.expected) << c.method;
    }
    EXPECT_EQ(ownerCalls.size(), relayedBefore);
}

TEST_F(RecordWindows, AnswersForAWindowClosedMeanwhileAreDropped) {
    initializeAndCreate({1});
    MethodResult held;
    ownerAnswers = [&](const MethodCall& call, const MethodResult& result) {
        if (call.method == u"read") {
            held = result;
        } else {
            result(windowOk());
        }
    };
    const auto endpoint = engines[0]->messenger;
    std::optional<MethodReply> answer;
    MethodChannel(endpoint, RecordWindowContent::childChannelName)
        .invokeMethod("read", {}, [&](const MethodReply& reply) { answer = reply; });
    ASSERT_TRUE(testing::spinUntil([&] { return held != nullptr; }));
    ASSERT_EQ(host("command", commandArgs(1, "close")), windowOk());
    ASSERT_TRUE(testing::spinUntil([&] { return windows->window(1) == nullptr; }));
    held(windowOk(StandardMap{}));
    testing::spinFor(50);
    EXPECT_FALSE(answer.has_value());
    EXPECT_FALSE(endpoint.isAlive());
}

TEST_F(RecordWindows, CloseButtonsAskTheMainEngineWhichClosesWithOneReport) {
    initializeAndCreate({1});
    QWidget* window = windows->window(1);
    ownerCalls.clear();
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(testing::spinUntil([&] { return ownerMethods().contains("close"); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ownerCalls[0].arguments, StandardValue(StandardMap{{"id", 1}}));

    // Queued in order: the close command, then a focus command and a click
    // that both find the window closing, then its tear-down.
    ownerCalls.clear();
    const MethodChannel channel(mainMessenger.appSide(), DesktopRecordWindows::channelName);
    std::optional<MethodReply> closed, focused;
    std::optional<bool> clickClosed;
    const QPointer<QWidget> watched(window);
    channel.invokeMethod("command", commandArgs(1, "close"),
                         [&](const MethodReply& r) { closed = r; });
    channel.invokeMethod("command", commandArgs(1, "focus"),
                         [&](const MethodReply& r) { focused = r; });
    QMetaObject::invokeMethod(
        qApp, [&] { clickClosed = watched ? watched->close() : true; }, Qt::QueuedConnection);
    ASSERT_TRUE(testing::spinUntil([&] { return closed && focused && clickClosed; }));
    EXPECT_EQ(closed, windowOk());
    EXPECT_EQ(focused, windowError("closed"));
    EXPECT_EQ(clickClosed, false);
    ASSERT_TRUE(testing::spinUntil([&] { return watched.isNull(); }));
    testing::spinFor(30);
    EXPECT_EQ(ownerMethods(), QStringList{"closed"});
    EXPECT_TRUE(menuTitles().isEmpty());
}

TEST_F(RecordWindows, QuitGoesToTheMainEngineOnceARecordWindowWasUsed) {
    // Never used: the main window closes by itself.
    windows->requestQuit();
    ASSERT_EQ(host("initialize"), windowOk(true));
    testing::spinFor(20);
    EXPECT_TRUE(ownerCalls.isEmpty());

    ASSERT_EQ(create(1), windowOk());
    ASSERT_EQ(host("command", commandArgs(1, "close")), windowOk());
    ASSERT_TRUE(testing::spinUntil([&] { return windows->window(1) == nullptr; }));
    ASSERT_EQ(create(2), windowOk());
    ownerCalls.clear();
    MethodResult pending;
    ownerAnswers = [&](const MethodCall& call, const MethodResult& result) {
        if (call.method == u"parentClose") {
            pending = result;
        }
    };
    EXPECT_FALSE(parent.close());
    EXPECT_TRUE(parent.isVisible());
    windows->requestQuit();
    EXPECT_FALSE(parent.close());
    ASSERT_TRUE(testing::spinUntil([&] { return pending != nullptr; }));
    testing::spinFor(30);
    EXPECT_EQ(ownerMethods(), QStringList{"parentClose"});
    EXPECT_EQ(ownerCalls[0].arguments, StandardValue(StandardMap{}));
    EXPECT_TRUE(windows->closePending());
    pending(windowOk(false));
    ASSERT_TRUE(testing::spinUntil([&] { return !windows->closePending(); }));

    // Unanswered, the pending state ends by itself.
    EXPECT_FALSE(parent.close());
    EXPECT_TRUE(windows->closePending());
    ASSERT_TRUE(testing::spinUntil([&] { return !windows->closePending(); }, 2000));
    EXPECT_EQ(ownerMethods().count("parentClose"), 2);

    ownerCalls.clear();
    EXPECT_EQ(host("command", commandArgs(0, "quit")), windowOk());
    EXPECT_EQ(host("command", commandArgs(0, "quit")), windowOk());
    ASSERT_TRUE(testing::spinUntil([&] { return terminated > 0; }));
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(windows->window(2), nullptr);
    EXPECT_FALSE(parent.isVisible());
    EXPECT_TRUE(windows->quitting());
    EXPECT_EQ(create(3), windowError("unavailable"));
    EXPECT_EQ(host("confirmEditorClose", StandardMap{{"id", 2}}), windowOk(false));
    EXPECT_EQ(host("command", commandArgs(0, "focus")), windowError("closed"));
    windows->requestQuit();
    testing::spinFor(30);
    EXPECT_TRUE(ownerCalls.isEmpty());
}

TEST_F(RecordWindows, TheServiceGoingAwayClosesEverythingWithoutReports) {
    initializeAndCreate({1, 2});
    const QPointer<QWidget> first = windows->window(1);
    const auto endpoint = engines[0]->messenger;
    ownerCalls.clear();
    windows.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(endpoint.isAlive());
    EXPECT_EQ(host("initialize"), MethodReply::missingHandler());
    testing::spinFor(30);
    EXPECT_TRUE(ownerCalls.isEmpty());
    EXPECT_TRUE(parent.close());
}

}  // namespace
}  // namespace brimwell::host
