#include "host/desktop_record_windows.h"

#include "brimwell_desktop/app_entry.h"
#include "host/channel_values.h"
#include "host/screen_frames.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace brimwell::host {

using desktop::platform::MethodCall;
using desktop::platform::MethodReply;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

struct DesktopRecordWindows::Child {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DesktopRecordWindowContent> content;
    bool hidden = false;
    QPointer<QAction> menuEntry;
};

namespace {

constexpr int recordWindowWaitAttempts = 40;
constexpr int recordWindowWaitStepMs = 50;
constexpr double recordWindowCoordinateLimit = 100000;

MethodReply windowError(const char* code) {
    const QString message = qstrcmp(code, "space") == 0
                                ? QStringLiteral(
                                      "Close a related window to make room for a readable "
                                      "arrangement.")
                                : QStringLiteral("This window action is unavailable.");
    return MethodReply::error(QString::fromLatin1(code), message);
}

// 1 to 512 UTF-8 bytes, with no control (Cc) or format (Cf) character.
bool isWindowTitle(const StandardValue* value) {
    if (value == nullptr || !channel_values::isBoundedText(*value, 512)) {
        return false;
    }
    const QList<uint> codePoints = value->toString()->toUcs4();
    return std::none_of(codePoints.begin(), codePoints.end(), [](uint c) {
        const QChar::Category category = QChar::category(char32_t(c));
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

std::optional<double> windowCoordinate(const StandardValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<double> number;
    if (const auto integer = value->toInteger()) {
        number = static_cast<double>(*integer);
    } else if (const auto real = value->toReal(); real && std::isfinite(*real)) {
        number = *real;
    }
    if (!number) {
        return std::nullopt;
    }
    return std::clamp(*number, -recordWindowCoordinateLimit, recordWindowCoordinateLimit);
}

bool isPublishedEvent(const StandardValue* value) {
    static const QStringList events{"appearance",   "linked",       "suspended",
                                    "invalidated",  "changed",      "externalChange",
                                    "resumeEditor", "editorRevoked"};
    return value != nullptr && value->isString() && events.contains(*value->toString());
}

// The checks of a record window's call; true when it may be relayed.
bool relayArgumentsValid(const QString& method, const StandardValue& arguments) {
    static const QStringList withoutArguments{"read",    "related", "parent",   "openInMain",
                                              "endEdit", "close",   "beginEdit"};
    if (withoutArguments.contains(method)) {
        return arguments.isNull();
    }
    const StandardMap* map = channel_values::stringKeyedMap(arguments);
    if (map == nullptr) {
        return false;
    }
    if (method == u"editorCall") {
        const auto request = map->hasExactlyKeys({u"lease", u"request", u"method", u"arguments"})
                                 ? channel_values::wireInteger(*map->find(u"request"))
                                 : std::nullopt;
        return request && *request >= 1 &&
               channel_values::isBoundedText(*map->find(u"lease"), 120) &&
               channel_values::isBoundedText(*map->find(u"method"), 80) &&
               map->find(u"arguments")->isMap();
    }
    if (method == u"documentPage") {
        return map->hasExactlyKeys({u"page"}) &&
               channel_values::wireInteger(*map->find(u"page")).has_value();
    }
    if (method == u"openDocument") {
        return map->hasExactlyKeys({u"revision"}) &&
               channel_values::isBoundedText(*map->find(u"revision"), 160);
    }
    if (method == u"openRecord") {
        return map->hasExactlyKeys({u"kind", u"record"}) &&
               channel_values::isBoundedText(*map->find(u"kind"), 80) &&
               channel_values::isBoundedText(*map->find(u"record"), 160);
    }
    return false;
}

bool isRelayedMethod(const QString& method) {
    static const QStringList relayed{"read",         "related",      "parent",    "openInMain",
                                     "endEdit",      "close",        "beginEdit", "editorCall",
                                     "documentPage", "openDocument", "openRecord"};
    return relayed.contains(method);
}

void deminimizeRecordWindow(QWidget* window) {
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
}

}  // namespace

DesktopRecordWindows::DesktopRecordWindows(
    const desktop::platform::MessengerEndpoint& mainMessenger, QWidget* parent, Hooks hooks)
    : parent_(parent),
      ownerChannel_(mainMessenger, QString::fromLatin1(channelName)),
      hooks_(std::move(hooks)) {
    if (!hooks_.requestOwner) {
        hooks_.requestOwner = [channel = ownerChannel_](const QString& method,
                                                        const StandardMap& arguments,
                                                        const Result& answer) {
            channel.invokeMethod(method, arguments, answer);
        };
    }
    if (!hooks_.makeContent) {
        hooks_.makeContent = [] {
            return std::make_unique<RecordWindowContent>(&desktop::recordWindowMain);
        };
    }
    if (!hooks_.screenAreas) {
        hooks_.screenAreas = &screen_frames::availableAreas;
    }
    if (!hooks_.terminate) {
        hooks_.terminate = [] { QCoreApplication::exit(0); };
    }
    if (!hooks_.placementRefused) {
        hooks_.placementRefused = &screen_frames::placementRefused;
    }
    if (parent_) {
        parent_->installEventFilter(this);
    }
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this,
                &DesktopRecordWindows::recoverWindows, Qt::QueuedConnection);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
    connect(qApp, &QGuiApplication::screenAdded, this, &DesktopRecordWindows::recoverWindows,
            Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::screenRemoved, this, &DesktopRecordWindows::recoverWindows,
            Qt::QueuedConnection);
    ownerChannel_.setMethodCallHandler([self = QPointer<DesktopRecordWindows>(this)](
                                           const MethodCall& call, const Result& result) {
        if (!self) {
            result(windowError("closed"));
            return;
        }
        self->handle(call, result);
    });
}

DesktopRecordWindows::~DesktopRecordWindows() {
    ownerChannel_.setMethodCallHandler({});
    if (parent_) {
        parent_->removeEventFilter(this);
    }
    const auto children = std::exchange(children_, {});
    for (const auto& child : children) {
        disposeChild(*child);
    }
}

QWidget* DesktopRecordWindows::window(qint64 id) const {
    const auto child = children_.value(id);
    return child ? child->window.get() : nullptr;
}

qint64 DesktopRecordWindows::idOf(const QWidget* window) const {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it.value()->window.get() == window) {
            return it.key();
        }
    }
    return -1;
}

