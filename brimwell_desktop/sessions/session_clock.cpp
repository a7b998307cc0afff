#include "brimwell_desktop/sessions/session_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <utility>

namespace brimwell::desktop::sessions {
namespace {

class SessionClockQtTimer final : public SessionTimer {
public:
    SessionClockQtTimer(std::int64_t ms, std::function<void()> fire)
        : fire_(std::make_shared<std::function<void()>>(std::move(fire))) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::CoarseTimer);
        // The call runs on a later turn, outside the timer's own signal, so that it
        // may destroy this timer; a timer destroyed before then calls nothing.
        QObject::connect(&timer_, &QTimer::timeout, [weak = std::weak_ptr(fire_)] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (auto fire = weak.lock(); fire && *fire) {
                        std::exchange(*fire, {})();
                    }
                },
                Qt::QueuedConnection);
        });
        timer_.start(std::chrono::milliseconds(ms));
    }

private:
    std::shared_ptr<std::function<void()>> fire_;
    QTimer timer_;
};

class SystemSessionClock final : public SessionClock {
public:
    SystemSessionClock() { started_.start(); }
    std::int64_t elapsedMs() const override { return started_.elapsed(); }
    std::unique_ptr<SessionTimer> start(std::int64_t ms, std::function<void()> fire) override {
        return std::make_unique<SessionClockQtTimer>(ms, std::move(fire));
    }

private:
    QElapsedTimer started_;
};

}  // namespace

std::shared_ptr<SessionClock> systemSessionClock() {
    static const std::shared_ptr<SessionClock> clock = std::make_shared<SystemSessionClock>();
    return clock;
}

}  // namespace brimwell::desktop::sessions
