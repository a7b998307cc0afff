#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace corvel::base {

// Keeps a callback registered with CancellationToken::onCancelled. Destroying
// it (or reset()) unregisters the callback; if the callback is running on
// another thread at that moment, the destructor waits for it to return, so the
// callback may safely refer to the registration's owner.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    void reset() { callback_.reset(); }

private:
    friend class CancellationToken;
    using Callback = std::stop_callback<std::function<void()>>;
    explicit CancellationRegistration(std::unique_ptr<Callback> callback)
        : callback_(std::move(callback)) {}
    std::unique_ptr<Callback> callback_;
};

// A cheap, copyable view of one cancellation flag that the work being
// cancelled polls or subscribes to. A default-constructed token is never
// cancelled. All members are thread-safe.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const noexcept { return token_.stop_requested(); }

    // Runs callback exactly once when cancellation is requested, on the
    // cancelling thread, or right here if it already has been. It must not
    // throw. The callback stays registered as long as the returned object lives.
    [[nodiscard]] CancellationRegistration onCancelled(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::stop_token token) : token_(std::move(token)) {}
    std::stop_token token_;
};

// Owns the flag: the one who may cancel keeps the source and hands out tokens.
// Copies of a source share the flag.
class CancellationSource {
public:
    CancellationSource() = default;

    // Sets the flag and runs the registered callbacks; later calls do nothing.
    void cancel() noexcept { source_.request_stop(); }
    bool isCancelled() const noexcept { return source_.stop_requested(); }
    CancellationToken token() const noexcept { return CancellationToken(source_.get_token()); }

private:
    std::stop_source source_;
};

}  // namespace corvel::base
