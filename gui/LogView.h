// The output log's view and the text storage the delegate appends to.
#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

#include "app/ZQBindleAppDelegate.h"

// A read-only, monospace log that follows its end as text arrives.
class LogView final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);

  // Appends text at the very end, exactly as given, and scrolls to it.
  void appendText(const QString& text);
};

// Collects the appends of a run and hands them to the view in one piece: putting a
// hundred thousand small pieces into a text document one by one is far slower.
class BufferedLog final : public TextStorage {
 public:
  explicit BufferedLog(LogView& view) : view_(view) {}

  void appendString(std::string_view text) override { pending_.append(text); }
  void flush();

 private:
  LogView& view_;
  std::string pending_;
};
