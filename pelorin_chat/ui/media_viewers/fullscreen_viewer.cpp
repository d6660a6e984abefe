/*
 * Carries what the picture and video viewers have in common: the top bar, swipe back, message
 * menu, keys, sharing and the link to the download state. A subclass constructor hands its content
 * to setBody(); the first show then queues firstShown(), which starts listening and loading. Each
 * download change passes through onDownloads(), which updates the subclass through
 * downloadsChanged() and dismisses the screen on the first error. Message actions reach the menu
 * and the keys through wrappedActions(), so sharing from either ends in the subclass's share().
 */
#include "ui/media_viewers/fullscreen_viewer.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "ui/file_actions/desktop_viewer_shortcuts.h"
#include "ui/media_viewers/viewer_chrome.h"

namespace app {

namespace {

constexpr int kBarMargin = 8;

// Gives the share callback a finished task to return when the viewer no longer exists.
QCoro::Task<> nothingToShare() { co_return; }

// Turns a delete that reports a bool into the plain task the keys expect. The function is taken by
// value so that it lives as long as the suspended coroutine.
QCoro::Task<> deleteIgnoringResult(std::function<QCoro::Task<bool>()> onDelete) {
  auto deleting = onDelete();
  co_await deleting;
}

}  // namespace

FullscreenViewer::FullscreenViewer(FileMessageMeta meta, std::optional<ChatMessageActions> actions,
                                   MediaViewerPorts ports, QWidget* parent)
    : QWidget(parent), _meta(std::move(meta)), _actions(std::move(actions)), _ports(std::move(ports)) {
  setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  _back = new ViewerCircleButton(ViewerCircleButton::Glyph::back, this);
  _back->setObjectName(QStringLiteral("viewerBack"));
  connect(_back, &QAbstractButton::clicked, this, [this] { close(); });
  // Without message actions there is no menu button, so _more stays null and later uses check it.
  if (_actions) {
    _more = new ViewerCircleButton(ViewerCircleButton::Glyph::more, this);
    _more->setObjectName(QStringLiteral("viewerMore"));
    connect(_more, &QAbstractButton::clicked, this, [this] { openMessageMenu(); });
  }

  DesktopViewerShortcutPorts keys;
  keys.shownFile = [this]() -> std::optional<ShownViewerFile> { return ShownViewerFile{_meta, false}; };
  keys.deleteAction = [this]() -> std::function<QCoro::Task<>()> {
    // An empty function tells the shortcuts that there is nothing to delete for this message.
    if (!_actions || !_actions->onDelete) return {};
    auto onDelete = wrappedActions().onDelete;
    return [onDelete] { return deleteIgnoringResult(onDelete); };
  };
  keys.printAction = [this]() -> std::function<void()> {
    if (!_actions) return {};
    return wrappedActions().onPrint;
  };
  keys.saveAs = _ports.saveAs;
  _shortcuts = new DesktopViewerShortcuts(this, std::move(keys));
}

FullscreenViewer::~FullscreenViewer() {
  // The listener is set in firstShown(), so a viewer that was never shown has none to remove.
  if (_ports.downloads && _downloadsListener) _ports.downloads->unlisten(_downloadsListener);
  if (_ports.restoreOrientation) _ports.restoreOrientation();
}

void FullscreenViewer::setBody(QWidget* body, std::function<bool()> swipeActive) {
  _body = body;
  static_cast<QVBoxLayout*>(layout())->addWidget(body, 1);
  QPointer<FullscreenViewer> self(this);
  _swipe = new SwipeBackDetector(
      body, [self] { if (self) self->close(); }, std::move(swipeActive));
  // The body may have been created after the buttons and would then lie over them, so they are
  // raised again.
  _back->raise();
  if (_more) _more->raise();
}

void FullscreenViewer::resizeEvent(QResizeEvent*) { layoutTopBar(); }

void FullscreenViewer::layoutTopBar() {
  _back->move(kBarMargin, kBarMargin);
  // Measured from the right edge: in a window 400 wide, a button 40 wide sits at x 352.
  if (_more) _more->move(width() - kBarMargin - _more->width(), kBarMargin);
}

std::optional<DownloadedFileState> FullscreenViewer::downloadState() const {
  if (!_ports.downloads) return std::nullopt;
  return _ports.downloads->stateOf(_meta.uploadId);
}

void FullscreenViewer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  layoutTopBar();
  // A widget can be shown more than once, but listening and loading must begin a single time.
  if (_started) return;
  _started = true;
  // After the first frame.
  QMetaObject::invokeMethod(this, &FullscreenViewer::firstShown, Qt::QueuedConnection);
}