bool DesktopRecordWindows::placementRefused() const {
    return hooks_.placementRefused();
}

void DesktopRecordWindows::tellOwner(const QString& method, const StandardMap& arguments) {
    hooks_.requestOwner(method, arguments, [](const MethodReply&) {});
}

void DesktopRecordWindows::handle(const MethodCall& call, const Result& result) {
    if (call.method == u"initialize") {
        initialized_ = true;
        result(MethodReply::success(true));
        return;
    }
    const StandardMap* arguments = channel_values::stringKeyedMap(call.arguments);
    const StandardValue* idValue = arguments ? arguments->find(u"id") : nullptr;
    const auto id = idValue ? channel_values::wireInteger(*idValue) : std::nullopt;
    if (!initialized_ || !id) {
        result(windowError("argument"));
        return;
    }
    if (call.method == u"create") {
        create(*id, *arguments, result);
    } else if (call.method == u"confirmEditorClose") {
        confirmEditorClose(*id, *arguments, result);
    } else if (call.method == u"publish") {
        publish(*id, *arguments, result);
    } else if (call.method == u"command") {
        command(*id, *arguments, result);
    } else {
        result(MethodReply::notImplemented());
    }
}

void DesktopRecordWindows::create(qint64 id, const StandardMap& arguments, const Result& result) {
    const StandardValue* title = arguments.find(u"title");
    if (quitting_ || id <= highestID_ || children_.size() >= maximumWindows ||
        !isWindowTitle(title) || !parent_) {
        result(windowError("unavailable"));
        return;
    }
    highestID_ = id;
    const FrameRect parentFrame = screen_frames::windowFrame(parent_);
    const FrameRect frame = DesktopRecordWindowGeometry::recover(
        {parentFrame.x + 40, parentFrame.y - 40, 900, 740}, hooks_.screenAreas());

    auto child = std::make_shared<Child>();
    child->window = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget* window = child->window.get();
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("BrimwellRecordWindow%1").arg(id));
    window->setMinimumSize(static_cast<int>(DesktopRecordWindowGeometry::minimumWidth),
                           static_cast<int>(DesktopRecordWindowGeometry::minimumHeight));
    window->setWindowTitle(*title->toString());
    screen_frames::setWindowFrame(window, frame);
    window->installEventFilter(this);
    child->content = hooks_.makeContent();
    children_.insert(id, child);

    const QPointer<QWidget> windowRef(window);
    const bool started =
        child->content->start([self = QPointer<DesktopRecordWindows>(this), id, windowRef](
                                  const MethodCall& call, const Result& relayed) {
            if (!self) {
                relayed(windowError("closed"));
                return;
            }
            self->relay(id, windowRef, call, relayed);
        });
    if (!started) {
        destroy(id, false);
        result(windowError("create_failed"));
        return;
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child->content->controller());
    window->show();
    // Again now that the window's decorations are known: sizes are frames.
    if (const QWindow* native = window->windowHandle()) {
        const QMargins margins = native->frameMargins();
        window->setMinimumSize(static_cast<int>(DesktopRecordWindowGeometry::minimumWidth) -
                                   margins.left() - margins.right(),
                               static_cast<int>(DesktopRecordWindowGeometry::minimumHeight) -
                                   margins.top() - margins.bottom());
    }
    screen_frames::setWindowFrame(window, frame);
    window->raise();
    window->activateWindow();
    if (hooks_.windowMenu) {
        child->menuEntry = hooks_.windowMenu->addAction(*title->toString());
        connect(child->menuEntry, &QAction::triggered, this, [this, id] {
            if (const auto entry = children_.value(id)) {
                entry->hidden = false;
                focusWindow(entry->window.get());
            }
        });
    }
    result(MethodReply::success());
}

