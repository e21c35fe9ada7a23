// The details of the browser's selected row: its object ID, where the gather finds it and
// whether it collects it, then every key and value of its object data as the project file
// stores them. A value that is an object ID is a link to that object.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <string_view>

#include "plist/PropertyList.h"

class DetailsView final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit DetailsView(QWidget* parent = nullptr);

  // One row above the object data ("Object ID", "Full path", ...).
  struct Fact {
    QString key;
    QString value;
  };
  // Shows the facts, then objData's keys in stored order (arrays and dictionaries as rows
  // that open); `isObjectID` decides which string values are links.
  template <typename IsObjectID>
  void showObject(const QList<Fact>& facts, const plist::PlistRef& objData, IsObjectID isObjectID);
  void clearDetails();

  // The value of the current row, as shown.
  QString currentValue() const;
  void copyCurrentValue() const;

  // The value column's text of the first row with this key at the top level; empty if none.
  QString valueOf(const QString& key) const;

 signals:
  // A link to an object was clicked (or activated with the keyboard).
  void objectLinkActivated(const QString& objectID);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void addValue(QTreeWidgetItem* parent, const QString& key, const plist::PlistValue& value);
  void addMore(QTreeWidgetItem* parent, std::size_t more);
  bool linkAt(QTreeWidgetItem* item) const;
  // The key column as wide as its keys, at most half the view, so a long build
  // setting's name never pushes the values out; a key cut short shows whole in its tooltip.
  void fitColumns();

  std::function<bool(std::string_view)> isObjectID_;
  // The most elements of one array or dictionary shown; a build phase may list thousands.
  static constexpr std::size_t kMaxElements = 1000;
};

template <typename IsObjectID>
void DetailsView::showObject(const QList<Fact>& facts, const plist::PlistRef& objData, IsObjectID isObjectID) {
  isObjectID_ = isObjectID;
  clear();
  for (const Fact& fact : facts) {
    auto* item = new QTreeWidgetItem(this, {fact.key, fact.value});
    item->setToolTip(1, fact.value);
    QFont font = item->font(0);
    font.setItalic(true);
    item->setFont(0, font);
  }
  if (objData && objData->isDictionary()) {
    for (std::size_t i = 0; i < objData->size(); ++i) {
      const std::string_view key = objData->keyAt(i);
      addValue(nullptr, QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), objData->valueAt(i));
    }
  }
  expandToDepth(0);
  fitColumns();
}
