#pragma once
// What the image and the video viewer have in common: the file's meta and
// the optional message actions, the top bar (back, and more when actions
// were given), the secondary-click menu (mouse pointers only), the message
// menu wrapped for a viewer, the viewer keys, following the file's download
// state, and closing with the error sheet when the download fails.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "ui/media_viewers/media_viewer_ports.h"

class QVBoxLayout;

namespace app {

class DesktopViewerShortcuts;
class SwipeBackDetector;
class ViewerCircleButton;

class FullscreenViewer : public QWidget {
  Q_OBJECT
 public:
  ~FullscreenViewer() override;

  const FileMessageMeta& meta() const { return _meta; }
  bool hasActions() const { return _actions.has_value(); }
  ViewerCircleButton* backButton() const { return _back; }
  ViewerCircleButton* moreButton() const { return _more; }
  DesktopViewerShortcuts* shortcuts() const { return _shortcuts; }
  // The download state of the file now.
  std::optional<DownloadedFileState> downloadState() const;

  // Opens the message menu (nothing without actions).
  void openMessageMenu();
  // The viewer's share.
  virtual QCoro::Task<> share() = 0;
  // Pops the viewer's route.
  void close();

 protected:
  FullscreenViewer(FileMessageMeta meta, std::optional<ChatMessageActions> actions, MediaViewerPorts ports,
                   QWidget* parent);
  // Puts the body under the top bar; the swipe-back area is the body.
  void setBody(QWidget* body, std::function<bool()> swipeActive = {});
  // Called on every change of the download state (and once after ensureLoaded).
  virtual void downloadsChanged() = 0;
  // Shares the ready file: the given local copy, else a temporary one of its
  // bytes; before the file is ready the snack bar says it is still loading.
  QCoro::Task<> shareReadyFile(std::optional<QString> localCopy);
  void showSnackBar(const QString& text);

  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  FileMessageMeta _meta;
  std::optional<ChatMessageActions> _actions;
  MediaViewerPorts _ports;

 private:
  void firstShown();
  void onDownloads();
  ChatMessageActions wrappedActions();
  void layoutTopBar();

  QWidget* _body = nullptr;
  ViewerCircleButton* _back = nullptr;
  ViewerCircleButton* _more = nullptr;
  DesktopViewerShortcuts* _shortcuts = nullptr;
  SwipeBackDetector* _swipe = nullptr;
  int _downloadsListener = 0;
  bool _started = false;
  bool _errorShown = false;
};

}  // namespace app
