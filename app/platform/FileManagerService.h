#pragma once

#include <string>
#include <vector>

namespace glimmet {

// The desktop's file manager, asked to show items selected in a window of its own. Main thread.
class FileManagerService {
  public:
    virtual ~FileManagerService() = default;
    // `fileURIs` are file:// URIs. False when no file manager took them (no service answered).
    virtual bool showItems(const std::vector<std::string>& fileURIs) = 0;
};

}  // namespace glimmet
