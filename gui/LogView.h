// The output log's view: read-only, monospace, following its end as text arrives.
//
// The text is the output log exactly as appended, plus one header block before each run's
// text, which the log's own text (logText(), Save Log As…) leaves out. The lines of failures
// ("Couldn't …", "Cancelled: …", a dry run's "Missing: …") show in the palette's error colour,
// and a filter can hide every other line.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class LogView final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);

  // Appends text at the very end, exactly as given (a run's log arrives in batches of whole
  // lines), and follows it when the view was at the end.
  void appendText(const QString& text);
  // A header line that marks where a run's text begins.
  void appendRunHeader(const QString& title);
  // The output log as appended, without the run headers.
  QString logText() const;
  // Empties the view.
  void clearLog();

  // Shows only the failures' lines (and the run headers).
  void setFailuresOnly(bool on);
  bool failuresOnly() const { return failuresOnly_; }

  // Selects the next (or previous) match of text after (before) the selection, wrapping
  // around; false when there is none. Matches in view are highlighted while text is set.
  bool findText(const QString& text, bool backwards = false);
  void setHighlight(const QString& text);

 signals:
  void failuresOnlyChanged(bool on);

 public:
  // Whether a line of the log (its text after the leading line feed) reports a failure.
  static bool isFailureLine(QStringView line);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // What a block holds, in its user state; a block never marked holds a plain line.
  enum BlockState { Plain = -1, Failure = 1, Header = 2 };

  // Marks the failures among the blocks from firstBlock on, which `text` has just made.
  void markBlocks(int firstBlock, const QString& text);
  void applyVisibility(QTextBlock block) const;
  void restyleFailures();
  void updateHighlights();

  bool failuresOnly_ = false;
  QString highlight_;
};
