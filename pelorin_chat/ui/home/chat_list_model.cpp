#include "ui/home/chat_list_model.h"

#include <QHash>

namespace app::home {

ChatListModel::ChatListModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const ChatRow& r = _rows.at(index.row());
  if (role == ChatIdRole) return r.chat->id;
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r.chat->title;
  return {};
}

int ChatListModel::rowOf(const QString& chatId) const {
  for (int i = 0; i < _rows.size(); ++i) {
    if (_rows.at(i).chat->id == chatId) return i;
  }
  return -1;
}

RowDiffStats ChatListModel::set(QList<ChatRow> next) {
  RowDiffStats stats;
  if (_rows.isEmpty() || next.isEmpty()) {
    // Filling an empty list or emptying it is one insert or one remove.
    if (!_rows.isEmpty()) {
      beginRemoveRows({}, 0, int(_rows.size()) - 1);
      stats.removed = int(_rows.size());
      _rows.clear();
      endRemoveRows();
    }
    if (!next.isEmpty()) {
      beginInsertRows({}, 0, int(next.size()) - 1);
      stats.inserted = int(next.size());
      _rows = std::move(next);
      endInsertRows();
    }
    return stats;
  }

  if (!applySingleMove(next, stats)) applyReorder(next, stats);

  // Changed facts of rows in place, as runs of dataChanged.
  int runStart = -1;
  for (int i = 0; i <= _rows.size(); ++i) {
    const bool differs = i < _rows.size() && !_rows.at(i).sameAs(next.at(i));
    if (differs) {
      if (_rows.at(i).chat->unreadCount != next.at(i).chat->unreadCount) stats.unreadChanged.append(next.at(i).chat->id);
      _rows[i] = next.at(i);
      ++stats.changed;
      if (runStart < 0) runStart = i;
    } else if (runStart >= 0) {
      emit dataChanged(index(runStart), index(i - 1));
      runStart = -1;
    }
  }
  return stats;
}

namespace {
// The same chat: the same record, or the same id (a changed record).
bool sameChatId(const ChatRow& a, const ChatRow& b) { return a.chat == b.chat || a.chat->id == b.chat->id; }
}  // namespace

bool ChatListModel::applySingleMove(const QList<ChatRow>& next, RowDiffStats& stats) {
  // The common change (one chat moves up on a new message, or down) is
  // found by comparing records, most of them the very same: the ends that
  // agree are left out, and the rest must be one row taken out of one end
  // and put at the other.
  if (next.size() != _rows.size()) return false;
  qsizetype head = 0;
  qsizetype tail = _rows.size();
  while (head < tail && sameChatId(_rows.at(head), next.at(head))) ++head;
  while (tail > head && sameChatId(_rows.at(tail - 1), next.at(tail - 1))) --tail;
  if (head == tail) return true;  // same order
  if (tail - head < 2) return false;
  if (sameChatId(next.at(head), _rows.at(tail - 1))) {
    bool shifted = true;
    for (qsizetype k = head; k < tail - 1 && shifted; ++k) shifted = sameChatId(_rows.at(k), next.at(k + 1));
    if (shifted) {
      beginMoveRows({}, int(tail - 1), int(tail - 1), {}, int(head));
      _rows.move(tail - 1, head);
      endMoveRows();
      ++stats.moved;
      return true;
    }
  }
  if (sameChatId(_rows.at(head), next.at(tail - 1))) {
    bool shifted = true;
    for (qsizetype k = head; k < tail - 1 && shifted; ++k) shifted = sameChatId(_rows.at(k + 1), next.at(k));
    if (shifted) {
      beginMoveRows({}, int(head), int(head), {}, int(tail));
      _rows.move(head, tail - 1);
      endMoveRows();
      ++stats.moved;
      return true;
    }
  }
  return false;
}

void ChatListModel::applyReorder(const QList<ChatRow>& next, RowDiffStats& stats) {
  QHash<QString, int> nextIndex;
  nextIndex.reserve(next.size());
  for (int i = 0; i < next.size(); ++i) nextIndex.insert(next.at(i).chat->id, i);

  // Removals, in runs from the end so earlier indexes stay valid.
  for (int i = int(_rows.size()) - 1; i >= 0;) {
    if (nextIndex.contains(_rows.at(i).chat->id)) {
      --i;
      continue;
    }
    int first = i;
    while (first > 0 && !nextIndex.contains(_rows.at(first - 1).chat->id)) --first;
    beginRemoveRows({}, first, i);
    _rows.remove(first, i - first + 1);
    endRemoveRows();
    stats.removed += i - first + 1;
    i = first - 1;
  }

  // Then walk the target order: a row in the wrong place is moved up from
  //    further down, a row not present yet is inserted.
  QHash<QString, int> currentIndex;
  auto reindex = [&] {
    currentIndex.clear();
    currentIndex.reserve(_rows.size());
    for (int k = 0; k < _rows.size(); ++k) currentIndex.insert(_rows.at(k).chat->id, k);
  };
  reindex();
  bool indexStale = false;
  for (int i = 0; i < next.size(); ++i) {
    const QString& id = next.at(i).chat->id;
    if (i < _rows.size() && _rows.at(i).chat->id == id) continue;
    if (indexStale) {
      reindex();
      indexStale = false;
    }
    const auto found = currentIndex.constFind(id);
    if (found != currentIndex.cend() && *found > i) {
      const int from = *found;
      beginMoveRows({}, from, from, {}, i);
      _rows.move(from, i);
      endMoveRows();
      ++stats.moved;
    } else {
      beginInsertRows({}, i, i);
      _rows.insert(i, next.at(i));
      endInsertRows();
      ++stats.inserted;
    }
    indexStale = true;
  }
}

}  // namespace app::home
