/*
 * Draws one tree row in two colours by splitting the display text at the kind it ends with. The
 * style paints the row first with its text blanked, then the name part and the kind are drawn on
 * top, side by side. Rows that can't be split go to the base class whole.
 */
#include "gui/ProjectRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include "gui/ProjectTreeModel.h"

void ProjectRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString kind = index.data(ProjectTreeModel::KindRole).toString();
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  // A row known by its kind alone has an empty KindRole, so it lands here and keeps the standard
  // look.
  if (kind.isEmpty() || !text.endsWith(kind) || text.size() == kind.size()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The row without its text, then the text in two colours, elided as one.
  opt.text.clear();
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
  // The separator stays with the name: "main.c — File" has 13 characters, less 4 for "File",
  // leaving "main.c — ".
  const QString name = text.left(text.size() - kind.size());
  const bool selected = opt.state.testFlag(QStyle::State_Selected);
  const QPalette::ColorGroup group = opt.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
  QColor nameColour =
      selected ? opt.palette.color(group, QPalette::HighlightedText) : opt.palette.color(group, QPalette::Text);
  // A selected row keeps the highlight's text colour, even when marked.
  if (!selected && index.data(Qt::ForegroundRole).canConvert<QColor>()) {
    nameColour = index.data(Qt::ForegroundRole).value<QColor>();
  }
  QColor kindColour = selected ? nameColour : opt.palette.color(group, QPalette::PlaceholderText);
  const QFontMetrics metrics(opt.font);
  const QString shownName = metrics.elidedText(name, Qt::ElideRight, area.width());
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(nameColour);
  painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName);
  const int used = metrics.horizontalAdvance(shownName);
  // An elided name has used up the width, so the kind is dropped.
  if (shownName == name && used < area.width()) {
    const QRect rest = area.adjusted(used, 0, 0, 0);
    painter->setPen(kindColour);
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(kind, Qt::ElideRight, rest.width()));
  }
  painter->restore();
}
