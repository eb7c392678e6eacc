#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glimmet {

// The desktop's file manager, asked to show items selected in a window of its own. Main thread.
class FileManagerService {
  public:
    enum class Answer {
        shown,
        // No file manager provides the service.
        unavailable,
        // None answered in time: one may still be starting, and shows the items once it runs.
        unanswered,
    };

    virtual ~FileManagerService() = default;
    // `fileURIs` are file:// URIs. Returns at once; `done` gets the answer on the main thread,
    // unless the service is gone by then.
    virtual void showItems(const std::vector<std::string>& fileURIs, std::function<void(Answer)> done) = 0;
};

}  // namespace glimmet
