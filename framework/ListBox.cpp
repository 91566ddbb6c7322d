/*
 * Implements ListBox over a ListBoxStore: the rows live in the store, and ListModel shows them to
 * a QTreeView as a flat table whose row count is the store's published figure. Mutators edit the
 * store and call Changed. Structural edits mark it stale, and only ApplyDisplay, through Publish,
 * resets the model while keeping the selection and scroll position. listIndex_ is the program's
 * selection, kept in step with the view by SetListIndex and UserSelected; the publishing flag
 * stops selections made by code from coming back as user events.
 */
#include "ListBox.h"

#include "Events.h"
#include "ListBoxStore.h"
#include "Window.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace {
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

class ListModel : public QAbstractTableModel {
public:
  explicit ListModel(ListBoxStore& s) : store(s) {}
  ListBoxStore& store;

  // Uses published, not count, so the view sees only the rows present at the last Publish; rows
  // added since are in the store but not yet on screen.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : store.published; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : store.columns; }

  QVariant data(const QModelIndex& index, int role) const override
  {
    const int row = index.row(), col = index.column();
    // Checked against count because the view may ask for a row the store has removed before the
    // next Publish.
    if (row < 0 || static_cast<std::size_t>(row) >= store.count)
      return {};
    ListRow* r = store.At(row);
    if (role == Qt::DisplayRole)
      return col < static_cast<int>(r->cells.size()) ? q(r->cells[static_cast<std::size_t>(col)]) : QString();
    // A check state is given only for cells whose type was set to TypeCheckBox; a column beyond
    // the set types counts as plain text.
    if (role == Qt::CheckStateRole && col < static_cast<int>(r->types.size()) &&
        r->types[static_cast<std::size_t>(col)] == ListBox::TypeCheckBox) {
      const bool on = col < static_cast<int>(r->checks.size()) && r->checks[static_cast<std::size_t>(col)];
      return on ? Qt::Checked : Qt::Unchecked;
    }
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override
  {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int row = index.row(), col = index.column();
    if (row >= 0 && static_cast<std::size_t>(row) < store.count) {
      ListRow* r = store.At(row);
      if (col < static_cast<int>(r->types.size()) && r->types[static_cast<std::size_t>(col)] == ListBox::TypeCheckBox)
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override
  {
    if (role != Qt::CheckStateRole || static_cast<std::size_t>(index.row()) >= store.count)
      return false;
    // Only check-state changes are accepted; the state is recorded through the ListBox, which
    // raises CellAction, and the cell repaints through dataChanged.
    store.owner.UserSetCheck(index.row(), index.column(), value.toInt() == Qt::Checked);
    emit dataChanged(index, index);
    return true;
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override
  {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(store.headings.size()))
      return q(store.headings[static_cast<std::size_t>(section)]);
    return {};
  }

  void Reset(int rows)
  {
    beginResetModel();
    store.published = rows;
    endResetModel();
  }
};

void ListBoxStore::Publish()
{
  stale = false;
  if (!model)
    return;
  // Keeps the selectionChanged handler from reporting the reset and the reselection as the user's
  // choice.
  publishing = true;
  // Resetting the model sends the view back to the top, so the scroll position is saved here and
  // restored after the reset.
  const int scroll = view->verticalScrollBar()->value();
  model->Reset(static_cast<int>(count));
  const int sel = owner.ListIndex();
  if (sel >= 0 && sel < published)
    view->selectionModel()->select(model->index(sel, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->verticalScrollBar()->setValue(scroll);
  publishing = false;
  owner.LayoutColumns();
}

ListBox::ListBox(Window& w, std::string name, Control* parent, int columnCount, bool hierarchical)
    : Control(w, std::move(name), parent), store_(std::make_unique<ListBoxStore>(*this))
{
  // At least one column, so every row's cells and the headings always have a column 0.
  store_->columns = std::max(1, columnCount);
  store_->hierarchical = hierarchical;
  store_->headings.resize(static_cast<std::size_t>(store_->columns));

  auto* view = NewListView(*store_);
  store_->view = view;
  store_->model = new ListModel(*store_);
  store_->model->setParent(view);
  view->setModel(store_->model);
  // The view is a flat table; depth and expansion are kept in the rows and drawn by the view that
  // NewListView builds.
  view->setRootIsDecorated(false);
  view->setIndentation(0);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setSortingEnabled(false);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsClickable(true);
  view->header()->setSectionsMovable(false);
  QObject::connect(view->header(), &QHeaderView::sectionClicked, [this](int col) {
    if (HeaderPressed)
      DeliverEvent([&] { HeaderPressed(col); });
  });
  // Ignored during Publish and SetListIndex; otherwise the first selected row, or -1 when none is
  // selected, goes to UserSelected.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, [this, view] {
    if (store_->publishing)
      return;
    const auto rows = view->selectionModel()->selectedRows();
    UserSelected(rows.isEmpty() ? -1 : rows.first().row());
  });
  Init(view);
  SetColumnsResizable(false);
}

ListBox::~ListBox() = default;

int ListBox::ColumnCount() const { return store_->columns; }
bool ListBox::Hierarchical() const { return store_->hierarchical; }

void ListBox::SetInitialValue(const std::string& headings)
{
  std::size_t col = 0, start = 0;
  // Splits on tabs: with three columns, "Name\tSize" sets headings 0 and 1 and leaves heading 2 as
  // it was; fields past the column count are dropped.
  for (std::size_t i = 0; i <= headings.size(); ++i)
    if (i == headings.size() || headings[i] == '\t') {
      if (col < store_->headings.size())
        store_->headings[col] = headings.substr(start, i - start);
      ++col;
      start = i + 1;
    }
  store_->model->headerDataChanged(Qt::Horizontal, 0, store_->columns - 1);
}

void ListBox::SetHeading(int column, const std::string& text)
{
  if (column < 0 || column >= store_->columns)
    return;
  store_->headings[static_cast<std::size_t>(column)] = text;
  store_->model->headerDataChanged(Qt::Horizontal, column, column);
}

std::string ListBox::Heading(int column) const
{
  if (column < 0 || column >= store_->columns)
    return {};
  return store_->headings[static_cast<std::size_t>(column)];
}

void ListBox::SetHasHeading(bool on) { store_->view->header()->setVisible(on); }

void ListBox::SetColumnWidths(const std::string& widths)
{
  widths_ = widths;
  LayoutColumns();
}

std::string ListBox::ColumnWidths() const { return widths_; }

int ListBox::ColumnWidth(int column) const
{
  if (store_->view->header()->isSectionHidden(column))
    return 0;
  return store_->view->header()->sectionSize(column);
}

void ListBox::SetColumnsResizable(bool on)
{
  store_->view->header()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void ListBox::LayoutColumns()
{
  // Each comma-separated entry is pixels, a percentage of the viewport width, or "*"; empty,
  // missing and unparsable entries count as "*". With a 400-pixel viewport and "100, 25%, *, *",
  // the first two columns get 100 each and the two stars share the remaining 200, 100 apiece.
  const int n = store_->columns;
  std::vector<std::string> spec;
  std::size_t start = 0;
  if (!widths_.empty())
    for (std::size_t i = 0; i <= widths_.size(); ++i)
      if (i == widths_.size() || widths_[i] == ',') {
        std::string e = widths_.substr(start, i - start);
        e.erase(0, e.find_first_not_of(' '));
        e.erase(e.find_last_not_of(' ') + 1);
        spec.push_back(e);
        start = i + 1;
      }
  const int total = std::max(0, store_->view->viewport()->width());
  std::vector<int> px(static_cast<std::size_t>(n), -1);
  int used = 0, stars = 0;
  for (int c = 0; c < n; ++c) {
    const std::string e = c < static_cast<int>(spec.size()) ? spec[static_cast<std::size_t>(c)] : "*";
    if (e.empty() || e == "*") {
      ++stars;
      continue;
    }
    int v = 0;
    try {
      v = e.back() == '%' ? static_cast<int>(total * std::stod(e.substr(0, e.size() - 1)) / 100.0) : std::stoi(e);
    } catch (const std::exception&) {
      ++stars;
      continue;
    }
    px[static_cast<std::size_t>(c)] = std::max(0, v);
    used += px[static_cast<std::size_t>(c)];
  }
  const int share = stars > 0 ? std::max(0, total - used) / stars : 0;
  auto* h = store_->view->header();
  for (int c = 0; c < n; ++c) {
    int w = px[static_cast<std::size_t>(c)];
    if (w < 0)
      w = share;
    // Only a width that came out as zero hides a column, including a negative one clamped to zero;
    // a star share of zero still shows its column.
    const bool hide = px[static_cast<std::size_t>(c)] == 0;
    h->setSectionHidden(c, hide);
    if (!hide)
      h->resizeSection(c, w);
  }
}

void ListBox::Insert(bool folder, const std::string& text)
{
  auto r = std::make_unique<ListRow>();
  r->cells.resize(static_cast<std::size_t>(store_->columns));
  r->cells[0] = text;
  r->folder = folder && store_->hierarchical;
  std::size_t at = store_->count;
  // While an expansion is open, rows added from the ExpandRow handler go just below the last row
  // it added, at its depth.
  if (!store_->expansions.empty()) {
    auto& top = store_->expansions.back();
    at = static_cast<std::size_t>(top.next);
    r->depth = top.depth;
    // Rows and insertion points at or below the new row move down one. Expanding row 3 at depth 0
    // pushes {3,4,1}, so the first child lands at 4 and the next at 5; a nested {4,5,2} inserting
    // at 5 moves the outer next from 5 to 6.
    for (auto& e : store_->expansions) {
      if (&e != &top && e.next >= top.next)
        ++e.next;
      if (e.row >= top.next)
        ++e.row;
    }
    ++top.next;
  }
  store_->Insert(at, std::move(r));
  lastIndex_ = static_cast<int>(at);
  // The selection shifts with the insertion so it still names the same row; no Change is raised.
  if (listIndex_ >= static_cast<int>(at))
    ++listIndex_;
  Changed(true);
}

void ListBox::AddRow(const std::string& text) { Insert(false, text); }
void ListBox::AddFolder(const std::string& text) { Insert(true, text); }

void ListBox::RemoveRow(int row)
{
  ListRow* r = store_->At(row);
  std::size_t end = static_cast<std::size_t>(row) + 1;
  // A row's subtree is the run of following rows deeper than it: removing row 2 at depth 0,
  // followed by rows 3 and 4 at depth 1 and row 5 at depth 0, removes three rows.
  while (end < store_->count && store_->At(static_cast<int>(end))->depth > r->depth)
    ++end;
  const int n = static_cast<int>(end) - row;
  store_->Erase(static_cast<std::size_t>(row), static_cast<std::size_t>(n));
  Changed(true);
  // A selection after the subtree shifts without an event; one inside the subtree is cleared
  // through SetListIndex, which raises Change.
  if (listIndex_ >= row + n)
    listIndex_ -= n;
  else if (listIndex_ >= row)
    SetListIndex(-1);
}

void ListBox::DeleteAllRows()
{
  store_->Clear();
  lastIndex_ = -1;
  Changed(true);
  if (listIndex_ != -1)
    SetListIndex(-1);
}

int ListBox::ListCount() const { return static_cast<int>(store_->count); }

std::string ListBox::Cell(int row, int column) const
{
  ListRow* r = store_->At(row);
  if (column < 0 || column >= static_cast<int>(r->cells.size()))
    return {};
  return r->cells[static_cast<std::size_t>(column)];
}

void ListBox::SetCell(int row, int column, const std::string& text)
{
  ListRow* r = store_->At(row);
  if (column < 0 || column >= static_cast<int>(r->cells.size()))
    return;
  r->cells[static_cast<std::size_t>(column)] = text;
  Changed(false);
}

int ListBox::CellType(int row, int column) const
{
  ListRow* r = store_->At(row);
  return column >= 0 && column < static_cast<int>(r->types.size()) ? r->types[static_cast<std::size_t>(column)] : 0;
}

void ListBox::SetCellType(int row, int column, int type)
{
  ListRow* r = store_->At(row);
  if (column < 0 || column >= store_->columns)
    return;
  if (static_cast<int>(r->types.size()) <= column)
    r->types.resize(static_cast<std::size_t>(column) + 1, 0);
  r->types[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(type);
  Changed(false);
}

bool ListBox::CellCheck(int row, int column) const
{
  ListRow* r = store_->At(row);
  return column >= 0 && column < static_cast<int>(r->checks.size()) && r->checks[static_cast<std::size_t>(column)];
}

void ListBox::SetCellCheck(int row, int column, bool on)
{
  ListRow* r = store_->At(row);
  if (column < 0 || column >= store_->columns)
    return;
  if (static_cast<int>(r->checks.size()) <= column)
    r->checks.resize(static_cast<std::size_t>(column) + 1, 0);
  r->checks[static_cast<std::size_t>(column)] = on;
  Changed(false);
}

bool ListBox::RowIsFolder(int row) const { return store_->At(row)->folder; }
int ListBox::RowDepth(int row) const { return store_->At(row)->depth; }
bool ListBox::Expanded(int row) const { return store_->At(row)->expanded; }

void ListBox::SetExpanded(int row, bool on)
{
  ListRow* r = store_->At(row);
  if (!r->folder || r->expanded == on)
    return;
  r->expanded = on;
  if (on) {
    // The expansion is pushed only while the handler runs, so its AddRow and AddFolder calls land
    // as children; DeliverEvent catches exceptions, so the pop always follows.
    store_->expansions.push_back({row, row + 1, r->depth + 1});
    if (ExpandRow)
      DeliverEvent([&] { ExpandRow(row); });
    store_->expansions.pop_back();
    Changed(true);
    return;
  }
  std::size_t end = static_cast<std::size_t>(row) + 1;
  while (end < store_->count && store_->At(static_cast<int>(end))->depth > r->depth)
    ++end;
  // Collapsing removes only the n descendants and keeps the row itself; CollapseRow is raised
  // after the removal.
  const int n = static_cast<int>(end) - row - 1;
  store_->Erase(static_cast<std::size_t>(row) + 1, static_cast<std::size_t>(n));
  Changed(true);
  if (listIndex_ > row + n)
    listIndex_ -= n;
  else if (listIndex_ > row)
    SetListIndex(-1);
  if (CollapseRow)
    DeliverEvent([&] { CollapseRow(row); });
}

void ListBox::SetListIndex(int row)
{
  // Any value outside 0 to ListCount()-1 other than -1 becomes -1, which clears the selection.
  if (row < -1 || row >= ListCount())
    row = -1;
  const bool changed = row != listIndex_;
  listIndex_ = row;
  store_->publishing = true;
  // A row not yet published has no index in the model, so the view's selection stays clear until
  // Publish selects it.
  if (row < 0 || row >= store_->published)
    store_->view->selectionModel()->clearSelection();
  else
    store_->view->selectionModel()->select(store_->model->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  store_->publishing = false;
  if (changed)
    DeliverEvent(Change);
}

void ListBox::Refresh()
{
  Changed(true);
}

void ListBox::ApplyDisplay()
{
  // Structural changes republish the model; cell-only changes just repaint the viewport.
  if (store_->stale)
    store_->Publish();
  store_->view->viewport()->update();
}

void ListBox::UserSelected(int row)
{
  if (row == listIndex_)
    return;
  listIndex_ = row;
  DeliverEvent(Change);
}

void ListBox::UserToggledExpand(int row) { SetExpanded(row, !Expanded(row)); }

void ListBox::UserSetCheck(int row, int column, bool on)
{
  // Reached from ListModel::setData. It grows the check vector as SetCellCheck does but skips
  // Changed, since the model has already emitted dataChanged.
  ListRow* r = store_->At(row);
  if (static_cast<int>(r->checks.size()) <= column)
    r->checks.resize(static_cast<std::size_t>(column) + 1, 0);
  r->checks[static_cast<std::size_t>(column)] = on;
  if (CellAction)
    DeliverEvent([&] { CellAction(row, column); });
}

void ListBox::Changed(bool structure)
{
  // Stale stays set until Publish, so a cell edit after a structural one does not clear it.
  store_->stale = store_->stale || structure;
  DisplayChanged();
}
