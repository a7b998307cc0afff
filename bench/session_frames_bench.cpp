// Loopback throughput of 256 KiB messages: through session frames (canonical
// encoding and decoding in workers, framing, TLS 1.3) beside the same bytes
// written straight to the TLS socket, measured in the same run.
#include "brimwell_desktop/sessions/session_clock.h"
#include "brimwell_desktop/sessions/session_frames.h"
#include "brimwell_desktop/tests/sessions/await_task.h"
#include "brimwell_desktop/tests/sessions/tls_loopback.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>

namespace {

using brimwell::desktop::sessions::SessionFrames;
namespace sessionbench = brimwell::desktop::sessions::testing;

constexpr qsizetype kSessionBenchPayload = 262'144;

// The event loop that the sockets and coroutines need: made once per process,
// and gone again before the process's own teardown.
void sessionBenchApplication() {
    static int argc = 1;
    static char name[] = "corvel_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QCoreApplication(argc, argv);
        std::atexit([] { delete QCoreApplication::instance(); });
    }
}

// Lets every socket closed by a benchmark go before the next one starts (and
// before the process ends): sockets are deleted later, on the event loop.
void sessionBenchDrain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A message whose canonical form is exactly the payload size.
corvel::sync::CanonicalMap sessionBenchMessage() {
    const QString filler(kSessionBenchPayload - 11, u'a');
    return corvel::sync::CanonicalMap{{"data", filler}};
}

void BM_SessionFramesLoopback(benchmark::State& state) {
    sessionBenchApplication();
    sessionbench::TestTlsListener listener;
    auto [client, server] = listener.connectPair();
    const auto clock = brimwell::desktop::sessions::systemSessionClock();
    auto sender = SessionFrames::create(std::move(client), clock);
    auto receiver = SessionFrames::create(std::move(server), clock);
    const corvel::sync::CanonicalMap message = sessionBenchMessage();
    for (auto _ : state) {
        auto reading = receiver->read();
        auto writing = sender->write(message);
        if (!sessionbench::awaitTask(writing) || !sessionbench::awaitTask(reading)) {
            state.SkipWithError("frame lost");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * (kSessionBenchPayload + 4));
    sender->close();
    receiver->close();
    sender.reset();
    receiver.reset();
    sessionBenchDrain();
}
BENCHMARK(BM_SessionFramesLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawTlsLoopback(benchmark::State& state) {
    sessionBenchApplication();
    sessionbench::TestTlsListener listener;
    auto [client, server] = listener.connectPair();
    const QByteArray bytes(kSessionBenchPayload + 4, 'a');
    for (auto _ : state) {
        client->write(bytes);
        qsizetype received = 0;
        const bool done = sessionbench::spinUntil([&] {
            received += server->readAll().size();
            return received >= bytes.size();
        });
        if (!done) {
            state.SkipWithError("bytes lost");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    client.reset();
    server.reset();
    sessionBenchDrain();
}
BENCHMARK(BM_RawTlsLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
