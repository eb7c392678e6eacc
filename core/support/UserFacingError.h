#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace glimmet {

// Base of every thrown error of the program: what() is the text the user reads.
// logDescription() is the same text as the diagnostic log may hold it: where the user text
// quotes something a server sent (which may echo the selected text), the log form names only
// its length.
class UserFacingError : public std::runtime_error {
  public:
    explicit UserFacingError(const std::string& description)
        : std::runtime_error(description), logDescription_(description) {}
    UserFacingError(const std::string& description, std::string logDescription)
        : std::runtime_error(description), logDescription_(std::move(logDescription)) {}

    const std::string& logDescription() const noexcept { return logDescription_; }

  private:
    std::string logDescription_;
};

// What the log may hold of any caught error: the log form of ours, what() of the others.
inline std::string logDescriptionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.logDescription();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace glimmet
