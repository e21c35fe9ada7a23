/*
 * Tallies notes by kind, one row per kind. Each note is reduced to a kind by kindOf(), which tries
 * a table of known wordings first and then falls back on the note's own words. The hash from kind
 * to row finds the row to raise, and the row itself carries its count. The hash and the rows must
 * be filled and emptied together, and the total is announced once per batch.
 */
#include "gui/NotesView.h"

#include <QHeaderView>

#include <array>

#include "app/SystemLogNotes.h"
#include "gui/DisplayText.h"

namespace {

// Holds the count as a number in column 1; the text there is formatted for reading and is not
// parsed back.
constexpr int kCountRole = Qt::UserRole + 1;

// A note is of this kind when it starts with begins and has contains anywhere in it; the first
// entry that fits wins.
struct Kind {
  std::string_view begins;    // after any leading line feeds
  std::string_view contains;  // empty: anything
  const char* label;
};

// The model's notes (model/PBXArchive.cpp, model/PBXDummyObject.cpp, copier/Listing.cpp).
constexpr std::array<Kind, 10> kKinds{{
    {"*** File has multiple references to same object.", {}, QT_TR_NOOP("Objects referred to more than once")},
    {"Ooops. Object doesn't exist?", {}, QT_TR_NOOP("References to objects the file does not hold")},
    {"Ooops. The objects table lists", {}, QT_TR_NOOP("Object IDs listed more than once")},
    {"Ooops. Object ", "refers to itself", QT_TR_NOOP("Objects that refer to themselves")},
    {"Ooops. Object ", "nested references", QT_TR_NOOP("Objects nested too deeply, cut off")},
    {"Ooops. Attempt to init object with NULL data.", {}, QT_TR_NOOP("Objects without data")},
    {"Ooops. Group ", {}, QT_TR_NOOP("Groups nested too deeply, not listed")},
    {"Ooops. Sub-project ", {}, QT_TR_NOOP("Sub-projects nested too deeply, not listed")},
    {"PBXArchive: ", "falling back on", QT_TR_NOOP("Classes Bindle does not know, read as their base class")},
    {"**********", {}, QT_TR_NOOP("Objects of unknown classes, shown as placeholders")},
}};

}  // namespace

NotesView::NotesView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({tr("Note"), tr("Count")});
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  setTextElideMode(Qt::ElideRight);
  setAccessibleName(tr("Notes on the project file"));
}

QString NotesView::kindOf(std::string_view note) {
  while (!note.empty() && note.front() == '\n') note.remove_prefix(1);
  // A note that fits no entry, such as a "PBXArchive: " one without "falling back on", drops
  // through to the naming below.
  if (systemlognotes::isOddity(note)) {
    for (const Kind& kind : kKinds) {
      if (note.starts_with(kind.begins) &&
          (kind.contains.empty() || note.find(kind.contains) != std::string_view::npos)) {
        return tr(kind.label);
      }
    }
  }
  // Any other note by its words before the first path ("Couldn't Copy /p/a.c: missing" is a
  // "Couldn't Copy"), or its first line when it begins with one.
  note = note.substr(0, note.find('\n'));
  const std::size_t path = note.find(" /");
  // In "Couldn't Copy /p/a.c: missing" the " /" is found at 13, which leaves the 13 characters
  // "Couldn't Copy".
  if (path != std::string_view::npos && path > 0) note = note.substr(0, path);
  return displaytext::fromStd(note);
}

void NotesView::addNotes(const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  for (const std::string& note : notes) {
    const QString kind = kindOf(note);
    // A new kind gets a null pointer here, and through the reference the row made below lands in
    // the hash.
    QTreeWidgetItem*& item = items_[kind];
    if (!item) {
      item = new QTreeWidgetItem(this, {kind});
      item->setToolTip(0, displaytext::fromStd(note).trimmed());
      item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    const std::size_t n = item->data(1, kCountRole).toULongLong() + 1;
    item->setData(1, kCountRole, static_cast<qulonglong>(n));
    item->setText(1, displaytext::count(n));
  }
  total_ += notes.size();
  emit countChanged(total_);
}

void NotesView::clearNotes() {
  clear();
  // clear() has deleted the rows these pointers lead to; left in place, they would dangle for the
  // next addNotes() or countOf().
  items_.clear();
  total_ = 0;
  emit countChanged(0);
}

std::size_t NotesView::countOf(const QString& kind) const {
  // value() gives null for an unknown kind without adding it, as operator[] would.
  const QTreeWidgetItem* item = items_.value(kind);
  return item ? item->data(1, kCountRole).toULongLong() : 0;
}
