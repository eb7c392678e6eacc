/*
 * Plays translation sessions, hidden hosts and language pack lookups from tables and queues the
 * test fills. Callbacks run inside the call that asks, except for a translation planned to hang,
 * which waits in its session. Sessions and host records are shared with the test through the lists
 * of the main class, so they can be inspected after the program has let go of them.
 */
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/OnDeviceTranslation.h"

namespace glimmet {

// A session whose answers the test scripts: each translate() takes the next planned answer (an
// absent one hangs until finish() or cancel()); without a plan it answers "T(text)".
class FakeTranslationSession final : public OnDeviceTranslation::Session {
  public:
    using Outcome = OnDeviceTranslation::Outcome;

    FakeTranslationSession(std::optional<std::string> source, std::string target)
        : source(std::move(source)), target(std::move(target)) {}

    void translate(const std::string& text, std::function<void(Outcome)> done) override {
        texts.push_back(text);
        // The answer used without a plan: text "hi" with no source and target "de" gives "T(hi)",
        // an empty source and "de".
        std::optional<Outcome> answer =
            OnDeviceTranslation::Response{"T(" + text + ")", source.value_or(""), target};
        // A planned entry replaces the default even when it is absent, and that is how a hang is
        // scripted: `answer` ends up empty and the callback is kept instead of run.
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer) {
            done(*answer);
        } else {
            // There is room for one hanging callback per session, so end it before the next
            // planned hang.
            pending = std::move(done);
        }
    }
    // A running translation ends with the system's cancellation, as the framework's does.
    void cancel() override {
        // Counts calls, not effects: cancelling an idle session still adds one, while finish()
        // finds nothing to end.
        ++cancels;
        finish(OnDeviceTranslation::Failure{OnDeviceTranslation::ErrorKind::cancelled, {}});
    }

    // Ends a hanging translation; false when none was running.
    bool finish(const Outcome& outcome) {
        if (!pending) {
            return false;
        }
        // Taken out of the member before it runs, so the callback may start another translation on
        // this session without its new pending callback being wiped afterwards.
        auto done = std::move(pending);
        // A moved-from std::function has an unspecified state; only the explicit null makes
        // isHanging() reliably false.
        pending = nullptr;
        done(outcome);
        return true;
    }
    bool isHanging() const { return static_cast<bool>(pending); }

    const std::optional<std::string> source;
    const std::string target;
    std::deque<std::optional<Outcome>> answers;
    std::vector<std::string> texts;
    int cancels = 0;

  private:
    std::function<void(Outcome)> pending;
};

// The hidden host as the test sees it; it stays readable after the bridge dropped the host.
struct FakeFallbackHostRecord {
    OnDeviceTranslation::Point origin;
    bool visible = false;
    bool closed = false;
    int orderBacks = 0;
    int moves = 0;
    // Each value the host was given, in order, absent ones included; the last is the current one.
    std::vector<std::optional<OnDeviceTranslation::Configuration>> configurations;
    OnDeviceTranslation::SessionHandler onSession;

    const std::optional<OnDeviceTranslation::Configuration>& configuration() const {
        // Gives the returned reference something that outlives the call when no configuration was
        // set yet.
        static const std::optional<OnDeviceTranslation::Configuration> none;
        return configurations.empty() ? none : configurations.back();
    }
};

class FakeFallbackHost final : public OnDeviceTranslation::FallbackHost {
  public:
    // The record is shared with the test, so destroying the host does not take its history along.
    // Destruction alone does not set `closed`; only close() does.
    explicit FakeFallbackHost(std::shared_ptr<FakeFallbackHostRecord> record) : record_(std::move(record)) {}
    void setConfiguration(const std::optional<OnDeviceTranslation::Configuration>& configuration) override {
        record_->configurations.push_back(configuration);
    }
    OnDeviceTranslation::Point origin() const override { return record_->origin; }
    void moveTo(OnDeviceTranslation::Point origin) override {
        record_->origin = origin;
        ++record_->moves;
    }
    bool isVisible() const override { return record_->visible; }
    void orderBack() override {
        record_->visible = true;
        ++record_->orderBacks;
    }
    void close() override {
        record_->visible = false;
        record_->closed = true;
    }

  private:
    std::shared_ptr<FakeFallbackHostRecord> record_;
};

// Plays the system's translation framework: availability per pair, direct sessions, hosts.
class FakeOnDeviceTranslation final : public OnDeviceTranslation {
  public:
    std::optional<BilingualText> unavailableReason() const override { return reason; }
    bool supportsDirectSessions() const override { return direct; }
    void availability(const std::string& source, const std::string& target,
                      std::function<void(Availability)> done) override {
        availabilityChecks.emplace_back(source, target);
        // The pair is ordered: a status for {"en", "de"} says nothing about {"de", "en"}, which
        // falls back to `defaultStatus`.
        const auto found = statuses.find({source, target});
        done(found == statuses.end() ? defaultStatus : found->second);
    }
    std::shared_ptr<Session> makeDirectSession(const std::string& source,
                                               const std::string& target) override {
        auto session = std::make_shared<FakeTranslationSession>(source, target);
        // Runs before the caller gets the session, so the test can queue answers in time for the
        // first translate().
        if (prepareSession) {
            prepareSession(*session);
        }
        directSessions.push_back(session);
        return session;
    }
    std::unique_ptr<FallbackHost> makeFallbackHost(Point origin, SessionHandler onSession) override {
        auto record = std::make_shared<FakeFallbackHostRecord>();
        record->origin = origin;
        record->onSession = std::move(onSession);
        // The test reaches the session handler through this record and can hand the program a
        // session by calling it.
        hosts.push_back(record);
        return std::make_unique<FakeFallbackHost>(record);
    }
    std::optional<Point> mainScreenVisibleOrigin() const override { return mainScreenOrigin; }
    bool hostsSessions() const override { return hostsWindows; }
    std::optional<std::string> languagePackPackage(const std::string& source,
                                                   const std::string& target) const override {
        const auto found = packages.find({source, target});
        // The explicit optional gives both branches a common type; std::nullopt and a plain string
        // have none.
        return found == packages.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void languagePacks(const std::string& target,
                       std::function<void(std::vector<LanguagePack>)> done) override {
        packLookups.push_back(target);
        const auto found = packs.find(target);
        // A target without an entry yields an empty list, so the callback runs in either case.
        done(found == packs.end() ? std::vector<LanguagePack>{} : found->second);
    }

    std::optional<std::string> reason;
    bool direct = true;
    Availability defaultStatus = Availability::installed;
    std::map<std::pair<std::string, std::string>, Availability> statuses;
    std::optional<Point> mainScreenOrigin = Point{0, 25};
    std::function<void(FakeTranslationSession&)> prepareSession;
    // False: a system without host windows, whose packs come as packages.
    bool hostsWindows = true;
    std::map<std::pair<std::string, std::string>, std::string> packages;
    std::map<std::string, std::vector<LanguagePack>> packs;
    std::vector<std::string> packLookups;

    std::vector<std::pair<std::string, std::string>> availabilityChecks;
    std::vector<std::shared_ptr<FakeTranslationSession>> directSessions;
    std::vector<std::shared_ptr<FakeFallbackHostRecord>> hosts;
};

}  // namespace glimmet