void DesktopRecordWindows::confirmEditorClose(qint64 id, const StandardMap& arguments,
                                              const Result& result) {
    const auto child = children_.value(id);
    if (!arguments.hasExactlyKeys({u"id"}) || !child || closing_.contains(id) || quitting_) {
        result(MethodReply::success(false));
        return;
    }
    child->hidden = false;
    focusWindow(child->window.get());
    const QPointer<QWidget> windowRef(child->window.get());
    child->content->confirmEditorClose([self = QPointer<DesktopRecordWindows>(this), id, windowRef,
                                        result](const MethodReply& reply) {
        const bool current =
            self && windowRef && self->window(id) == windowRef && !self->closing_.contains(id);
        const auto answer = reply.isSuccess() ? reply.value().toBool() : std::nullopt;
        result(MethodReply::success(current && answer.value_or(false)));
    });
}

void DesktopRecordWindows::publish(qint64 id, const StandardMap& arguments, const Result& result) {
    const StandardValue* event = arguments.find(u"event");
    const StandardValue* data = arguments.find(u"data");
    if (!isPublishedEvent(event) || data == nullptr || !channel_values::stringKeyedMap(*data)) {
        result(windowError("argument"));
        return;
    }
    if (const auto child = children_.value(id)) {
        child->content->deliver(*event->toString(), *data);
    }
    result(MethodReply::success());
}

