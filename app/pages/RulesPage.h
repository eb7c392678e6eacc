#pragma once

#include <QScrollArea>
#include <functional>
#include <string>
#include <vector>

#include "app/models/RulesPageModel.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The window the rules page asks for applications through, which answers with their desktop files.
// Tests replace it; the default is the picker of installed applications over the page's window
// (see ApplicationPickerDialog). It returns at once; `chosen` gets the files when the person
// accepts while `page` still exists.
struct RulesPageDialogs {
    std::function<void(QWidget& page, const QString& title, const QString& prompt,
                       std::function<void(std::vector<std::string> files)> chosen)>
        chooseApplications;

    static RulesPageDialogs system(ControlSurface& surface);
};

// The rules page: the rule mode, the protected applications, the mode's application list with the
// running applications as quick-add chips, and the browser-domain rules. Rebuilt from the model.
class RulesPage final : public QWidget {
  public:
    explicit RulesPage(ControlSurface& surface, QWidget* parent = nullptr);
    RulesPage(ControlSurface& surface, RulesPageDialogs dialogs, QWidget* parent = nullptr);
    ~RulesPage() override;

    RulesPageModel& model() { return model_; }
    QWidget* body() const;
    void rebuildNow();
    void presentApplicationPicker();

    static QColor headingColor(const GlimmetTheme& theme);
    static QColor separatorColor(const GlimmetTheme& theme);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    class Content;

    ControlSurface& surface_;
    RulesPageDialogs dialogs_;
    RulesPageModel model_;
    QVBoxLayout layout_;
    QScrollArea scroll_;
    Content* content_ = nullptr;
};

}  // namespace glimmet
