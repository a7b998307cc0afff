#include "brimwell_desktop/composition/owner_handoff.h"

#include <QCoreApplication>

#include <memory>

namespace brimwell::desktop {

OwnerHandoff::OwnerHandoff(Actions actions) : actions_(std::move(actions)) {}

std::expected<QFuture<ServiceOutcome>, OwnerHandoffBusy> OwnerHandoff::close() {
    if (closing_) {
        return *closing_;
    }
    if (!actions_.canClose()) {
        return std::unexpected(OwnerHandoffBusy{});
    }
    auto promise = std::make_shared<QPromise<ServiceOutcome>>();
    promise->start();
    closing_ = promise->future();

    actions_.detach();
    // Continuations run on the main thread, whichever thread finishes a close; they hold what
    // they need, so a hand-off outlives the composition that began it.
    // Sessions and record sync close together; the first failure, in that order, wins.
    struct Pair {
        std::optional<ServiceOutcome> sessions;
        std::optional<ServiceOutcome> recordSync;
    };
    auto pair = std::make_shared<Pair>();
    auto closeWorkspace = actions_.closeWorkspace;
    const auto settle = [pair, promise, closeWorkspace] {
        if (!pair->sessions || !pair->recordSync) {
            return;
        }
        const ServiceOutcome first = !*pair->sessions ? *pair->sessions : *pair->recordSync;
        if (!first) {
            promise->addResult(first);
            promise->finish();
            return;
        }
        closeWorkspace().then(
            QCoreApplication::instance(), [promise](QFuture<ServiceOutcome> closed) {
                promise->addResult(futureValue(
                    closed,
                    ServiceOutcome(std::unexpected(QStringLiteral("workspace_close_cancelled")))));
                promise->finish();
            });
    };
    const auto cancelled = ServiceOutcome(std::unexpected(QStringLiteral("close_cancelled")));
    actions_.closeSessions().then(QCoreApplication::instance(),
                                  [pair, settle, cancelled](QFuture<ServiceOutcome> done) {
                                      pair->sessions = futureValue(done, cancelled);
                                      settle();
                                  });
    actions_.closeRecordSync().then(QCoreApplication::instance(),
                                    [pair, settle, cancelled](QFuture<ServiceOutcome> done) {
                                        pair->recordSync = futureValue(done, cancelled);
                                        settle();
                                    });
    return *closing_;
}

}  // namespace brimwell::desktop