void DesktopRecordWindows::command(qint64 id, const StandardMap& arguments, const Result& result) {
    const StandardValue* actionValue = arguments.find(u"action");
    if (actionValue == nullptr || !actionValue->isString()) {
        result(windowError("argument"));
        return;
    }
    const QString action = *actionValue->toString();
    if (action == u"close") {
        if (id < 1) {
            result(windowError("argument"));
            return;
        }
        if (!quitting_ && children_.contains(id) && !closing_.contains(id)) {
            closing_.insert(id);
            QTimer::singleShot(0, this, [this, id] { destroy(id, true); });
        }
        result(MethodReply::success());
        return;
    }
    if (action == u"quit" && id == 0) {
        if (!quitting_) {
            quitting_ = true;
            QTimer::singleShot(0, this, &DesktopRecordWindows::runQuitSequence);
        }
        result(MethodReply::success());
        return;
    }
    const auto child = children_.value(id);
    if (quitting_ || (id != 0 && !child) || (id == 0 && !parent_) || closing_.contains(id)) {
        result(windowError("closed"));
        return;
    }
    QWidget* window = id == 0 ? parent_.data() : child->window.get();
    const QPointer<QWidget> windowRef(window);
    if (action == u"focus") {
        if (child) {
            child->hidden = false;
        }
        focusWindow(window);
        waitUntil(
            id, windowRef, [](QWidget* w) { return !w->isMinimized(); }, result,
            recordWindowWaitAttempts);
    } else if (action == u"hide" || action == u"show") {
        if (!child) {
            result(windowError("argument"));
            return;
        }
        if (action == u"hide") {
            child->hidden = true;
            window->hide();
        } else if (child->hidden) {
            child->hidden = false;
            if (!window->isMinimized()) {
                window->show();
                window->raise();
            }
        }
        result(MethodReply::success());
    } else if (action == u"title") {
        const StandardValue* title = arguments.find(u"title");
        if (!isWindowTitle(title)) {
            result(windowError("argument"));
            return;
        }
        window->setWindowTitle(*title->toString());
        if (child && child->menuEntry) {
            child->menuEntry->setText(*title->toString());
        }
        result(MethodReply::success());
    } else if (action == u"minimize") {
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        waitUntil(
            id, windowRef, [](QWidget* w) { return w->isMinimized(); }, result,
            recordWindowWaitAttempts);
    } else if (action == u"maximize") {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                               Qt::WindowMaximized);
        waitUntil(
            id, windowRef, [](QWidget* w) { return w->isMaximized() && !w->isMinimized(); }, result,
            recordWindowWaitAttempts);
    } else if (action == u"restore") {
        window->setWindowState(window->windowState() &
                               ~(Qt::WindowMinimized | Qt::WindowMaximized));
        waitUntil(
            id, windowRef, [](QWidget* w) { return !w->isMaximized() && !w->isMinimized(); },
            result, recordWindowWaitAttempts);
    } else if (action == u"bounds") {
        setBounds(window, arguments);
        result(MethodReply::success());
    } else if (action == u"geometry") {
        const FrameRect frame = screen_frames::windowFrame(window);
        const bool visible =
            window->isVisible() && !window->isMinimized() && !(child && child->hidden);
        result(MethodReply::success(StandardMap{
            {"x", static_cast<qint64>(std::trunc(frame.x))},
            {"y", static_cast<qint64>(std::trunc(frame.y))},
            {"width", static_cast<qint64>(std::trunc(frame.width))},
            {"height", static_cast<qint64>(std::trunc(frame.height))},
            {"minimized", window->isMinimized()},
            {"zoomed", window->isMaximized()},
            {"visible", visible},
            {"dpi", static_cast<qint64>(std::trunc(window->devicePixelRatioF() * 72))},
        }));
    } else if (action == u"arrange") {
        arrange(window, arguments, result);
    } else {
        result(windowError("unsupported"));
    }
}

