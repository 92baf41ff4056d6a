#include "platform/LabeledEdit.h"

#include <QFocusEvent>
#include <QLabel>

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent) {}

void TLabeledEdit::SetEditLabel(QLabel* label) {
    editLabel_ = label;
    if (label)
        label->setBuddy(this);
}

void TLabeledEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        emit exited();
}
