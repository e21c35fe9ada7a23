/*
 * Shows one message at a time, an error or a piece of information, in a tinted bar that starts
 * hidden. Both show calls go through present(), which stores the kind, restyles, sets the text and
 * makes the bar visible. The icon and colours are derived from the stored kind and the surrounding
 * palette, and are worked out again whenever the palette changes.
 */
#include "gui/MessageBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

MessageBar::MessageBar(QWidget* parent) : QFrame(parent) {
  // The style sheet built in restyle() selects by this name, so the two must change together or
  // the tint is lost.
  setObjectName("messageBar");
  setAccessibleName(tr("Error message"));
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 6, 4, 6);
  icon_ = new QLabel;
  text_ = new QLabel;
  text_->setWordWrap(true);
  // Plain text, so a message holding < or & shows as written instead of being read as markup.
  text_->setTextFormat(Qt::PlainText);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setAccessibleName(tr("Error text"));
  close_ = new QToolButton;
  close_->setAutoRaise(true);
  close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close_->setToolTip(tr("Dismiss"));
  close_->setAccessibleName(tr("Dismiss message"));
  connect(close_, &QToolButton::clicked, this, &MessageBar::dismiss);
  layout->addWidget(icon_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1);
  layout->addWidget(close_, 0, Qt::AlignTop);
  restyle();
  // An explicit hide keeps the bar out of sight when its parent is first shown; present() brings
  // it up.
  hide();
}

void MessageBar::showError(const QString& text) { present(text, true); }

void MessageBar::showInformation(const QString& text) { present(text, false); }

void MessageBar::present(const QString& text, bool error) {
  // Stored before restyle() runs, which picks the icon and the colours by it.
  error_ = error;
  setAccessibleName(error ? tr("Error message") : tr("Information"));
  text_->setAccessibleName(error ? tr("Error text") : tr("Information text"));
  restyle();
  text_->setText(text);
  QFrame::show();
}

void MessageBar::dismiss() {
  // Emptied as well as hidden, so text() does not go on returning a dismissed message.
  text_->clear();
  hide();
}

QString MessageBar::text() const { return text_->text(); }

void MessageBar::restyle() {
  icon_->setPixmap(
      style()->standardIcon(error_ ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation).pixmap(20, 20));
  // A tint of red (of blue, for information) over the window colour, so the bar reads in a
  // light and in a dark palette.
  const QPalette base = parentWidget() ? parentWidget()->palette() : palette();
  // Lightness runs from 0 to 255: a window colour of #f0f0f0 gives 240 and the light set, #202020
  // gives 32 and the dark one.
  const bool dark = base.color(QPalette::Window).lightness() < 128;
  QColor background, border, foreground;
  if (error_) {
    background = dark ? QColor(0x5c, 0x21, 0x24) : QColor(0xfb, 0xe3, 0xe4);
    border = dark ? QColor(0x9e, 0x3a, 0x3f) : QColor(0xe0, 0x8a, 0x90);
    foreground = dark ? QColor(0xff, 0xe5, 0xe5) : QColor(0x5a, 0x0d, 0x12);
  } else {
    background = dark ? QColor(0x1d, 0x35, 0x57) : QColor(0xe3, 0xee, 0xfb);
    border = dark ? QColor(0x3a, 0x5f, 0x9e) : QColor(0x8a, 0xb0, 0xe0);
    foreground = dark ? QColor(0xe5, 0xf0, 0xff) : QColor(0x0d, 0x2a, 0x5a);
  }
  const QString sheet(QStringLiteral("QFrame#messageBar { background: %1; border: 1px solid %2; border-radius: 4px; }"
                                     "QFrame#messageBar QLabel { color: %3; background: transparent; }")
                          .arg(background.name(), border.name(), foreground.name()));
  // Setting a style sheet changes the palette, which brings this back here: once is enough.
  if (styleSheet() != sheet) setStyleSheet(sheet);
}

void MessageBar::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) restyle();
}
