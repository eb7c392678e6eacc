#pragma once

namespace glimmet {

// Full access to the user's reminders.
class RemindersAccess {
  public:
    struct RequestResult {
        bool granted = false;
        // The request ended in an error rather than an answer.
        bool failed = false;
    };

    virtual ~RemindersAccess() = default;

    virtual bool hasFullAccess() = 0;
    virtual RequestResult requestFullAccess() = 0;
};

}  // namespace glimmet
