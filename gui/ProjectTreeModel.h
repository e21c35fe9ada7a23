// The project browser's model: a thin QAbstractItemModel that asks the delegate's data-source
// operations for every row below the root it was last given (a project's archive or a
// workspace). Each row shows the window's
// own label (gui/ProjectRow.h: name first, then kind, and an icon), the delegate's description
// as its tooltip, and after a run the mark of what became of its entry.
#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "gui/ProjectRow.h"

class ProjectTreeModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit ProjectTreeModel(const ZQBindleAppDelegate& delegate, QObject* parent = nullptr);
  ~ProjectTreeModel() override;

  // Shows `root` (a project's archive, or a workspace with its projects' archives below it;
  // nullptr: no rows), in one model reset. The model holds every item it has shown until then,
  // so the previous root's nodes stay valid for the views until the reset; they are let go
  // afterwards, off the GUI thread.
  void showRoot(std::shared_ptr<BrowserItem> root);
  const std::shared_ptr<BrowserItem>& root() const { return shownRoot_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // How the last run marks each item; an empty function marks none. The rows shown so far
  // are told that they changed.
  using MarkOf = std::function<projectrow::Mark(const BrowserItem*)>;
  void setMarks(MarkOf markOf);
  // The delegate's description of the row's item, which --tree prints.
  static constexpr int DescriptionRole = Qt::UserRole + 1;
  // The row's kind ("File"), which its text ends with; empty when the kind alone is the text.
  static constexpr int KindRole = Qt::UserRole + 2;

  // The item an index stands for; nullptr for the invisible root.
  const BrowserItem* itemForIndex(const QModelIndex& index) const;
  // The index reached by taking the child at each row in turn from the invisible root;
  // invalid when a step does not exist.
  QModelIndex indexForRows(const std::vector<int>& rows) const;

 private:
  // One row as the view has asked for it. A node can sit under several parents, so a row is
  // its place in the tree (parent and position), not the item alone.
  struct Row {
    Row* parent = nullptr;
    int row = 0;
    std::shared_ptr<BrowserItem> item;
    bool childrenCounted = false;
    std::vector<std::unique_ptr<Row>> children;  // created lazily, sized when first counted
    QString description;
    bool hasDescription = false;
    std::optional<projectrow::Label> label;
  };

  Row* rowForIndex(const QModelIndex& index) const;
  // Sizes the row's child list the first time it is needed.
  void countChildren(Row& row) const;
  Row* childRow(Row& parent, int row) const;
  const QString& descriptionOf(Row& row) const;
  const projectrow::Label& labelOf(Row& row) const;
  // Tells the views that every row made so far changed.
  void rowsChanged(Row& row);

  const ZQBindleAppDelegate& delegate_;
  std::shared_ptr<BrowserItem> shownRoot_;
  mutable std::unique_ptr<Row> root_;
  MarkOf markOf_;
};
