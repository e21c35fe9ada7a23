// Paints a tree row as its label reads: the name in the row's colour, then its kind (the
// model's KindRole, which the text ends with) in a quieter one, so the eye finds the names.
#pragma once

#include <QStyledItemDelegate>

class ProjectRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
