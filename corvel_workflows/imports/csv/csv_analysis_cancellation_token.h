#pragma once

#include <atomic>

namespace corvel::workflows {

// The wizard's request to stop a CSV analysis. The wizard owns it and cancels it, possibly from
// another thread than the one running the analysis; the analysis steps only read it.
class CsvAnalysisCancellationToken {
public:
    CsvAnalysisCancellationToken() = default;
    CsvAnalysisCancellationToken(const CsvAnalysisCancellationToken&) = delete;
    CsvAnalysisCancellationToken& operator=(const CsvAnalysisCancellationToken&) = delete;

    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

// A missing token is never cancelled.
inline bool csvAnalysisCancelled(const CsvAnalysisCancellationToken* token) noexcept {
    return token != nullptr && token->isCancelled();
}

}  // namespace corvel::workflows
