#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "app/platform/SingleInstanceChannel.h"

namespace glimmet {

// The single-instance channel on the D-Bus session bus: the running instance owns a well-known
// name and answers "activate" and "openURLs"; a second start calls one of them and exits.
class DBusSingleInstanceChannel final : public SingleInstanceChannel {
  public:
    static constexpr const char* serviceName = "app.harbisle.glimmet";
    static constexpr const char* objectPath = "/app/harbisle/glimmet";
    static constexpr const char* interfaceName = "app.harbisle.glimmet.Instance";

    DBusSingleInstanceChannel();
    ~DBusSingleInstanceChannel() override;

    bool listen(Handlers handlers) override;
    bool forward(const std::vector<std::string>& urls) override;

  private:
    class Endpoint;
    std::unique_ptr<Endpoint> endpoint_;
};

}  // namespace glimmet
