#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace glimmet {

// Key-downs aimed at the program's own windows, seen before any control gets them. Key codes are
// the stored virtual key codes, flags the input-event modifier bits (shift 0x20000, control
// 0x40000, option 0x80000, command 0x100000, caps lock 0x10000). Main thread.
class LocalKeyMonitor {
  public:
    // Returns true to swallow the key.
    using Handler = std::function<bool(std::uint32_t keyCode, std::uint64_t flags)>;
    // The installed monitor; destroying it removes it.
    class Token {
      public:
        virtual ~Token() = default;
    };

    virtual ~LocalKeyMonitor() = default;
    // None when no monitor can be installed.
    virtual std::unique_ptr<Token> install(Handler handler) = 0;
};

}  // namespace glimmet
