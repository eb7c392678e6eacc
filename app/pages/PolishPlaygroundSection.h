#pragma once

#include <QWidget>

#include "app/models/PolishPlaygroundModel.h"

class QLabel;

namespace glimmet {

class GlimmetBadge;
class GlimmetButton;
class GlimmetMonoTag;
class GrowingPlainTextEdit;
class PlaygroundStylePicker;
class SurfacePlate;

// The AI page's live polish playground card over its model: the sample, the style, the run, and
// the streamed result with its timings, or the failure. Built once, so the input keeps its focus.
class PolishPlaygroundSection final : public QWidget {
    Q_OBJECT

  public:
    explicit PolishPlaygroundSection(PolishPlaygroundModel& model, QWidget* parent = nullptr);
    ~PolishPlaygroundSection() override;

    void refresh();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void build();
    void restyle();
    QString text(const char* chinese, const char* english) const;

    PolishPlaygroundModel& model_;
    QLabel* headerSymbol_ = nullptr;
    QLabel* title_ = nullptr;
    GlimmetMonoTag* modelTag_ = nullptr;
    GrowingPlainTextEdit* input_ = nullptr;
    GlimmetButton* swapButton_ = nullptr;
    PlaygroundStylePicker* stylePicker_ = nullptr;
    GlimmetButton* runButton_ = nullptr;
    SurfacePlate* resultPanel_ = nullptr;
    GlimmetMonoTag* resultStyle_ = nullptr;
    GlimmetBadge* resultModel_ = nullptr;
    QLabel* timing_ = nullptr;
    GlimmetButton* copyButton_ = nullptr;
    QLabel* resultBody_ = nullptr;
    SurfacePlate* failureBox_ = nullptr;
    QLabel* failureSymbol_ = nullptr;
    QLabel* failureTitle_ = nullptr;
    QLabel* failureMessage_ = nullptr;
    bool restyling_ = false;
};

}  // namespace glimmet
