#pragma once
// The rows behind a ListBox, shared by the list itself and its on-screen
// view and painting (ListBoxView.cpp).

#include "ListBox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QTreeView;
class ListModel;

constexpr int kListIndent = 16;
constexpr std::size_t kListChunk = 512;

struct ListRow {
  std::vector<std::string> cells;
  std::vector<std::uint8_t> types;  // per column, only as far as set
  std::vector<std::uint8_t> checks; // per column, only as far as set
  int depth = 0;
  bool folder = false;
  bool expanded = false;
};

// Rows in display order, kept in chunks so that inserting beneath an
// expanding row does not move every later row, plus a cursor that makes
// neighbouring look-ups O(1).
class ListBoxStore {
public:
  explicit ListBoxStore(ListBox& lb) : owner(lb) {}
  ListBox& owner;
  std::vector<std::vector<std::unique_ptr<ListRow>>> chunks;
  std::size_t count = 0;
  std::size_t cacheChunk = 0, cacheStart = 0;
  int columns = 1;
  bool hierarchical = false;
  std::vector<std::string> headings;
  struct Expansion {
    int row, next, depth;
  };
  std::vector<Expansion> expansions;

  ListModel* model = nullptr;
  QTreeView* view = nullptr;
  int published = 0;
  bool stale = false; // rows were added or removed since the last Publish
  bool publishing = false;

  void Locate(std::size_t i)
  {
    if (cacheChunk < chunks.size() && i >= cacheStart && i < cacheStart + chunks[cacheChunk].size())
      return;
    if (cacheChunk >= chunks.size()) {
      cacheChunk = 0;
      cacheStart = 0;
    }
    if (i >= cacheStart) {
      while (i >= cacheStart + chunks[cacheChunk].size()) {
        cacheStart += chunks[cacheChunk].size();
        ++cacheChunk;
      }
    } else {
      while (i < cacheStart) {
        --cacheChunk;
        cacheStart -= chunks[cacheChunk].size();
      }
    }
  }

  ListRow* At(int row)
  {
    if (row < 0 || static_cast<std::size_t>(row) >= count)
      throw std::out_of_range("ListBox row " + std::to_string(row) + " does not exist");
    Locate(static_cast<std::size_t>(row));
    return chunks[cacheChunk][static_cast<std::size_t>(row) - cacheStart].get();
  }

  void Insert(std::size_t i, std::unique_ptr<ListRow> r)
  {
    if (chunks.empty()) {
      chunks.emplace_back();
      cacheChunk = cacheStart = 0;
    }
    if (i >= count) {
      cacheChunk = chunks.size() - 1;
      cacheStart = count - chunks.back().size();
    } else {
      Locate(i);
    }
    auto& c = chunks[cacheChunk];
    c.insert(c.begin() + static_cast<std::ptrdiff_t>(i - cacheStart), std::move(r));
    ++count;
    if (c.size() > 2 * kListChunk) {
      std::vector<std::unique_ptr<ListRow>> tail;
      tail.reserve(kListChunk * 2);
      for (std::size_t k = kListChunk; k < c.size(); ++k)
        tail.push_back(std::move(c[k]));
      c.resize(kListChunk);
      chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(cacheChunk) + 1, std::move(tail));
    }
  }

  void Erase(std::size_t first, std::size_t n)
  {
    while (n > 0 && first < count) {
      Locate(first);
      auto& c = chunks[cacheChunk];
      const std::size_t off = first - cacheStart;
      const std::size_t k = std::min(n, c.size() - off);
      c.erase(c.begin() + static_cast<std::ptrdiff_t>(off), c.begin() + static_cast<std::ptrdiff_t>(off + k));
      count -= k;
      n -= k;
      if (c.empty())
        chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(cacheChunk));
      cacheChunk = 0;
      cacheStart = 0;
    }
  }

  void Clear()
  {
    chunks.clear();
    count = 0;
    cacheChunk = cacheStart = 0;
  }

  void Publish();
};

// The on-screen list of the store's rows: its own painting of folder rows
// and check boxes, and its clicks handed to the ListBox.
QTreeView* NewListView(ListBoxStore& store);
