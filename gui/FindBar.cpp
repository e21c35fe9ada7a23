/*
 * Turns typing, Return and button clicks into signals, and does no searching itself. Whoever owns
 * the bar answers findRequested or textChanged and reports back through setStatus. closable_,
 * settled once in the constructor by whether closeTip is empty, decides if there is a close button
 * and if Esc and dismiss have any effect.
 */
#include "gui/FindBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace {

// The button shows only an icon, so its tip also serves as the name for screen readers. It has no
// parent until the caller's layout takes it in.
QToolButton* toolButton(QStyle::StandardPixmap icon, const QString& tip, const QWidget* style) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setIcon(style->style()->standardIcon(icon));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  return button;
}

}  // namespace

FindBar::FindBar(const Texts& texts, QWidget* parent) : QWidget(parent), closable_(!texts.closeTip.isEmpty()) {
  field_ = new QLineEdit;
  field_->setPlaceholderText(texts.placeholder);
  field_->setClearButtonEnabled(true);
  field_->setAccessibleName(texts.accessibleName);
  field_->installEventFilter(this);
  status_ = new QLabel;
  status_->setAccessibleName(texts.statusName);
  QToolButton* previous = toolButton(QStyle::SP_ArrowUp, texts.previousTip, this);
  QToolButton* next = toolButton(QStyle::SP_ArrowDown, texts.nextTip, this);
  // returnPressed carries no modifiers, so Shift is read from the application as the signal
  // arrives.
  connect(field_, &QLineEdit::returnPressed, this,
          [this] { emit findRequested(QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Cleared before the signal goes out, so a status that a listener sets in reply is not wiped.
    status_->clear();
    emit textChanged(text);
  });
  connect(next, &QToolButton::clicked, this, [this] { emit findRequested(false); });
  connect(previous, &QToolButton::clicked, this, [this] { emit findRequested(true); });

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  if (!texts.label.isEmpty()) row->addWidget(new QLabel(texts.label));
  row->addWidget(field_, 1);
  row->addWidget(status_);
  row->addWidget(previous);
  row->addWidget(next);
  if (closable_) {
    QToolButton* close = toolButton(QStyle::SP_TitleBarCloseButton, texts.closeTip, this);
    connect(close, &QToolButton::clicked, this, &FindBar::dismiss);
    row->addWidget(close);
  }
}

QString FindBar::text() const { return field_->text(); }

void FindBar::setStatus(const QString& status) { status_->setText(status); }

void FindBar::open() {
  show();
  field_->setFocus();
  // Selected text is replaced by the first character typed, so a new search needs no deleting.
  field_->selectAll();
}

void FindBar::dismiss() {
  if (!closable_) return;
  hide();
  emit closed();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (closable_ && watched == field_ &&
      (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    // Esc in the field closes the bar, even while Esc is also a shortcut (Cancel Gather).
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Esc arrives twice. Accepting the ShortcutOverride tells Qt to send the key to the field
      // rather than fire a shortcut; the KeyPress that follows then closes the bar and is
      // swallowed by returning true.
      event->accept();
      if (event->type() == QEvent::KeyPress) dismiss();
      return event->type() == QEvent::KeyPress;
    }
  }
  return QWidget::eventFilter(watched, event);
}
