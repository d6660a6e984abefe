#pragma once
// The keys of a full-screen viewer, wherever the focus is while it is shown:
// Delete or Backspace deletes the message (not while a text field has the
// focus), Ctrl+S saves the shown file (its decrypted copy when the viewer
// shows one), Ctrl+P prints. S and P are also recognised by key position, so
// other keyboard layouts work. Save and delete run one at a time; their keys
// count as handled while one runs.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/message_meta.h"

class QKeyEvent;

namespace app {

struct ShownViewerFile {
  FileMessageMeta meta;
  bool shownDecrypted = false;
};

struct DesktopViewerShortcutPorts {
  std::function<std::optional<ShownViewerFile>()> shownFile;
  // The message's delete and print actions now, or empty.
  std::function<std::function<QCoro::Task<>()>()> deleteAction;
  std::function<std::function<void()>()> printAction;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta, bool shownDecrypted)> saveAs;
};

// The key of a USB HID keyboard-page usage as the platform's native scan code
// (Windows scan codes, X11 key codes elsewhere); 0 when unknown.
quint32 nativeScanCodeForHidUsage(quint32 usage, const QString& platformName);
inline constexpr quint32 kHidUsageS = 0x16;
inline constexpr quint32 kHidUsageP = 0x13;

class DesktopViewerShortcuts : public QObject {
 public:
  // Watches the viewer: the handler is on while it is shown.
  DesktopViewerShortcuts(QWidget* viewer, DesktopViewerShortcutPorts ports);
  ~DesktopViewerShortcuts() override;

  // One key press; true when handled.
  bool handleKey(QKeyEvent* event);
  bool saveRunning() const { return _saveRunning; }
  bool deleteRunning() const { return _deleteRunning; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setActive(bool active);
  QCoro::Task<> runSave(ShownViewerFile file);
  QCoro::Task<> runDelete(std::function<QCoro::Task<>()> action);

  QPointer<QWidget> _viewer;
  DesktopViewerShortcutPorts _ports;
  bool _active = false;
  bool _saveRunning = false;
  bool _deleteRunning = false;
};

}  // namespace app
