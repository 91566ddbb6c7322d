/*
 * Draws and handles the rows of a list box held in a ListBoxStore. In a hierarchical store, column
 * 0 of each row is shifted right by depth+1 indent steps; the last step holds a folder's expand
 * triangle and is also where a press toggles it. The delegate paints the owner's cell background
 * first, then the triangle, then the stock item in the narrowed rect, and it hit-tests check boxes
 * in that same rect. The view offers each press to CellClick before the fold toggle and stock
 * handling, and NewListView builds the view with its delegate.
 */
#include "ListBoxStore.h"

#include "Events.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

class ListDelegate : public QStyledItemDelegate {
public:
  ListDelegate(ListBoxStore& s, QObject* parent) : QStyledItemDelegate(parent), store(s) {}
  ListBoxStore& store;

  int Indent(const QModelIndex& index) const
  {
    // Flat lists, other columns and rows at or past store.count get no indent; a row at depth 1
    // gets 2 * kListIndent.
    if (!store.hierarchical || index.column() != 0 || static_cast<std::size_t>(index.row()) >= store.count)
      return 0;
    return (store.At(index.row())->depth + 1) * kListIndent;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    // Rows the store does not hold are left blank.
    if (static_cast<std::size_t>(index.row()) >= store.count)
      return;
    ListBox& lb = store.owner;
    if (lb.CellBackgroundPaint) {
      painter->save();
      // The callback draws in cell coordinates: clipped to the cell, with its origin at the cell's
      // top-left corner.
      painter->setClipRect(option.rect);
      painter->translate(option.rect.topLeft());
      Graphics g(*painter, lb.Width(), option.rect.height());
      const int row = index.row(), col = index.column();
      DeliverEvent([&] { lb.CellBackgroundPaint(g, row, col); });
      painter->restore();
    }
    QStyleOptionViewItem o(option);
    const int indent = Indent(index);
    if (indent > 0) {
      ListRow* r = store.At(index.row());
      if (r->folder) {
        // The triangle sits 4 pixels into the step that starts at depth * kListIndent, the same
        // span mousePressEvent treats as the toggle zone.
        const int x = option.rect.left() + r->depth * kListIndent + 4;
        const int cy = option.rect.center().y();
        QPolygon tri;
        // Expanded points down, collapsed points right.
        if (r->expanded)
          tri << QPoint(x, cy - 3) << QPoint(x + 8, cy - 3) << QPoint(x + 4, cy + 3);
        else
          tri << QPoint(x + 1, cy - 5) << QPoint(x + 7, cy) << QPoint(x + 1, cy + 5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(90, 90, 90));
        painter->drawPolygon(tri);
        painter->restore();
      }
      o.rect.setLeft(o.rect.left() + indent);
    }
    QStyledItemDelegate::paint(painter, o, index);
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
  {
    QStyleOptionViewItem o(option);
    // Shifted as in paint, so the check box is found where it was drawn.
    o.rect.setLeft(o.rect.left() + Indent(index));
    const auto t = event->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) &&
        (index.flags() & Qt::ItemIsUserCheckable)) {
      // The box flips on the press, so a reader 100 ms later sees the new
      // state however long the button is held.
      initStyleOption(&o, index);
      const QWidget* w = o.widget;
      const QRect box = (w ? w->style() : QApplication::style())->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, w);
      const auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton && box.contains(me->position().toPoint())) {
        if (t == QEvent::MouseButtonPress) {
          const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
          model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        // Release and double-click inside the box are swallowed too, so the stock delegate cannot
        // flip it a second time.
        return true;
      }
    }
    return QStyledItemDelegate::editorEvent(event, model, o, index);
  }
};

class ListView : public QTreeView {
public:
  explicit ListView(ListBoxStore& s) : store(s) {}
  ListBoxStore& store;

protected:
  void mousePressEvent(QMouseEvent* e) override
  {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid() && static_cast<std::size_t>(idx.row()) < store.count) {
      ListBox& lb = store.owner;
      const QRect r = visualRect(idx);
      const int row = idx.row(), col = idx.column();
      // Offsets inside the clicked cell, as CellClick and the toggle zone expect.
      const int x = e->position().toPoint().x() - r.left(), y = e->position().toPoint().y() - r.top();
      bool handled = false;
      if (lb.CellClick)
        DeliverEvent([&] { handled = lb.CellClick(row, col, x, y); });
      // A CellClick that returns true stops both the fold toggle and the stock selection.
      if (handled)
        return;
      if (store.hierarchical && col == 0 && static_cast<std::size_t>(row) < store.count) {
        ListRow* lr = store.At(row);
        if (lr->folder && x >= lr->depth * kListIndent && x < (lr->depth + 1) * kListIndent) {
          lb.UserToggledExpand(row);
          return;
        }
      }
    }
    QTreeView::mousePressEvent(e);
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override
  {
    // Stock handling runs first; DoubleClick is raised only over an item.
    QTreeView::mouseDoubleClickEvent(e);
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid())
      DeliverEvent(store.owner.DoubleClick);
  }

  void resizeEvent(QResizeEvent* e) override
  {
    QTreeView::resizeEvent(e);
    store.owner.LayoutColumns();
  }
};

} // namespace

QTreeView* NewListView(ListBoxStore& store)
{
  auto* view = new ListView(store);
  // The delegate is parented to the view and goes with it.
  view->setItemDelegate(new ListDelegate(store, view));
  return view;
}
