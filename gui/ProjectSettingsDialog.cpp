/*
 * Edits a list of exclude patterns held only in the list widget's rows. The constructor fills the
 * rows and wires the buttons and keys to addPattern() and removeSelected(), while selection
 * changes drive the Remove button. Nothing is stored here: the result is whatever patterns() reads
 * from the rows.
 */
#include "gui/ProjectSettingsDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// List items aren't editable by default; without the flag neither the edit triggers nor editItem()
// would open an editor.
QListWidgetItem* editableItem(const QString& text) {
  auto* item = new QListWidgetItem(text);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}

}  // namespace

ProjectSettingsDialog::ProjectSettingsDialog(const QString& projectName, const QStringList& patterns, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(tr("Settings for %1").arg(projectName));
  auto* heading = new QLabel(tr("<b>Exclude patterns</b>"));
  auto* explanation = new QLabel(
      tr("Left out of every gather of this project: shell patterns matched against names and paths relative to the "
         "project folder, e.g. *.mov, Tests/Fixtures, Vendor/"));
  explanation->setWordWrap(true);
  explanation->setTextFormat(Qt::PlainText);

  list_ = new QListWidget;
  list_->setAccessibleName(tr("Exclude patterns"));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  for (const QString& pattern : patterns) list_->addItem(editableItem(pattern));
  heading->setBuddy(list_);
  auto* erase = new QAction(tr("Remove"), list_);
  erase->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
  // Limits Delete and Backspace to when the list itself has focus, so inside an open row editor
  // they still edit the text.
  erase->setShortcutContext(Qt::WidgetShortcut);
  connect(erase, &QAction::triggered, this, &ProjectSettingsDialog::removeSelected);
  list_->addAction(erase);

  auto* add = new QPushButton(tr("&Add"));
  add->setToolTip(tr("Add a pattern"));
  remove_ = new QPushButton(tr("&Remove"));
  remove_->setToolTip(tr("Remove the selected patterns"));
  connect(add, &QPushButton::clicked, this, &ProjectSettingsDialog::addPattern);
  connect(remove_, &QPushButton::clicked, this, &ProjectSettingsDialog::removeSelected);
  connect(list_, &QListWidget::itemSelectionChanged, this, &ProjectSettingsDialog::updateButtons);
  auto* side = new QVBoxLayout;
  side->addWidget(add);
  side->addWidget(remove_);
  side->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(list_, 1);
  row->addLayout(side);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Return ends an edit, or presses OK; it never adds a row.
  for (QAbstractButton* button : buttons->buttons()) static_cast<QPushButton*>(button)->setAutoDefault(false);
  add->setAutoDefault(false);
  remove_->setAutoDefault(false);

  // The widgets were made without a parent; installing the layout on the dialog makes it their
  // owner.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(explanation);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);
  resize(520, 360);
  // No selection signal has arrived yet, so the Remove button's first state is set by hand.
  updateButtons();
}

// Rows are read in display order, and repeated patterns are returned as they stand: "*.mov", "",
// "*.mov" gives two entries.
QStringList ProjectSettingsDialog::patterns() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) {
    const QString text = list_->item(i)->text();
    if (!text.isEmpty()) out.append(text);
  }
  return out;
}

// The row must be in the list before it can be edited. If it is left blank, patterns() skips it.
// Selecting it alone means Remove then acts on this row and no earlier selection.
void ProjectSettingsDialog::addPattern() {
  QListWidgetItem* item = editableItem({});
  list_->addItem(item);
  list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
  list_->editItem(item);
}

void ProjectSettingsDialog::removeSelected() {
  // Deleting an item also takes it out of its list. selectedItems() returns a separate list, so
  // the loop isn't disturbed as rows go.
  for (QListWidgetItem* item : list_->selectedItems()) delete item;
  updateButtons();
}

void ProjectSettingsDialog::updateButtons() { remove_->setEnabled(!list_->selectedItems().isEmpty()); }
