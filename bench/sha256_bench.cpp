#include "corvel_base/crypto/sha256.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

// Compare the 1 MiB figure with `openssl speed -evp sha256 -bytes 16384`;
// the 64-byte case shows the fixed cost per call (context set-up).
void BM_Sha256OneShot(benchmark::State& state) {
    const QByteArray input(static_cast<qsizetype>(state.range(0)), 'x');
    for (auto _ : state) {
        auto digest = corvel::base::Sha256::digest(input);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256OneShot)->Arg(64)->Arg(1 << 20);

}  // namespace
