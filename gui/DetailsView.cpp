/*
 * Fills a two-column tree with an object's facts and data, and makes links of the strings that
 * isObjectID_ accepts. showObject stores that test first, clears the tree, then calls addValue for
 * each key, which calls itself for nested arrays and dictionaries. A link is nothing more than an
 * object ID kept under kLinkRole in column 1: addValue writes it, linkAt looks for it, and the
 * click, activation, hover and menu handlers send it on through objectLinkActivated. Copying works
 * on the current row, whichever column the user is in.
 */
#include "gui/DetailsView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>

#include <algorithm>

#include "gui/DisplayText.h"

namespace {

constexpr int kLinkRole = Qt::UserRole + 1;

// Values are elided in the middle, so a long path keeps its file name in view; keys (build
// settings' names, read from the left) at the end.
class ValueDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Set after the base call, and in place of the view's own ElideRight. It reaches column 1
    // alone, where the constructor installs this delegate.
    option->textElideMode = Qt::ElideMiddle;
  }
};

// The size is passed because a string_view need not end in a null byte.
QString text(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

}  // namespace

DetailsView::DetailsView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({tr("Key"), tr("Value")});
  setUniformRowHeights(true);
  setAlternatingRowColors(true);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  header()->setStretchLastSection(true);
  setTextElideMode(Qt::ElideRight);
  // The view does not take ownership of a delegate, so the parent is what deletes it.
  setItemDelegateForColumn(1, new ValueDelegate(this));
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Without tracking, itemEntered comes only while a mouse button is held, and the cursor would
  // not change on plain hovering.
  setMouseTracking(true);
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 1 && linkAt(item)) emit objectLinkActivated(item->data(1, kLinkRole).toString());
  });
  // The column is ignored here, so that Return follows the link even when the key's cell is the
  // current one.
  connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
    if (linkAt(item)) emit objectLinkActivated(item->data(1, kLinkRole).toString());
  });
  connect(this, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item, int column) {
    viewport()->setCursor(column == 1 && linkAt(item) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = itemAt(at);
    if (!item) return;
    // copyCurrentValue reads the current row, so the row under the pointer has to become current
    // before the menu offers to copy it.
    setCurrentItem(item);
    QMenu menu(this);
    menu.addAction(tr("Copy Value"), this, &DetailsView::copyCurrentValue);
    if (linkAt(item)) {
      menu.addAction(tr("Show Object %1").arg(item->data(1, kLinkRole).toString()), this,
                     [this, item] { emit objectLinkActivated(item->data(1, kLinkRole).toString()); });
    }
    menu.exec(viewport()->mapToGlobal(at));
  });
}

void DetailsView::clearDetails() { clear(); }

// A role that was never set reads back as a null QVariant, which is how a plain value differs from
// a link. A null item is no link.
bool DetailsView::linkAt(QTreeWidgetItem* item) const { return item && !item->data(1, kLinkRole).isNull(); }

// With a null parent the row goes to the top level. kMaxElements applies to each nested array or
// dictionary by itself, while the top-level keys come from showObject's own loop and are not cut.
// An array of 1,200 strings is labelled with its full count, gets rows 0 to 999, and ends with a
// row saying 200 more are not shown.
void DetailsView::addValue(QTreeWidgetItem* parent, const QString& key, const plist::PlistValue& value) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, key);
  item->setToolTip(0, key);
  switch (value.kind()) {
    case plist::PlistValue::Kind::String: {
      const QString shown = text(value.string());
      item->setText(1, shown);
      item->setToolTip(1, shown);
      // An empty std::function throws when called, so it is tested first.
      if (isObjectID_ && isObjectID_(value.string())) {
        item->setData(1, kLinkRole, shown);
        QFont font = item->font(1);
        font.setUnderline(true);
        item->setFont(1, font);
        item->setForeground(1, palette().color(QPalette::Link));
        item->setToolTip(1, tr("Object %1: click to show it").arg(shown));
      }
      break;
    }
    case plist::PlistValue::Kind::Data:
      item->setText(1, QString::fromStdString(plist::describe(&value)));
      break;
    case plist::PlistValue::Kind::Array:
      item->setText(1, value.size() == 1 ? tr("1 item") : tr("%1 items").arg(displaytext::count(value.size())));
      for (std::size_t i = 0; i < value.size() && i < kMaxElements; ++i)
        addValue(item, QString::number(i), value.at(i));
      if (value.size() > kMaxElements) addMore(item, value.size() - kMaxElements);
      break;
    case plist::PlistValue::Kind::Dictionary:
      item->setText(1, value.size() == 1 ? tr("1 key") : tr("%1 keys").arg(displaytext::count(value.size())));
      for (std::size_t i = 0; i < value.size() && i < kMaxElements; ++i) {
        addValue(item, text(value.keyAt(i)), value.valueAt(i));
      }
      if (value.size() > kMaxElements) addMore(item, value.size() - kMaxElements);
      break;
  }
}

// Callers pass a positive number: they call this only when the size exceeds kMaxElements. The row
// is disabled so that it can't be selected like a value.
void DetailsView::addMore(QTreeWidgetItem* parent, std::size_t more) {
  auto* item = new QTreeWidgetItem(parent);
  item->setText(0, QStringLiteral("…"));
  item->setText(1, tr("%1 more not shown").arg(displaytext::count(more)));
  item->setDisabled(true);
}

QString DetailsView::currentValue() const {
  const QTreeWidgetItem* item = currentItem();
  return item ? item->text(1) : QString();
}

void DetailsView::copyCurrentValue() const {
  // With no current row the clipboard keeps what it had.
  if (currentItem()) QApplication::clipboard()->setText(currentValue());
}

// showObject adds the facts before the object's keys, so a fact wins over a key of the same name.
QString DetailsView::valueOf(const QString& key) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    if (topLevelItem(i)->text(0) == key) return topLevelItem(i)->text(1);
  }
  return {};
}

// With keys 400 pixels wide in a 600 pixel viewport, 408 is wanted and 300 given. In a 100 pixel
// viewport half would be 50, and the minimum of 60 wins. A width the user dragged lasts until the
// next resize or showObject.
void DetailsView::fitColumns() {
  const int wanted = sizeHintForColumn(0) + 8;
  header()->resizeSection(0, std::max(60, std::min(wanted, viewport()->width() / 2)));
}

void DetailsView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  fitColumns();
}

void DetailsView::keyPressEvent(QKeyEvent* event) {
  // Taken before the base class sees it, which would copy the current cell, and that may be the
  // key.
  if (event->matches(QKeySequence::Copy)) {
    copyCurrentValue();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}
