#pragma once

#include <memory>
#include <string>

#include "app/models/AskAITargetsModel.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

class GlimmetTheme;

// The rows of the AI target list, built anew from the model when the targets, the filter, the
// active target or the installed states change. Owns only the signature of what it shows.
class AskAITargetList final : public RebuildingView {
  public:
    explicit AskAITargetList(AskAITargetsModel& model, QWidget* parent = nullptr);

    // Rebuilds after the current event when what the rows show changed.
    void follow(const std::string& signature);

  protected:
    std::unique_ptr<QWidget> build() override;

  private:
    std::unique_ptr<QWidget> row(const AskAITargetConfig& target, const std::string& activeID,
                                 const GlimmetTheme& theme);

    AskAITargetsModel& model_;
    std::string signature_;
};

}  // namespace glimmet
