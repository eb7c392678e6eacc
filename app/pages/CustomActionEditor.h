#pragma once

#include <QDialog>
#include <functional>
#include <string_view>
#include <vector>

#include "app/models/CustomActionDraft.h"
#include "app/ui/GlimmetTheme.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace glimmet {

class GlimmetButton;
class GlimmetSwitch;
class SurfaceLabel;
class SurfaceRowButton;

// The window-modal editor of one custom action, over its own copy of a draft. It checks the draft
// as it is typed and hands the action to store to `onSave`; closing it is the caller's business.
// Return saves a valid draft (in the template it makes a new line), Escape cancels.
class CustomActionEditor final : public QDialog {
  public:
    static constexpr QSize fixedSize{540, 640};
    // The symbol grid, in order.
    static const std::vector<std::string_view>& gridSymbols();

    CustomActionEditor(CustomActionDraft draft, bool isChineseUI,
                       std::function<void(const CustomActionConfig&)> onSave, std::function<void()> onCancel,
                       QWidget* parent = nullptr);
    ~CustomActionEditor() override;

    const CustomActionDraft& draft() const { return draft_; }
    bool canSave() const;
    // Save and Cancel as their buttons do.
    void save();
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Keeps the wrapping hints as tall as their lines at the width they were given.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void addHeader(QBoxLayout& column, const GlimmetTheme& theme);
    void addForm(QBoxLayout& column, const GlimmetTheme& theme);
    void addFooter(QBoxLayout& column, const GlimmetTheme& theme);
    void addIconSection(QBoxLayout& form, const GlimmetTheme& theme);
    void addMatchSection(QBoxLayout& form, const GlimmetTheme& theme);
    void addKindSections(QBoxLayout& form, const GlimmetTheme& theme);
    void addTemplateSection(QBoxLayout& form, const GlimmetTheme& theme);
    void fitTemplateHeight();
    // Shows what follows the draft: badge, cells, chips, sections, texts, validation and Save.
    void refresh();

    CustomActionDraft draft_;
    const bool zh_;
    std::function<void(const CustomActionConfig&)> onSave_;
    std::function<void()> onCancel_;

    QLabel* badgeSymbol_ = nullptr;
    QLineEdit* iconField_ = nullptr;
    std::vector<QAbstractButton*> symbolCells_;
    std::vector<QAbstractButton*> matchChips_;
    QWidget* outputSection_ = nullptr;
    SurfaceLabel* templateTitle_ = nullptr;
    SurfaceRowButton* insertButton_ = nullptr;
    QPlainTextEdit* templateEdit_ = nullptr;
    SurfaceLabel* templateHint_ = nullptr;
    QWidget* validationLine_ = nullptr;
    SurfaceLabel* validationText_ = nullptr;
    GlimmetButton* saveButton_ = nullptr;
};

}  // namespace glimmet
