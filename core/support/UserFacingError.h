#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "core/support/BilingualText.h"

namespace glimmet {

// Base of every thrown error of the program: what() is the text the user reads (in Chinese), and
// description() the same in the interface's language; an error built from one text alone reads
// the same in both. logDescription() is the text as the diagnostic log may hold it: where the
// user text quotes something a server sent (which may echo the selected text), the log form names
// only its length. The log page is read in the interface's language too, so an error whose log
// form has both languages gives each (logDescription(isChineseUI)).
class UserFacingError : public std::runtime_error {
  public:
    explicit UserFacingError(const std::string& description)
        : std::runtime_error(description),
          english_(description),
          logDescription_(description),
          englishLogDescription_(description) {}
    UserFacingError(const std::string& description, std::string logDescription)
        : std::runtime_error(description),
          english_(description),
          logDescription_(std::move(logDescription)),
          englishLogDescription_(logDescription_) {}
    UserFacingError(const char* description, std::string logDescription)
        : UserFacingError(std::string(description), std::move(logDescription)) {}
    UserFacingError(const BilingualText& description, std::string logDescription)
        : std::runtime_error(description.chinese),
          english_(description.english),
          logDescription_(std::move(logDescription)),
          englishLogDescription_(logDescription_) {}
    UserFacingError(const BilingualText& description, const BilingualText& logDescription)
        : std::runtime_error(description.chinese),
          english_(description.english),
          logDescription_(logDescription.chinese),
          englishLogDescription_(logDescription.english) {}

    const std::string& logDescription() const noexcept { return logDescription_; }
    const std::string& logDescription(bool isChineseUI) const noexcept {
        return isChineseUI ? logDescription_ : englishLogDescription_;
    }
    std::string description(bool isChineseUI) const { return isChineseUI ? std::string(what()) : english_; }

  private:
    std::string english_;
    std::string logDescription_;
    std::string englishLogDescription_;
};

// What the user reads of any caught error, in the interface's language: ours in that language,
// what() of the others.
inline std::string userDescriptionOf(const std::exception_ptr& error, bool isChineseUI) {
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.description(isChineseUI);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return isChineseUI ? "未知错误" : "Unknown error";
    }
}

// What the log may hold of any caught error: the log form of ours, what() of the others.
// `isChineseUI` picks the language of an error whose log form has both, for a line a person reads
// on the logs page.
inline std::string logDescriptionOf(const std::exception_ptr& error, bool isChineseUI) {
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.logDescription(isChineseUI);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

inline std::string logDescriptionOf(const std::exception_ptr& error) {
    return logDescriptionOf(error, true);
}

}  // namespace glimmet
