#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/support/BilingualText.h"

namespace glimmet {

// The system's on-device translation with installed language packs. A session is either made
// directly for an installed pair (where the system allows it) or handed to a host window that runs
// the system's translation task for a configuration. Everything runs on the main thread; every
// answer arrives later through its callback, on the main thread.
class OnDeviceTranslation {
  public:
    enum class Availability { installed, supported, unsupported };

    // The system's translation error values; `cancelled` is the system's own cancellation.
    enum class ErrorKind {
        unsupportedSourceLanguage,
        unsupportedTargetLanguage,
        unsupportedLanguagePairing,
        unableToIdentifyLanguage,
        nothingToTranslate,
        internalError,
        notInstalled,
        alreadyCancelled,
        cancelled,
        other,
    };
    struct Failure {
        ErrorKind kind = ErrorKind::other;
        std::string description;  // the system's text, for `other`
        bool operator==(const Failure&) const = default;
    };
    struct Response {
        std::string targetText;
        std::string sourceLanguage;  // may be empty
        std::string targetLanguage;  // may be empty
        bool operator==(const Response&) const = default;
    };
    using Outcome = std::variant<Response, Failure>;

    // What a host runs its translation task with. Setting, changing or invalidating it makes the
    // host run the task again and hand over a new session.
    struct Configuration {
        std::optional<std::string> source;
        std::string target;
        std::uint64_t version = 0;

        void invalidate() { ++version; }
        bool operator==(const Configuration&) const = default;
    };

    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    class Session {
      public:
        virtual ~Session() = default;
        // Calls `done` exactly once.
        virtual void translate(const std::string& text, std::function<void(Outcome)> done) = 0;
        // Makes a running translate() end (with a failure or, if it was done, its response).
        virtual void cancel() = 0;
    };

    // The hidden host of requests that no window on screen serves: a panel of one point that never
    // takes focus and ignores the mouse.
    class FallbackHost {
      public:
        virtual ~FallbackHost() = default;
        virtual void setConfiguration(const std::optional<Configuration>& configuration) = 0;
        virtual Point origin() const = 0;
        virtual void moveTo(Point origin) = 0;
        virtual bool isVisible() const = 0;
        // Shows it behind every window of its level.
        virtual void orderBack() = 0;
        virtual void close() = 0;
    };

    using SessionHandler = std::function<void(std::shared_ptr<Session>)>;

    // A language pack as the system ships it: one direction of a pair and what installs it.
    struct LanguagePack {
        std::string source;  // language codes ("en", "es")
        std::string target;
        std::string package;
        bool installed = false;
        bool operator==(const LanguagePack&) const = default;
    };

    virtual ~OnDeviceTranslation() = default;

    // The user text when on-device translation cannot work on this system at all.
    virtual std::optional<BilingualText> unavailableReason() const = 0;
    // Whether sessions can be made directly for an installed pair.
    virtual bool supportsDirectSessions() const = 0;
    virtual void availability(const std::string& source, const std::string& target,
                              std::function<void(Availability)> done) = 0;
    virtual std::shared_ptr<Session> makeDirectSession(const std::string& source,
                                                       const std::string& target) = 0;
    // Null where there is no such window.
    virtual std::unique_ptr<FallbackHost> makeFallbackHost(Point origin, SessionHandler onSession) = 0;
    // The bottom-left corner of the main screen's visible area; none without a screen.
    virtual std::optional<Point> mainScreenVisibleOrigin() const = 0;

    // False where no host window can run the system's translation task: a request that no direct
    // session serves then ends with what the user can do about it, not with a wait.
    virtual bool hostsSessions() const { return true; }
    // The package that brings the language pack of a pair, where packs come as packages.
    virtual std::optional<std::string> languagePackPackage(const std::string& source,
                                                           const std::string& target) const {
        static_cast<void>(source);
        static_cast<void>(target);
        return std::nullopt;
    }
    // The packs that translate into `target`, installed or not; `done` once, later.
    virtual void languagePacks(const std::string& target,
                               std::function<void(std::vector<LanguagePack>)> done) {
        static_cast<void>(target);
        done({});
    }
};

}  // namespace glimmet
