#pragma once

#include <QPlainTextEdit>

namespace glimmet {

// A plain text field that grows with its wrapped lines between a least and a most; past the most
// it scrolls. Reports focus and, when asked to, Return as a submit (Shift+Return still breaks the
// line).
class GrowingPlainTextEdit final : public QPlainTextEdit {
    Q_OBJECT

  public:
    GrowingPlainTextEdit(int minimumLines, int maximumLines, double verticalPadding,
                         QWidget* parent = nullptr);

    void setSubmitsOnReturn(bool submits) { submitsOnReturn_ = submits; }
    // Replaces the text without reporting it as typed; the cursor stays where it was when it can.
    void showText(const QString& text);
    int shownLines() const { return shownLines_; }

  signals:
    void edited(const QString& text);
    void submitted();
    void focusChanged(bool focused);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fitHeight();

    int minimumLines_;
    int maximumLines_;
    double verticalPadding_;
    int shownLines_ = 0;
    bool submitsOnReturn_ = false;
    bool showing_ = false;
};

}  // namespace glimmet
