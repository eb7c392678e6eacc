#pragma once

#include <QObject>
#include <chrono>

#include "app/platform/FileManagerService.h"

namespace glimmet {

// org.freedesktop.FileManager1.ShowItems on the session bus (started on demand by the bus when a
// file manager provides it), asked without waiting for the answer. A call that gets none within
// `callTimeout` counts as unanswered: the file manager may still be starting, and asking another
// way would show the items twice.
class DBusFileManagerService final : public FileManagerService {
  public:
    static constexpr std::chrono::milliseconds callTimeout{2000};
    void showItems(const std::vector<std::string>& fileURIs, std::function<void(Answer)> done) override;

  private:
    // Parent of the pending calls: they end with the service.
    QObject calls_;
};

}  // namespace glimmet
