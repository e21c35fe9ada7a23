#include "gui/ProjectTreeModel.h"

#include <QColor>
#include <QFileInfo>
#include <QThreadPool>

#include "model/PBXProject.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

ProjectTreeModel::ProjectTreeModel(const ZQBindleAppDelegate& delegate, QObject* parent)
    : QAbstractItemModel(parent), delegate_(delegate), root_(std::make_unique<Row>()) {}

ProjectTreeModel::~ProjectTreeModel() = default;

void ProjectTreeModel::showRoot(std::shared_ptr<BrowserItem> root) {
  beginResetModel();
  std::shared_ptr<Row> previous(std::move(root_));
  std::shared_ptr<BrowserItem> previousRoot = std::exchange(shownRoot_, std::move(root));
  root_ = std::make_unique<Row>();
  endResetModel();
  // A big project's graph takes a while to free; the window need not wait for it.
  if (previousRoot || !previous->children.empty()) {
    QThreadPool::globalInstance()->start([previous = std::move(previous), previousRoot]() mutable {
      previous.reset();
      previousRoot.reset();
#if defined(__GLIBC__)
      // Hands the freed graph's pages back, so the window's memory returns after a run.
      malloc_trim(0);
#endif
    });
  }
}

ProjectTreeModel::Row* ProjectTreeModel::rowForIndex(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Row*>(index.internalPointer()) : root_.get();
}

const BrowserItem* ProjectTreeModel::itemForIndex(const QModelIndex& index) const {
  return rowForIndex(index)->item.get();
}

QModelIndex ProjectTreeModel::indexForRows(const std::vector<int>& rows) const {
  QModelIndex at;
  for (const int row : rows) {
    at = index(row, 0, at);
    if (!at.isValid()) return {};
  }
  return at;
}

void ProjectTreeModel::countChildren(Row& row) const {
  if (row.childrenCounted) return;
  row.childrenCounted = true;
  // The invisible root's one child is the archive or the workspace; before the first run, or
  // for a project that could not be read, there is none and the browser shows no rows.
  std::int32_t n = row.parent ? delegate_.outlineViewNumberOfChildrenOfItem(row.item.get()) : (shownRoot_ ? 1 : 0);
  row.children.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
}

ProjectTreeModel::Row* ProjectTreeModel::childRow(Row& parent, int row) const {
  countChildren(parent);
  if (row < 0 || static_cast<std::size_t>(row) >= parent.children.size()) return nullptr;
  std::unique_ptr<Row>& child = parent.children[static_cast<std::size_t>(row)];
  if (!child) {
    child = std::make_unique<Row>();
    child->parent = &parent;
    child->row = row;
    // The delegate answers the invisible root from its own field, which a run may be
    // replacing; the model answers it from the root it was given.
    child->item = parent.parent ? delegate_.outlineViewChildOfItem(row, parent.item.get()) : shownRoot_;
  }
  return child.get();
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || (parent.isValid() && parent.column() != 0)) return {};
  Row* child = childRow(*rowForIndex(parent), row);
  return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ProjectTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  Row* parentRow = static_cast<Row*>(child.internalPointer())->parent;
  if (!parentRow || !parentRow->parent) return {};
  return createIndex(parentRow->row, 0, parentRow);
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  Row* row = rowForIndex(parent);
  if (row->parent && !delegate_.outlineViewIsItemExpandable(row->item.get())) return 0;
  countChildren(*row);
  return static_cast<int>(row->children.size());
}

int ProjectTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool ProjectTreeModel::hasChildren(const QModelIndex& parent) const {
  if (parent.column() > 0) return false;
  Row* row = rowForIndex(parent);
  if (!row->parent) return rowCount(parent) > 0;
  return delegate_.outlineViewIsItemExpandable(row->item.get());
}

const QString& ProjectTreeModel::descriptionOf(Row& row) const {
  if (!row.hasDescription) {
    row.description = QString::fromStdString(delegate_.outlineViewObjectValueForItem(row.item.get()));
    row.hasDescription = true;
  }
  return row.description;
}

const projectrow::Label& ProjectTreeModel::labelOf(Row& row) const {
  if (!row.label) {
    row.label = row.item ? projectrow::labelOf(*row.item) : projectrow::Label{};
    // The project object stores no name of its own: it is known by its package's, the archive
    // row above it. Its main group mostly has none either, and is known by what it is.
    const BrowserItem* above = row.parent ? row.parent->item.get() : nullptr;
    const auto* archive = dynamic_cast<const PBXArchive*>(above);
    const auto* project = dynamic_cast<const PBXProject*>(above);
    if (row.label->name.isEmpty() && archive && row.item.get() == archive->rootObject().get()) {
      row.label->name = QFileInfo(QString::fromStdString(archive->projectPath())).completeBaseName();
    } else if (row.label->name.isEmpty() && project && row.item.get() == project->mainGroup().get()) {
      row.label->kind = tr("Main group");
    }
  }
  return *row.label;
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  Row* row = rowForIndex(index);
  const auto mark = [&] { return markOf_ ? markOf_(row->item.get()) : projectrow::Mark::None; };
  switch (role) {
    case Qt::DisplayRole:
      return projectrow::text(labelOf(*row));
    case Qt::ToolTipRole:
    case DescriptionRole:
      return descriptionOf(*row);
    case Qt::DecorationRole:
      return projectrow::icon(labelOf(*row), mark());
    case Qt::ForegroundRole: {
      // The mark in colour as well as in the icon: red for what the gather could not copy.
      const projectrow::Mark shown = mark();
      if (shown == projectrow::Mark::Missing || shown == projectrow::Mark::Failed) return QColor(0xd0, 0x2b, 0x2b);
      return {};
    }
    case Qt::AccessibleTextRole: {
      // What a screen reader says: the label, then the mark, which the icon alone shows.
      const QString marked = projectrow::markText(mark());
      const QString label = projectrow::text(labelOf(*row));
      return marked.isEmpty() ? label : tr("%1, %2").arg(label, marked);
    }
    case Qt::AccessibleDescriptionRole:
      return descriptionOf(*row);
    case KindRole:
      return labelOf(*row).name.isEmpty() ? QString() : labelOf(*row).kind;
    default:
      return {};
  }
}

void ProjectTreeModel::setMarks(MarkOf markOf) {
  markOf_ = std::move(markOf);
  rowsChanged(*root_);
}

void ProjectTreeModel::rowsChanged(Row& row) {
  bool any = false;
  for (const std::unique_ptr<Row>& child : row.children) {
    if (!child) continue;
    any = true;
    rowsChanged(*child);
  }
  if (!any || row.children.empty()) return;
  const QModelIndex parent = row.parent ? createIndex(row.row, 0, &row) : QModelIndex();
  emit dataChanged(index(0, 0, parent), index(static_cast<int>(row.children.size()) - 1, 0, parent),
                   {Qt::DecorationRole, Qt::ForegroundRole, Qt::AccessibleTextRole});
}

QVariant ProjectTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return tr("Project");
  return {};
}