void FullscreenViewer::firstShown() {
  if (!_ports.downloads) return;
  QPointer<FullscreenViewer> self(this);
  // Listening starts before ensureLoaded(), so a change made during that call is not missed. The
  // direct onDownloads() at the end picks up a state that was already there and brings no signal.
  _downloadsListener = _ports.downloads->listen([self] {
    if (self) self->onDownloads();
  });
  _ports.downloads->ensureLoaded(_meta.uploadId, _meta.localPath, _meta.filename);
  onDownloads();
}

void FullscreenViewer::onDownloads() {
  const std::optional<DownloadedFileState> state = downloadState();
  if (state && std::holds_alternative<DownloadedFileError>(*state) && !_errorShown) {
    _errorShown = true;
    const QString message = std::get<DownloadedFileError>(*state).message;
    // The subclass takes in the error before the screen is dismissed. _errorShown is already set,
    // so a repeated error state updates the subclass without a second message.
    downloadsChanged();
    if (_ports.dismissWithError) {
      fireAndForget(_ports.dismissWithError(this, message), QStringLiteral("FullscreenViewer/error"));
    } else {
      fireAndForget(kit::dismissScreenWithErrorBottomSheet(this, message), QStringLiteral("FullscreenViewer/error"));
    }
    return;
  }
  downloadsChanged();
}

// Dereferences _actions, so callers check it first. The callback holds a guarded pointer, because
// a menu can outlive the viewer.
ChatMessageActions FullscreenViewer::wrappedActions() {
  QPointer<FullscreenViewer> self(this);
  return wrapForFullscreenViewer(*_actions, this, [self]() -> QCoro::Task<> {
    if (!self) return nothingToShare();
    return self->share();
  });
}

void FullscreenViewer::openMessageMenu() {
  if (!_actions || !_ports.showMessageMenu) return;
  fireAndForget(_ports.showMessageMenu(this, wrappedActions()), QStringLiteral("FullscreenViewer/menu"));
}

void FullscreenViewer::mousePressEvent(QMouseEvent* event) {
  // Only a mouse's secondary button opens the menu, not a pen's or a touch's.
  const QPointingDevice* device = event->pointingDevice();
  // An event without a device counts as a mouse. The source check below also drops right clicks
  // that the system made up from touch or pen input.
  const bool mouse = !device || device->type() == QInputDevice::DeviceType::Mouse ||
                     device->type() == QInputDevice::DeviceType::TouchPad;
  if (event->button() == Qt::RightButton && mouse && event->source() == Qt::MouseEventNotSynthesized && _actions) {
    openMessageMenu();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void FullscreenViewer::close() { kit::closeRoute(this); }

// With a local copy this runs through without waiting; otherwise the bytes are first written to a
// temporary file. A state that is not ready gives a short notice and shares nothing.
QCoro::Task<> FullscreenViewer::shareReadyFile(std::optional<QString> localCopy) {
  QPointer<FullscreenViewer> self(this);
  const std::optional<DownloadedFileState> state = downloadState();
  const auto* ready = state ? std::get_if<DownloadedFileReady>(&*state) : nullptr;
  if (!ready) {
    showSnackBar(_ports.texts.fileNotReadyForShare);
    co_return;
  }
  const QString contentType = ready->contentType;
  QString path;
  if (localCopy) {
    path = *localCopy;
  } else {
    if (!_ports.writeBytesToTemp) co_return;
    try {
      auto writing = _ports.writeBytesToTemp(ready->bytes, contentType, _meta.filename, _meta.uploadId);
      path = co_await writing;
    } catch (...) {
      // A failed copy ends the share without a message.
      co_return;
    }
    // Writing the copy is the one wait in this function, so the viewer is checked here before its
    // members are used again.
    if (!self) co_return;
  }
  if (!_ports.share) co_return;
  // The message text goes along as the caption, or an empty string when the viewer has no message
  // actions.
  const QString caption = _actions ? _actions->message->text : QString();
  _ports.share(this, shareRequestFor(this, caption, contentType, _meta, path));
}

void FullscreenViewer::showSnackBar(const QString& text) {
  if (_ports.showSnackBar) {
    _ports.showSnackBar(this, text);
  } else {
    kit::showAppToast(this, text);
  }
}

}  // namespace app
