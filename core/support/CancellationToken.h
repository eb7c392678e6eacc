#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace glimmet {

// A cancellation flag shared by every copy of a token. Any thread may cancel; the
// callbacks registered at that moment run once, on the cancelling thread.
class CancellationToken {
  public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // Blocks up to the duration; true when the token was cancelled meanwhile (or before).
    bool waitFor(std::chrono::nanoseconds duration) const;

    // Keeps a callback registered for as long as it lives. A callback registered on a
    // cancelled token runs at once, on the registering thread.
    class Registration {
      public:
        Registration() = default;
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&&) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

      private:
        friend class CancellationToken;
        Registration(std::weak_ptr<struct CancellationState> state, std::uint64_t id);
        void reset();
        std::weak_ptr<struct CancellationState> state_;
        std::uint64_t id_ = 0;
    };
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    // A token that is cancelled when this one is (and may also be cancelled on its own).
    [[nodiscard]] static std::pair<CancellationToken, Registration> linkedTo(const CancellationToken& parent);

  private:
    std::shared_ptr<struct CancellationState> state_;
};

}  // namespace glimmet
