#pragma once

#include <functional>
#include <memory>

namespace glimmet {

// What a callback holds of an object it must not keep alive: a finder that gives the object, or
// nullptr once its destructor called `release()` (first, before its members go).
template <typename T>
class WeakSelf final {
  public:
    explicit WeakSelf(T* self) : self_(std::make_shared<T*>(self)) {}
    WeakSelf(const WeakSelf&) = delete;
    WeakSelf& operator=(const WeakSelf&) = delete;

    void release() { *self_ = nullptr; }

    std::function<T*()> finder() const {
        std::weak_ptr<T*> weak = self_;
        return [weak]() -> T* {
            const auto alive = weak.lock();
            return alive ? *alive : nullptr;
        };
    }

  private:
    std::shared_ptr<T*> self_;
};

}  // namespace glimmet
