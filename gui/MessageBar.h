// A bar above the tree that says why the last project could not be opened, or tells what the
// run opened in place of the path given; it stays until it is dismissed or the next run begins.
#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

class MessageBar final : public QFrame {
  Q_OBJECT

 public:
  explicit MessageBar(QWidget* parent = nullptr);

  void showError(const QString& text);
  void showInformation(const QString& text);
  void dismiss();
  QString text() const;
  bool isError() const { return error_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void present(const QString& text, bool error);
  void restyle();

  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
  QToolButton* close_ = nullptr;
  bool error_ = true;
};
