#pragma once

#include "brimwell_desktop/platform/method_channel.h"
#include "host/desktop_record_window_geometry.h"
#include "host/record_window_content.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace brimwell::host {

// What the service works with; every member has a default for the
// shipped host.
struct DesktopRecordWindowsHooks {
    using RequestOwner =
        std::function<void(const QString& method, const desktop::platform::StandardMap& arguments,
                           desktop::platform::MethodResult answer)>;
    using MakeContent = std::function<std::unique_ptr<DesktopRecordWindowContent>()>;
    using ScreenAreas = std::function<QList<FrameRect>()>;

    // Defaults to sending over the main channel.
    RequestOwner requestOwner;
    // Defaults to the library's record window entry.
    MakeContent makeContent;
    // Defaults to the screens' available areas.
    ScreenAreas screenAreas;
    // Defaults to leaving the event loop.
    std::function<void()> terminate;
    // Defaults to Wayland, where windows cannot be placed or observed.
    std::function<bool()> placementRefused;
    // An unanswered "parentClose" stops blocking the next quit after this.
    int parentCloseTimeoutMs = 30000;
    // Where the open record windows are listed, when there is such a menu.
    QPointer<QMenu> windowMenu;
};

// The host's record window service. It opens up to 12 record windows, each
// running the library's record window entry in an engine of its own; answers
// the main engine on "com.brimwell/record_windows"; relays each record
// window's calls to the main engine, stamped with the window's id; keeps the
// windows on screen when the screens change; and runs the quit sequence, in
// which the main engine has the last word once any record window was opened.
class DesktopRecordWindows : public QObject {
    Q_OBJECT
public:
    static constexpr const char* channelName = "com.brimwell/record_windows";
    static constexpr int maximumWindows = 12;

    using Hooks = DesktopRecordWindowsHooks;

    DesktopRecordWindows(const desktop::platform::MessengerEndpoint& mainMessenger, QWidget* parent,
                         Hooks hooks = {});
    ~DesktopRecordWindows() override;

    // Hands a quit of the application (or a close of the main window) to the
    // main engine once any record window was created in this run.
    void requestQuit();
    // Fits every record window into the current screens.
    void recoverWindows();

    bool initialized() const { return initialized_; }
    bool quitting() const { return quitting_; }
    bool closePending() const { return closePending_; }
    qint64 highestID() const { return highestID_; }
    // The open record window of an id, or nullptr.
    QWidget* window(qint64 id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Child;
    using Result = desktop::platform::MethodResult;

    void handle(const desktop::platform::MethodCall& call, const Result& result);
    void create(qint64 id, const desktop::platform::StandardMap& arguments, const Result& result);
    void confirmEditorClose(qint64 id, const desktop::platform::StandardMap& arguments,
                            const Result& result);
    void publish(qint64 id, const desktop::platform::StandardMap& arguments, const Result& result);
    void command(qint64 id, const desktop::platform::StandardMap& arguments, const Result& result);
    void relay(qint64 id, const QPointer<QWidget>& window,
               const desktop::platform::MethodCall& call, const Result& result);

    void waitUntil(qint64 id, const QPointer<QWidget>& window, std::function<bool(QWidget*)> test,
                   const Result& result, int attemptsLeft);
    void focusWindow(QWidget* window);
    void arrange(QWidget* addressed, const desktop::platform::StandardMap& arguments,
                 const Result& result);
    void setBounds(QWidget* window, const desktop::platform::StandardMap& arguments);

    void destroy(qint64 id, bool report);
    void runQuitSequence();
    void disposeChild(Child& child);
    void tellOwner(const QString& method, const desktop::platform::StandardMap& arguments);

    // Window delegate duties, reached through the event filter.
    bool windowShouldClose(QWidget* window);
    bool parentShouldClose();
    void windowDidBecomeKey(QWidget* window);

    qint64 idOf(const QWidget* window) const;
    bool placementRefused() const;

    QPointer<QWidget> parent_;
    desktop::platform::MethodChannel ownerChannel_;
    Hooks hooks_;
    QHash<qint64, std::shared_ptr<Child>> children_;
    QSet<qint64> closing_;
    bool initialized_ = false;
    bool quitting_ = false;
    bool closePending_ = false;
    quint64 closeGeneration_ = 0;
    qint64 highestID_ = 0;
    bool closingParent_ = false;
};

}  // namespace brimwell::host
