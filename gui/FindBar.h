// A row that finds text: a field, what the last search found, Previous and Next, and for a bar
// that can be put away, a close button (Esc in the field closes it too). Return finds the next
// match, Shift+Return the previous one. The window has two: Find in Tree and Find in Log.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

class FindBar final : public QWidget {
  Q_OBJECT

 public:
  struct Texts {
    QString label;  // before the field; empty: none
    QString placeholder;
    QString accessibleName;  // of the field
    QString statusName;      // of the search result
    QString previousTip;
    QString nextTip;
    QString closeTip;  // empty: the bar has no close button and stays
  };

  explicit FindBar(const Texts& texts, QWidget* parent = nullptr);

  QLineEdit& field() { return *field_; }
  QString text() const;
  // What the last search found ("Not found", "2 of 5"); cleared when the text changes.
  void setStatus(const QString& status);
  // Shows the bar and puts the focus in its field, its text selected.
  void open();
  // Hides the bar, when it can be closed, and says so.
  void dismiss();

 signals:
  void findRequested(bool backwards);
  void textChanged(const QString& text);
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field_ = nullptr;
  QLabel* status_ = nullptr;
  bool closable_ = false;
};