void DesktopRecordWindows::focusWindow(QWidget* window) {
    deminimizeRecordWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void DesktopRecordWindows::waitUntil(qint64 id, const QPointer<QWidget>& window,
                                     std::function<bool(QWidget*)> test, const Result& result,
                                     int attemptsLeft) {
    if (!placementRefused() && test(window)) {
        result(MethodReply::success());
        return;
    }
    if (quitting_ || attemptsLeft <= 0) {
        result(windowError("unavailable"));
        return;
    }
    QTimer::singleShot(recordWindowWaitStepMs, this,
                       [this, id, window, test = std::move(test), result, attemptsLeft]() mutable {
                           if (!window || (id != 0 && this->window(id) != window)) {
                               result(windowError("closed"));
                               return;
                           }
                           waitUntil(id, window, std::move(test), result, attemptsLeft - 1);
                       });
}

void DesktopRecordWindows::setBounds(QWidget* window, const StandardMap& arguments) {
    FrameRect frame = screen_frames::windowFrame(window);
    if (const auto x = windowCoordinate(arguments.find(u"x"))) {
        frame.x = *x;
    }
    if (const auto y = windowCoordinate(arguments.find(u"y"))) {
        frame.y = *y;
    }
    if (const auto width = windowCoordinate(arguments.find(u"width"))) {
        frame.width = *width;
    }
    if (const auto height = windowCoordinate(arguments.find(u"height"))) {
        frame.height = *height;
    }
    screen_frames::setWindowFrame(
        window, DesktopRecordWindowGeometry::recover(frame, hooks_.screenAreas()));
}

void DesktopRecordWindows::arrange(QWidget* addressed, const StandardMap& arguments,
                                   const Result& result) {
    const StandardValue* idsValue = arguments.find(u"ids");
    const desktop::platform::StandardList* list = idsValue ? idsValue->toList() : nullptr;
    if (list == nullptr || list->isEmpty() || list->size() > maximumWindows) {
        result(windowError("argument"));
        return;
    }
    QList<qint64> ids;
    for (const StandardValue& item : *list) {
        const auto listed = channel_values::wireInteger(item);
        if (!listed || ids.contains(*listed)) {
            result(windowError("argument"));
            return;
        }
        ids.append(*listed);
    }
    QList<QWidget*> windows;
    for (const qint64 listed : ids) {
        QWidget* window = this->window(listed);
        if (window == nullptr || closing_.contains(listed)) {
            result(windowError("closed"));
            return;
        }
        windows.append(window);
    }
    QList<FrameRect> areas = hooks_.screenAreas();
    if (const auto own = screen_frames::areaOf(addressed)) {
        const auto found = std::find(areas.begin(), areas.end(), *own);
        if (found != areas.end()) {
            const FrameRect first = *found;
            areas.erase(found);
            areas.prepend(first);
        }
    }
    const auto unhide = [this](QWidget* window) {
        if (const auto child = children_.value(idOf(window))) {
            child->hidden = false;
        }
        deminimizeRecordWindow(window);
    };
    if (windows.size() == 1) {
        unhide(windows[0]);
        focusWindow(windows[0]);
        result(MethodReply::success());
        return;
    }
    const auto frames =
        DesktopRecordWindowGeometry::arrange(static_cast<int>(windows.size()), areas);
    if (!frames) {
        result(windowError("space"));
        return;
    }
    for (qsizetype i = 0; i < windows.size(); ++i) {
        unhide(windows[i]);
        screen_frames::setWindowFrame(windows[i], (*frames)[i]);
        windows[i]->show();
        windows[i]->raise();
    }
    result(MethodReply::success());
}

void DesktopRecordWindows::relay(qint64 id, const QPointer<QWidget>& window, const MethodCall& call,
                                 const Result& result) {
    if (!window || this->window(id) != window || closing_.contains(id) || quitting_) {
        result(windowError("closed"));
        return;
    }
    if (!isRelayedMethod(call.method)) {
        result(windowError("unsupported"));
        return;
    }
    if (!relayArgumentsValid(call.method, call.arguments)) {
        result(windowError("argument"));
        return;
    }
    StandardMap payload = call.arguments.isMap() ? *call.arguments.toMap() : StandardMap();
    payload.insert(QStringLiteral("id"), id);
    hooks_.requestOwner(
        call.method, payload,
        [self = QPointer<DesktopRecordWindows>(this), id, result](const MethodReply& answer) {
            // A window that is gone has no engine left to answer.
            if (!self || !self->children_.contains(id)) {
                return;
            }
            if (answer.isSuccess()) {
                result(answer);
            } else if (answer.isError() && answer.code() == u"editor") {
                result(MethodReply::error(QStringLiteral("editor"), answer.message()));
            } else if (answer.isError() && answer.code() == u"space") {
                result(windowError("space"));
            } else {
                result(windowError("unavailable"));
            }
        });
}

void DesktopRecordWindows::disposeChild(Child& child) {
    QWidget* window = child.window.get();
    window->removeEventFilter(this);
    delete child.menuEntry.data();
    window->hide();
    if (QWidget* view = child.content->controller()) {
        view->setParent(nullptr);
    }
    child.content->stop();
    window->close();
    child.window.reset();
}

void DesktopRecordWindows::destroy(qint64 id, bool report) {
    closing_.remove(id);
    const auto child = children_.take(id);
    if (!child) {
        return;
    }
    disposeChild(*child);
    if (report && !quitting_) {
        tellOwner(QStringLiteral("closed"), StandardMap{{"id", id}});
    }
}

void DesktopRecordWindows::runQuitSequence() {
    for (const qint64 id : children_.keys()) {
        destroy(id, false);
    }
    closingParent_ = true;
    if (parent_) {
        parent_->close();
    }
    hooks_.terminate();
}

void DesktopRecordWindows::requestQuit() {
    if (!initialized_ || highestID_ < 1 || quitting_ || closePending_) {
        return;
    }
    closePending_ = true;
    const quint64 generation = ++closeGeneration_;
    if (parent_) {
        focusWindow(parent_);
    }
    const auto settle = [self = QPointer<DesktopRecordWindows>(this), generation] {
        if (self && self->closeGeneration_ == generation) {
            self->closePending_ = false;
        }
    };
    hooks_.requestOwner(QStringLiteral("parentClose"), StandardMap(),
                        [settle](const MethodReply&) { settle(); });
    QTimer::singleShot(hooks_.parentCloseTimeoutMs, this, settle);
}

void DesktopRecordWindows::recoverWindows() {
    const QList<FrameRect> areas = hooks_.screenAreas();
    for (const auto& child : std::as_const(children_)) {
        QWidget* window = child->window.get();
        const FrameRect current = screen_frames::windowFrame(window);
        const FrameRect recovered = DesktopRecordWindowGeometry::recover(current, areas);
        if (recovered != current) {
            screen_frames::setWindowFrame(window, recovered);
        }
    }
}

bool DesktopRecordWindows::windowShouldClose(QWidget* window) {
    const qint64 id = idOf(window);
    if (id < 0) {
        return true;
    }
    if (!closing_.contains(id)) {
        tellOwner(QStringLiteral("close"), StandardMap{{"id", id}});
    }
    return false;
}

bool DesktopRecordWindows::parentShouldClose() {
    if (closingParent_) {
        return true;
    }
    if (initialized_ && highestID_ >= 1 && !quitting_) {
        requestQuit();
        return false;
    }
    return true;
}

void DesktopRecordWindows::windowDidBecomeKey(QWidget* window) {
    const qint64 id = idOf(window);
    const auto child = children_.value(id);
    if (!child || closing_.contains(id)) {
        return;
    }
    child->hidden = false;
    tellOwner(QStringLiteral("activated"), StandardMap{{"id", id}});
}

bool DesktopRecordWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close && event->type() != QEvent::WindowActivate) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) {
        return false;
    }
    if (widget == parent_) {
        if (event->type() == QEvent::Close && !parentShouldClose()) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::WindowActivate) {
        windowDidBecomeKey(widget);
        return false;
    }
    if (!windowShouldClose(widget)) {
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace brimwell::host
