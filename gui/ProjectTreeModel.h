// The project browser's model: a thin QAbstractItemModel that asks the delegate's four
// data-source operations for everything it shows.
#pragma once

#include <QAbstractItemModel>

#include <memory>
#include <vector>

#include "app/ZQBindleAppDelegate.h"

class ProjectTreeModel final : public QAbstractItemModel, public OutlineView {
  Q_OBJECT

 public:
  explicit ProjectTreeModel(const ZQBindleAppDelegate& delegate, QObject* parent = nullptr);
  ~ProjectTreeModel() override;

  // Drops every cached row: the items they hold may belong to an archive the delegate is
  // giving up.
  void reloadData() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The item an index stands for; nullptr for the invisible root.
  const BrowserItem* itemForIndex(const QModelIndex& index) const;

 private:
  // One row as the view has asked for it. A node can sit under several parents, so a row is
  // its place in the tree (parent and position), not the item alone.
  struct Row {
    Row* parent = nullptr;
    int row = 0;
    std::shared_ptr<BrowserItem> item;
    bool childrenCounted = false;
    std::vector<std::unique_ptr<Row>> children;  // created lazily, sized when first counted
    QString text;
    bool hasText = false;
  };

  Row* rowForIndex(const QModelIndex& index) const;
  // Sizes the row's child list from the delegate the first time it is needed.
  void countChildren(Row& row) const;
  Row* childRow(Row& parent, int row) const;

  const ZQBindleAppDelegate& delegate_;
  mutable std::unique_ptr<Row> root_;
};
