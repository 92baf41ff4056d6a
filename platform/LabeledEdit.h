#pragma once
// TLabeledEdit: a one-line edit whose caption label stands above it, with an Exit event that
// fires when the input focus moves from the edit to another control of the same window (not when
// the whole window loses the focus, for instance to a message box).

#include <QLineEdit>

class QLabel;

class TLabeledEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TLabeledEdit(QWidget* parent = nullptr);

    // The caption label, or null when none was attached.
    QLabel* EditLabel() const { return editLabel_; }
    void SetEditLabel(QLabel* label);

  signals:
    void exited();

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QLabel* editLabel_ = nullptr;
};
