#pragma once
// The log viewer: the in-memory log as a filterable, searchable list with
// its level, label and order pills, the entry sheet, and the share and clear
// menus. It knows nothing of the application: the application hands in the
// logger, the texts, the known labels, the presets, the name prefix of
// exported files and the two exports that need it (share to another
// application, send to a chat). The filter (not the search text) is kept in
// the preference "app_log_kit.filter" of the logger's preference store.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_log_kit/app_log_view.h"

namespace app {

class AppLogger;
class AppLogBar;
class AppLogFilterBar;
class AppLogList;

struct AppLogScreenDelegate {
  // Given the screen and a file; completes when done.
  using FileAction = std::function<QCoro::Task<>(QWidget* context, QString file)>;
  FileAction shareToApp;
  FileAction sendToChat;
  QList<LogFilterPreset> presets;
  QString fileNamePrefix;
};

class AppLogScreen : public QWidget {
  Q_OBJECT
 public:
  // The results of the two menus, in their order.
  enum class MenuAction { shareToApp, sendToChat, saveToFile, copy, clear };

  AppLogScreen(AppLogger& logger, AppLogScreenDelegate delegate, AppLogTexts texts, QStringList labels,
               QWidget* parent = nullptr);
  ~AppLogScreen() override;

  const AppLogView& view() const { return _view; }
  const AppLogTexts& texts() const { return _texts; }
  bool searching() const { return _searching; }
  bool busy() const { return _busy; }
  // Recomputes since the screen was built (the throttle's measure).
  int recomputes() const { return _recomputes; }
  QString subtitle() const;
  AppLogList* list() const { return _list; }
  AppLogFilterBar* filterBar() const { return _filters; }

  void enterSearch();
  void leaveSearch();
  void setSearchText(const QString& text);
  void toggleOrder();
  QCoro::Task<> pickLevel();
  QCoro::Task<> pickLabel();
  QCoro::Task<> showEntry(int shownIndex);
  QCoro::Task<> openShareMenu();
  QCoro::Task<> openMenu();
  QCoro::Task<> runAction(MenuAction action);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  // Escape is the system back: it leaves search mode first.
  void keyPressEvent(QKeyEvent*) override;

 private:
  void recompute();
  void onStoreChanged();
  void refresh();
  void setFilter(LogFilter filter, bool persist);
  void persistFilter();
  void restoreFilter();
  QCoro::Task<> openMenuOf(QList<MenuAction> actions);
  using FileAction = AppLogScreenDelegate::FileAction;
  QCoro::Task<> shareTo(FileAction action);
  QCoro::Task<> shareWholeFile(FileAction action);
  QCoro::Task<> shareSelection(FileAction action);
  QCoro::Task<std::optional<QString>> prepareWholeFile();
  QCoro::Task<std::optional<QString>> prepareSelection();
  QCoro::Task<std::optional<QString>> withBusy(std::function<QCoro::Task<std::optional<QString>>()> work);
  void copySelection();
  QCoro::Task<> clearLog();
  QCoro::Task<> saveToFile(QWidget* context, QString file);
  void setBusy(bool busy);
  void toast(const QString& text);

  AppLogger& _logger;
  AppLogScreenDelegate _delegate;
  AppLogTexts _texts;
  AppLogView _view;
  bool _searching = false;
  bool _busy = false;
  int _recomputes = 0;
  TimerId _pendingRecompute = 0;
  AppLogBar* _bar = nullptr;
  AppLogFilterBar* _filters = nullptr;
  AppLogList* _list = nullptr;
  QWidget* _fab = nullptr;
};

// Writes the lines, each ended by a line feed, to the temporary folder as
// prefix-stamp.txt and waits for the disk; none without lines.
std::optional<QString> writeLogSelection(const QStringList& lines, const QString& prefix, const QDateTime& now);

}  // namespace app
