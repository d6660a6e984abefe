#pragma once
// The data section: what the application keeps for the user, and clearing or
// refreshing it: the call history on the server (its count, cleared through
// confirmClearHistory), the media files cached on this machine (their size,
// measured off the UI thread), the manual sync of every chat's history; and
// the blocked-users row, which the security section shows.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "state/history_and_contacts.h"
#include "state/history_sync_status.h"

namespace kit {
class SettingsListRow;
}

namespace app::settings {

// What the rows read and call; the application installs the controller's and
// the registry's, tests install fakes.
struct DataSectionPorts {
  // The call history the history row counts; none: the row shows 0.
  std::function<HistoryAndContactsProvider*()> history;
  // DeleteHistory: its result code (failures throw).
  std::function<QCoro::Task<qint64>()> deleteHistory;
  // The size of the media cache folder, measured off the UI thread (0 when it
  // is missing or the measurement fails).
  std::function<QCoro::Task<qint64>()> mediaCacheSize;
  // Forgets every downloaded file and deletes the media cache (failures throw).
  std::function<QCoro::Task<>()> clearMediaCache;
  // The manual full sync (started, not awaited) and the status it publishes.
  std::function<void()> syncAllChatsHistory;
  Observable<std::optional<HistorySyncStatus>>* historySyncStatus = nullptr;

  static DataSectionPorts& installed();
};

// The history row's count: below 1000 plain, else the thousands, a space and
// the last three digits ("12 345", "1234 567").
QString formatCount(qint64 n);
// The media cache row's size: B, KB, MB or GB (the largest), no decimals at
// 100 and above or in bytes, else one ("1.5 KB", "2048 GB").
QString formatBytes(qint64 n);

// Asks, then clears the call history on the server; the history is
// refreshed only after a result code 0.
QCoro::Task<> confirmClearHistory(QWidget* context);
// Asks, then clears the media cache; true when it was cleared.
QCoro::Task<bool> confirmClearMediaCache(QWidget* context);

// Each row keeps one settings row in its column and replaces it when what it
// shows changes.
class HistoryRow : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryRow(QWidget* parent = nullptr);
  ~HistoryRow() override;
  qint64 count() const { return _count; }
  QWidget* chevron() const { return _chevron; }
  kit::SettingsListRow* row() const { return _row; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  void placeChevron();
  std::optional<HistoryAndContactsProvider::Watch> _watch;
  qint64 _count = -1;
  kit::SettingsListRow* _row = nullptr;
  QWidget* _chevron = nullptr;
};

class MediaCacheRow : public QWidget {
  Q_OBJECT
 public:
  explicit MediaCacheRow(QWidget* parent = nullptr);
  // The reload counter: raised after every clearing.
  int reloads() const { return _reloads; }
  kit::SettingsListRow* row() const { return _row; }
  // Measures again (the section's rebuild); the shown size waits for it.
  void measure();
  // The tap: clears after confirmation and measures anew.
  QCoro::Task<> clearTapped();

 private:
  QCoro::Task<> runMeasurement(quint64 generation);
  void rebuild();
  int _reloads = 0;
  quint64 _generation = 0;
  bool _measuring = false;
  bool _measureAgain = false;
  // The last finished measurement of this reload counter: it decides the
  // chevron and the tap, and while a new measurement runs the row shows "…".
  std::optional<qint64> _size;
  kit::SettingsListRow* _row = nullptr;
};

class SyncMessagesRow : public QWidget {
  Q_OBJECT
 public:
  explicit SyncMessagesRow(QWidget* parent = nullptr);
  ~SyncMessagesRow() override;
  kit::SettingsListRow* row() const { return _row; }

 private:
  void rebuild();
  int _listener = 0;
  kit::SettingsListRow* _row = nullptr;
};

class BlockedUsersRow : public QWidget {
  Q_OBJECT
 public:
  explicit BlockedUsersRow(QWidget* parent = nullptr);
  kit::SettingsListRow* row() const { return _row; }

 private:
  void rebuild();
  kit::SettingsListRow* _row = nullptr;
};

// The section's rows in their order (history, media cache, sync), with the
// dividers between them.
QList<QWidget*> dataItems();

}  // namespace app::settings
