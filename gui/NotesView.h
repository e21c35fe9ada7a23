// The system log's notes of the open project's runs, one line per kind with a count: a large
// old project writes tens of thousands of the same few notes ("*** File has multiple
// references to same object. ***"), which say more as "Objects referred to more than once:
// 62,176" than as a flood. Each line's tooltip is the first note of its kind as written.
#pragma once

#include <QHash>
#include <QString>
#include <QTreeWidget>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class NotesView final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit NotesView(QWidget* parent = nullptr);

  // What a note is about, as its line names it: the model's notes by what they mean, any
  // other by its words before the first path ("Couldn't Copy"), or its first line.
  static QString kindOf(std::string_view note);

  void addNotes(const std::vector<std::string>& notes);
  void clearNotes();
  // Every note counted so far, and how many of one kind; 0 for a kind not seen.
  std::size_t noteCount() const { return total_; }
  std::size_t countOf(const QString& kind) const;

 signals:
  void countChanged(std::size_t notes);

 private:
  std::size_t total_ = 0;
  QHash<QString, QTreeWidgetItem*> items_;
};
