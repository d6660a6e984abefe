/*
 * Runs a two-page QR screen on top of one camera picture. QrScreen paints the scanner's latest
 * frame itself and slides two translucent child pages over it; a page number's parity decides
 * which page, and so which mode, is in front. Camera and file texts meet in handleText, where
 * _scanLock decides whether a code counts, and an accepted payload ends in acceptPayload, which
 * sets _done for the rest of the screen's life. Camera start, camera switch, file picking and
 * acceptance are coroutines, so they look at a QPointer to the screen after a wait before touching
 * members again. State changes go through refreshChrome for visibility and relayout for geometry.
 */
#include "ui/people/qr_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "errors/api_error.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/camera_capture/capture_chrome.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/qr_code.h"
#include "ui/shell/shell_slots.h"
#include "utils/links/pelorin_links.h"
#include "utils/security/pin_guard.h"

namespace app::people {

namespace {

// Side of the clear scan window in logical pixels. relayout derives the hint's place from it, but
// sets the camera button with a literal 120, which is half of this value, so the two must change
// together.
constexpr int kWindow = 240;
// Duration of a page slide, shared by the mode switch and the end of a swipe.
constexpr int kPagerMs = 220;

// The default for QrScreenDeps::pickImageFile. The dialog runs inside BiometricPromptGate, and the
// parent is held weakly because it may be gone by the time the picking starts; pickQrImageFile
// then gets null instead of a dangling pointer.
QCoro::Task<std::optional<QString>> systemImageFile(QWidget* parent, QString label) {
  QPointer<QWidget> owner(parent);
  std::function<QCoro::Task<std::optional<QString>>()> picking = [owner, label]() {
    return pickQrImageFile(owner.data(), label);
  };
  auto gated = BiometricPromptGate::run<std::optional<QString>>(picking);
  std::optional<QString> path = co_await std::move(gated);
  co_return path;
}

// The dimmed scan page with its clear window, the corner brackets and the hint.
class QrScanPage : public QWidget {
 public:
  explicit QrScanPage(QWidget* parent) : QWidget(parent) {
    // Presses fall through this page and its hint label to QrScreen, whose mouse handlers do the
    // swiping.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred in the page: at 400 x 600 the window starts at (80, 180) and ends at (320, 420).
    const QRectF window((width() - kWindow) / 2.0, (height() - kWindow) / 2.0, kWindow, kWindow);
    QPainterPath dim;
    dim.addRect(rect());
    QPainterPath clear;
    clear.addRoundedRect(window, 16, 16);
    // Subtracting the window leaves the camera picture undimmed inside it; filling the whole
    // rectangle would darken the part the user aims with.
    p.fillPath(dim.subtracted(clear), QColor(0, 0, 0, 138));
    QPen pen(kit::AppColors::primaryOf(this), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // r matches the window's corner radius of 16, so the arcs lie on its rounded corners; s is the
    // straight part, which makes a bracket reach 16 + 28 = 44 pixels from its corner along both
    // edges.
    const qreal r = 16, s = 28;
    const qreal l = window.left(), t = window.top(), rt = window.right(), b = window.bottom();
    // Each bracket: a stroke along one edge, the corner's arc, a stroke along the other edge.
    auto bracket = [&](QPointF from, QPointF arcStart, QRectF corner, qreal angle, QPointF to) {
      QPainterPath path(from);
      path.lineTo(arcStart);
      // Qt counts angles counter-clockwise from three o'clock, so -90 sweeps clockwise. For the
      // top left corner the arc runs from 180, the left edge, to 90, the top edge, and ends where
      // the last stroke begins. A start angle that doesn't match arcStart would add a stray
      // connecting line.
      path.arcTo(corner, angle, -90);
      path.lineTo(to);
      p.drawPath(path);
    };
    bracket({l, t + r + s}, {l, t + r}, QRectF(l, t, 2 * r, 2 * r), 180, {l + r + s, t});
    bracket({rt - r - s, t}, {rt - r, t}, QRectF(rt - 2 * r, t, 2 * r, 2 * r), 90, {rt, t + r + s});
    bracket({rt, b - r - s}, {rt, b - r}, QRectF(rt - 2 * r, b - 2 * r, 2 * r, 2 * r), 0, {rt - r - s, b});
    bracket({l + r + s, b}, {l + r, b}, QRectF(l, b - 2 * r, 2 * r, 2 * r), 270, {l, b - r - s});
  }
};

// The camera's name with a camera icon; a tap opens the choice.
class CameraLabelButton : public QAbstractButton {
 public:
  explicit CameraLabelButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
  QSize sizeHint() const override { return QSize(200, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString label = text();
    const kit::TextStyle style{.size = 14, .weight = 500, .color = Qt::white};
    // Text width plus 56 for the icon and the insets, capped at the button's own width. A
    // 100-pixel name gives a pill of 156 and a text box of 156 - 52 = 104; a longer name is held
    // to the width that is left.
    const qreal w = std::min<qreal>(width(), kit::textWidth(label, style) + 24 + 8 + 24);
    const QRectF pill((width() - w) / 2, 0, w, height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 138));
    p.drawRoundedRect(pill, height() / 2.0, height() / 2.0);
    kit::paintIcon(p, kit::Icon::camera, QRectF(pill.left() + 12, (height() - 20) / 2.0, 20, 20), Qt::white);
    kit::paintText(p, QRectF(pill.left() + 40, 0, pill.width() - 52, height()), label, style,
                   Qt::AlignLeft | Qt::AlignVCenter, 1);
  }
};

// The round share button of the show page.
class RoundShareButton : public QAbstractButton {
 public:
  explicit RoundShareButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(underMouse() ? QColor(255, 255, 255, 30) : Qt::transparent);
    // The inset of 1 is half the pen's width, which keeps the ring's outer edge inside the widget
    // instead of being cut off.
    p.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    kit::paintIcon(p, kit::Icon::share, QRectF((width() - 22) / 2.0, (height() - 22) / 2.0, 22, 22), Qt::white);
  }
  // The fill depends on underMouse(), so entering and leaving must both ask for a repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
};

// Darkens the camera picture behind the show page; the picture itself stays visible, since
// QrScreen paints it underneath.
class DimLayer : public QWidget {
 public:
  explicit DimLayer(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140)); }
};

// White ground for the own code. Its layout margins of 12 keep a light border between the code and
// the dimmed picture.
class WhiteCard : public QWidget {
 public:
  explicit WhiteCard(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

QLabel* whiteLabel(const QString& text, int size, int weight, double opacity, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(size);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 255, 255, int(255 * opacity)));
  label->setPalette(palette);
  return label;
}

}  // namespace

// One shared instance, built on first use. openQrScreen copies it, so a change made here later
// reaches screens opened afterwards, not one that is already open.
QrScreenDeps& qrScreenDeps() {
  static QrScreenDeps deps;
  return deps;
}

namespace {
// The given clock, else the system's (a screen opened before the program filled its dependencies).
QrScreenDeps withClock(QrScreenDeps deps) {
  // Static because the screen, its timer and its scanner keep using the clock through a pointer or
  // reference after this function has returned.
  static RealClock fallback;
  if (!deps.clock) deps.clock = &fallback;
  return deps;
}
}  // namespace

QrScanActions::QrScanActions(QString imageLabel, QString closeLabel, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("QrScanActions"));
  _image = new kit::SecondaryButton(kit::SecondaryButton::Options{.label = imageLabel, .icon = kit::Icon::image,
                                                                  .color = QColor(Qt::white), .onDark = true});
  _image->setObjectName(QStringLiteral("QrOpenImageFile"));
  _close = new kit::SecondaryButton(kit::SecondaryButton::Options{.label = closeLabel, .color = QColor(Qt::white),
                                                                  .onDark = true});
  _close->setObjectName(QStringLiteral("QrClose"));
  _image->setOnPressed([this] {
    // The flag is tested in addition to disabling the button, so a press that still gets through
    // while busy emits nothing.
    if (!_busy) emit imagePressed();
  });
  _close->setOnPressed([this] { emit closePressed(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 16);
  layout->setSpacing(8);
  layout->addWidget(_image);
  layout->addWidget(_close);
}

void QrScanActions::setBusy(bool busy) {
  _busy = busy;
  _image->setEnabled(!busy);
}

// _deps is declared before _unlock in the class, so the clock is already filled in when _unlock is
// built from it; swapping those members would dereference an unset pointer. The body creates the
// widgets first, because the refresh calls and startCamera at its end use nearly all of them.
QrScreen::QrScreen(std::function<void(QString userId)> onCallingCard, QrScreenDeps deps, QWidget* parent)
    : QWidget(parent), _onCallingCard(std::move(onCallingCard)), _deps(withClock(std::move(deps))), _unlock(*_deps.clock) {
  setObjectName(QStringLiteral("QrScreen"));
  setAutoFillBackground(false);
  const AppLocalizations t = textsFor(parent ? parent : this);
  if (!_deps.pickImageFile) _deps.pickImageFile = systemImageFile;

  _scanPage = new QrScanPage(this);
  _scanPage->setObjectName(QStringLiteral("QrScanPage"));
  _hint = whiteLabel(t.pointCameraAtQr(), 15, 500, 1, _scanPage);
  _hint->setWordWrap(true);

  _showPage = new DimLayer(this);
  _showPage->setObjectName(QStringLiteral("QrShowPage"));
  _showScroll = new QScrollArea(_showPage);
  _showScroll->setFrameShape(QFrame::NoFrame);
  _showScroll->setWidgetResizable(true);
  // The scroll area, its viewport and the content are all kept see-through so that the DimLayer
  // and the camera picture show behind the code.
  _showScroll->setStyleSheet(QStringLiteral("background: transparent;"));
  _showScroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAttribute(Qt::WA_TranslucentBackground);
  _nameLabel = whiteLabel(QString(), 20, 600, 1, content);
  _nameLabel->setObjectName(QStringLiteral("QrOwnName"));
  _codeCard = new WhiteCard(content);
  _code = new QLabel(_codeCard);
  _code->setObjectName(QStringLiteral("QrOwnCode"));
  auto* cardLayout = new QVBoxLayout(_codeCard);
  cardLayout->setContentsMargins(12, 12, 12, 12);
  cardLayout->addWidget(_code);
  _showHint = whiteLabel(t.qrHintAccount(), 14, 400, 0.85, content);
  _showHint->setWordWrap(true);
  auto* share = new RoundShareButton(content);
  share->setObjectName(QStringLiteral("QrShareOwnLink"));
  share->setToolTip(t.share());
  connect(share, &QAbstractButton::clicked, this, &QrScreen::shareOwnLink);
  _shareButton = share;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(32, 0, 32, 0);
  column->setSpacing(0);
  // The equal stretches here and at the end centre the column when there is room to spare; with
  // too little height the scroll area takes over.
  column->addStretch(1);
  column->addWidget(_nameLabel);
  column->addSpacing(20);
  column->addWidget(_codeCard, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(_showHint);
  column->addSpacing(20);
  column->addWidget(share, 0, Qt::AlignHCenter);
  column->addStretch(1);
  _showScroll->setWidget(content);

  _switcher = new kit::PillSegmentedSwitcher({t.qrTabScan(), t.qrTabShow()}, 0);
  _switcher->setParent(this);
  _switcher->setObjectName(QStringLiteral("QrModeSwitch"));
  // Index 0 is scan and 1 is show, the same mapping setMode uses when it sets the switcher.
  connect(_switcher, &kit::PillSegmentedSwitcher::changed, this,
          [this](int index) { chooseMode(index == 0 ? QrMode::scan : QrMode::show); });

  _spinner = new CaptureSpinner(36, 3, this);
  _spinner->setObjectName(QStringLiteral("QrSpinner"));

  _notice = new QWidget(this);
  _notice->setObjectName(QStringLiteral("QrNoStreamNotice"));
  {
    auto* text = whiteLabel(t.cameraNoStream(), 14, 400, 1, _notice);
    text->setWordWrap(true);
    auto* copy = new kit::SecondaryButton(
        kit::SecondaryButton::Options{.label = t.copyCameraLog(), .icon = kit::Icon::copy, .color = QColor(Qt::white), .onDark = true});
    copy->setObjectName(QStringLiteral("QrCopyCameraLog"));
    QPointer<QrScreen> self(this);
    copy->setOnPressed([self] {
      if (self) fireAndForget(self->copyCameraLog(), QStringLiteral("QrScreen/copyLog"));
    });
    auto* layout = new QVBoxLayout(_notice);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(text);
    layout->addWidget(copy);
  }

  auto* cameraButton = new CameraLabelButton(this);
  cameraButton->setObjectName(QStringLiteral("QrCameraLabel"));
  cameraButton->setText(t.chooseCamera());
  connect(cameraButton, &QAbstractButton::clicked, this, [this] {
    fireAndForget(chooseCamera(), QStringLiteral("QrScreen/chooseCamera"));
  });
  _cameraButton = cameraButton;
  _cameraButtonText = nullptr;

  _actions = new QrScanActions(t.qrOpenImageFile(), t.close(), this);
  connect(_actions, &QrScanActions::imagePressed, this,
          [this] { fireAndForget(openImageFile(), QStringLiteral("QrScreen/imageFile")); });
  connect(_actions, &QrScanActions::closePressed, this, [this] { kit::closeRoute(this); });

  // The signal may fire for changes that have nothing to do with the account; refreshAccount
  // compares the link, so the code is not drawn again for those.
  if (_deps.controller) connect(_deps.controller, &AppController::stateChanged, this, &QrScreen::refreshAccount);
  // relayout, called from here, reads the switcher, actions, notice and camera button, so this
  // must stay below their creation.
  refreshAccount();
  refreshChrome();
  // Runs up to its first wait inside the constructor, and can call refreshChrome on the way, so it
  // comes last.
  fireAndForget(startCamera(), QStringLiteral("QrScreen/startCamera"));
}

QrScreen::~QrScreen() {
  // The scanner closes its camera as it goes (without waiting).
  _scanner = nullptr;
}

QWidget* QrScreen::spinner() const { return _spinner; }

void QrScreen::toast(const QString& text) {
  if (_deps.showToast) {
    _deps.showToast(this, text);
  } else {
    kit::showAppToast(this, text);
  }
}

// ---- the camera ----

QCoro::Task<> QrScreen::startCamera() {
  QPointer<QrScreen> self(this);
  if (!_deps.camera) {
    _failed = true;
    refreshChrome();
    co_return;
  }
  auto* scanner = new QrCameraScanner(*_deps.camera, *_deps.clock, this);
  _scanner = scanner;
  _noStream = false;
  _streamSeen = false;
  const std::optional<QString> saved = _deps.preferences ? savedQrCameraId(*_deps.preferences) : std::nullopt;
  connect(scanner, &QrCameraScanner::codeScanned, this, &QrScreen::handleCameraCode);
  connect(scanner, &QrCameraScanner::noStream, this, [this](bool value) {
    _noStream = value;
    // A false value means pictures are arriving. _streamSeen then stays set until the next camera
    // start, and that ends the wait for frames in refreshChrome.
    if (!value) _streamSeen = true;
    refreshChrome();
  });
  // QWidget::update has several overloads, and the empty qOverload picks the one without
  // arguments. Qt merges pending updates, so frames that arrive faster than the screen paints cost
  // a single repaint.
  connect(scanner, &QrCameraScanner::frameArrived, this, qOverload<>(&QWidget::update));
  QPointer<QrCameraScanner> guard(scanner);
  auto starting = scanner->start(saved);
  const bool started = co_await std::move(starting);
  // During the wait the screen may have closed, or a camera switch may have deleted this scanner
  // while the screen lives on, hence the two separate guards.
  if (!self || !guard) co_return;
  if (!started) {
    // The cameras are counted even after a failed start: with more than one, refreshChrome shows
    // the camera button and the user can try another device.
    auto names = lookUpCameraNames(std::nullopt);
    _failed = true;
    refreshChrome();
    co_await std::move(names);
    co_return;
  }
  if (_deps.preferences) {
    // Saves the device that really started, which need not be the one asked for.
    auto saving = saveQrCameraId(*_deps.preferences, scanner->deviceId());
    fireAndForget(std::move(saving), QStringLiteral("QrScreen/saveCamera"));
  }
  _textureId = scanner->textureId();
  _frameSize = scanner->frameSize();
  // Must follow the assignment of _frameSize, from which the scan window is computed.
  sendScanWindow();
  refreshChrome();
  update();
  auto names = lookUpCameraNames(scanner->deviceId());
  co_await std::move(names);
}

// Fills the count that decides whether the camera button is shown, and the name written on it.
// Without an id, or with one that isn't in the list, the previous name stays; a device with an
// empty name is shown by its id.
QCoro::Task<> QrScreen::lookUpCameraNames(std::optional<QString> id) {
  QPointer<QrScreen> self(this);
  if (!_deps.camera) co_return;
  auto listing = QrCameraScanner::listDevices(*_deps.camera);
  const QList<gst::CameraDevice> devices = co_await std::move(listing);
  if (!self) co_return;
  _cameraCount = int(devices.size());
  for (const gst::CameraDevice& d : devices) {
    if (id && d.id == *id) _cameraName = d.name.isEmpty() ? d.id : d.name;
  }
  refreshChrome();
}

// Lists the devices afresh, offers them as a radio menu and hands the choice to switchCamera. A
// tapped row closes the sheet with its device id; a sheet closed without one changes nothing.
QCoro::Task<> QrScreen::chooseCamera() {
  QPointer<QrScreen> self(this);
  if (!_deps.camera) co_return;
  auto listing = QrCameraScanner::listDevices(*_deps.camera);
  const QList<gst::CameraDevice> devices = co_await std::move(listing);
  if (!self || devices.isEmpty()) co_return;
  const std::optional<QString> current = _scanner ? _scanner->deviceId() : std::nullopt;
  const QString title = textsFor(this).chooseCamera();
  auto sheet = kit::showAppBottomSheet<QString>(
      this,
      [devices, current, title](QWidget*) {
        QList<kit::MenuEntry> entries;
        for (const gst::CameraDevice& d : devices) {
          const QString id = d.id;
          entries << kit::AppBottomSheetMenuRadioItem(kit::Icon::camera, d.name.isEmpty() ? d.id : d.name,
                                                      current && *current == d.id,
                                                      [id](QWidget* row) { kit::closeRoute(row, id); });
        }
        auto* menu = new kit::AppBottomSheetMenu(entries, title);
        menu->setObjectName(QStringLiteral("QrCameraChoice"));
        return menu;
      },
      kit::AppSheetOptions{});
  const std::optional<QString> chosen = co_await std::move(sheet);
  if (!self || !chosen) co_return;
  auto switching = switchCamera(*chosen);
  co_await std::move(switching);
}

// Replaces the running scanner by a new one: save the choice, stop the old scanner, reset the
// stream state, start again. Choosing the device already in use returns at once.
QCoro::Task<> QrScreen::switchCamera(QString id) {
  QPointer<QrScreen> self(this);
  const std::optional<QString> current = _scanner ? _scanner->deviceId() : std::nullopt;
  if (current && *current == id) co_return;
  appendQrCameraLog(QStringLiteral("camera chosen: ") + id);
  if (_deps.preferences) {
    auto saving = saveQrCameraId(*_deps.preferences, id);
    // Awaited, not fired off, because startCamera reads its device from the preferences; starting
    // before the save is done could bring the old camera back.
    co_await std::move(saving);
  }
  if (!self) co_return;
  // _scanner is cleared before the wait, so paintEvent draws plain black and sendScanWindow does
  // nothing meanwhile. Disconnecting keeps late codes and stream signals of the old camera from
  // reaching the new state.
  if (QrCameraScanner* old = std::exchange(_scanner, nullptr)) {
    disconnect(old, nullptr, this, nullptr);
    QPointer<QrCameraScanner> guard(old);
    auto stopping = old->stop();
    // The old camera is given time to stop before startCamera opens the next one.
    co_await std::move(stopping);
    if (guard) guard->deleteLater();
    if (!self) co_return;
  }
  // -1 stands for no texture and, with _failed cleared, makes refreshChrome show the spinner for
  // the new start.
  _textureId = -1;
  _failed = false;
  _noStream = false;
  _streamSeen = false;
  refreshChrome();
  update();
  auto starting = startCamera();
  co_await std::move(starting);
}

QCoro::Task<> QrScreen::copyCameraLog() {
  QPointer<QrScreen> self(this);
  const QString native = qrCameraLog();
  const std::optional<QString> saved = _deps.preferences ? savedQrCameraId(*_deps.preferences) : std::nullopt;
  const std::optional<QString> effective = _scanner ? _scanner->deviceId() : std::nullopt;
  QString text = QStringLiteral("--- QR screen camera log ---\n");
  text += QStringLiteral("saved deviceId: ") + saved.value_or(QStringLiteral("<none>")) + QLatin1Char('\n');
  text += QStringLiteral("effective deviceId: ") + effective.value_or(QStringLiteral("<none>")) + QLatin1Char('\n');
  text += QStringLiteral("textureId: %1, failed: %2\n").arg(_textureId).arg(_failed ? "true" : "false");
  text += QStringLiteral("--- native capture log ---\n");
  text += native.isEmpty() ? QStringLiteral("<empty>\n") : native;
  QGuiApplication::clipboard()->setText(text);
  if (self) toast(textsFor(this).cameraLogCopied());
  co_return;
}

// Does nothing without a scanner or while no window can be computed, and skips a window that
// qrScanWindowMoved doesn't count as moved. _windowSends therefore counts real sends, not calls.
void QrScreen::sendScanWindow() {
  if (!_scanner) return;
  const std::optional<QrScanWindow> next = qrScanWindow(QSizeF(size()), _frameSize);
  if (!next || !qrScanWindowMoved(_sentWindow, *next)) return;
  _sentWindow = *next;
  ++_windowSends;
  _scanner->setRoi(next->width, next->height);
}

// ---- modes and pages ----

void QrScreen::setMode(QrMode mode) {
  if (_done) {
    _mode = mode;
  } else {
    _mode = mode;
    // Entering the show page locks scanning and returning to the scan page unlocks it. Once _done
    // is set this branch is skipped, so changing pages can't reopen scanning after a payload was
    // accepted.
    _scanLock = mode == QrMode::show;
  }
  // _mode is already set here, so if the switcher reports this change back, chooseMode sees an
  // equal mode and returns without a second slide.
  _switcher->setSelectedIndex(mode == QrMode::scan ? 0 : 1);
  refreshChrome();
}

void QrScreen::chooseMode(QrMode mode) {
  if (mode == _mode) return;
  setMode(mode);
  const double from = std::round(_pagePos);
  // The slide goes one page forward in either direction of the switch: from scan at 5000 to show
  // at 5001, then to scan at 5002. Neighbouring pages alternate, so one step always changes the
  // page shown.
  _page = int(from) + 1;
  const int target = _page;
  QPointer<QrScreen> self(this);
  // The animation can outlast the screen, so its callback checks the weak pointer before moving
  // the pages.
  kit::animate(this, kPagerMs, from, target, QEasingCurve::OutCubic, [self](qreal v) {
    if (!self) return;
    self->_pagePos = v;
    self->placePages();
  });
}

// Even pages are scan and odd ones show. A swipe that springs back to its own page finds the mode
// unchanged and leaves the lock alone.
void QrScreen::settleOnPage(int page) {
  _page = page;
  const QrMode mode = page % 2 == 0 ? QrMode::scan : QrMode::show;
  if (mode != _mode) setMode(mode);
}

void QrScreen::mousePressEvent(QMouseEvent* e) {
  _dragFrom = e->position().toPoint();
  // The drag is measured from the current position, so a press in the middle of a slide continues
  // from there without a jump.
  _dragStartPos = _pagePos;
  _dragging = false;
}

void QrScreen::mouseMoveEvent(QMouseEvent* e) {
  if (!_dragFrom || width() <= 0) return;
  const int dx = e->position().toPoint().x() - _dragFrom->x();
  // Below 8 pixels the movement still counts as a click. Once past it, _dragging keeps the page
  // following even if the pointer comes back near its start.
  if (!_dragging && std::abs(dx) < 8) return;
  _dragging = true;
  // Moving left raises the position: at width 400 a dx of -100 turns 5000 into 5000.25, a quarter
  // of the way to the show page.
  _pagePos = _dragStartPos - double(dx) / width();
  placePages();
}

void QrScreen::mouseReleaseEvent(QMouseEvent* e) {
  if (!_dragFrom) return;
  const int dx = e->position().toPoint().x() - _dragFrom->x();
  _dragFrom.reset();
  if (!_dragging) return;
  _dragging = false;
  const double from = _pagePos;
  int target = int(std::round(_dragStartPos));
  // A swipe needs more than a fifth of the width to turn the page, and it turns at most one. At
  // width 400 a dx of -81 goes from 5000 to 5001, while -80 slides back to 5000.
  if (std::abs(dx) > width() / 5) target += dx < 0 ? 1 : -1;
  // The mode, and with it the scan lock, changes at release and doesn't wait for the slide to
  // finish.
  settleOnPage(target);
  QPointer<QrScreen> self(this);
  kit::animate(this, kPagerMs, from, target, QEasingCurve::OutCubic, [self](qreal v) {
    if (!self) return;
    self->_pagePos = v;
    self->placePages();
  });
}

// Turns the fractional position into two page rectangles side by side. At 5000.25 and width 400
// the scan page sits at x = -100 and the show page at x = 300.
void QrScreen::placePages() {
  const int w = width();
  const int base = int(std::floor(_pagePos));
  const double frac = _pagePos - base;
  // Page i shows the mode at i modulo 2: the two pages take turns.
  QWidget* first = base % 2 == 0 ? _scanPage : _showPage;
  QWidget* second = first == _scanPage ? _showPage : _scanPage;
  first->setGeometry(int(std::lround(-frac * w)), 0, w, height());
  second->setGeometry(int(std::lround((1 - frac) * w)), 0, w, height());
  // The small tolerances leave a single page visible at rest, also when rounding stops the
  // position just short of a whole number, such as 5000.9995.
  first->setVisible(frac < 0.999);
  second->setVisible(frac > 0.001);
}

void QrScreen::resizeEvent(QResizeEvent*) {
  relayout();
  sendScanWindow();
}

// Places all parts by hand for the current size. It also runs after account changes, since it
// draws the code and shortens the name.
void QrScreen::relayout() {
  const int w = width(), h = height();
  const QSize s = _switcher->sizeHint();
  _switcher->setGeometry((w - s.width()) / 2, 12, s.width(), s.height());
  const int actionsHeight = _actions->sizeHint().height();
  _actions->setGeometry(0, h - actionsHeight, w, actionsHeight);
  const double switcherHeight = 12 + s.height() + 16;
  if (std::abs(switcherHeight - _switcherHeight) >= 0.5 || std::abs(actionsHeight - _actionsHeight) >= 0.5) {
    _switcherHeight = switcherHeight;
    _actionsHeight = actionsHeight;
  }
  placePages();
  // The scan page: its hint above the window.
  const int hintTop = std::max(16, (h - kWindow) / 2 - 28);
  const int hintHeight = _hint->heightForWidth(w - 32) > 0 ? _hint->heightForWidth(w - 32) : 20;
  _hint->setGeometry(16, hintTop - (hintHeight > 20 ? hintHeight - 20 : 0), w - 32, hintHeight);
  // The show page: the free bands, the code's size for the height left.
  const int top = int(_switcherHeight) + 8, bottom = int(_actionsHeight) + 8;
  _showScroll->setGeometry(0, top, w, std::max(0, h - top - bottom));
  const int code = qrShowCodeSize(h - top - bottom);
  // Rendering is repeated just for a new size or an empty pixmap; refreshAccount empties the
  // pixmap to force it when the link has changed.
  if (code != _codeSize || _code->pixmap().isNull()) {
    _codeSize = code;
    const qreal dpr = devicePixelRatioF();
    // Drawn in device pixels and then tagged with the ratio: a code of 200 at ratio 2 is rendered
    // at 400 and still takes 200 on screen, with sharp edges.
    QImage image = renderQrCode(_ownLink, int(code * dpr));
    image.setDevicePixelRatio(dpr);
    _code->setPixmap(QPixmap::fromImage(image));
    _code->setFixedSize(code, code);
  }
  // The name on one line with an ellipsis.
  _nameLabel->setText(_nameLabel->fontMetrics().elidedText(_ownName, Qt::ElideRight, std::max(40, w - 64)));
  // The camera parts.
  _spinner->setGeometry((w - 36) / 2, (h - 36) / 2, 36, 36);
  const int noticeWidth = w - 48;
  const int noticeHeight = _notice->layout()->heightForWidth(noticeWidth);
  _notice->setGeometry(24, (h - noticeHeight) / 2, noticeWidth, noticeHeight);
  _cameraButton->setGeometry(24, h / 2 + 120, w - 48, 40);
  _switcher->raise();
  _actions->raise();
}

// Prefers the account's QR id and falls back to the plain account id when that is empty. Without a
// controller the link and name stay as they are.
void QrScreen::refreshAccount() {
  if (!_deps.controller) return;
  const AppData& data = _deps.controller->data();
  const QString id = !data.accountQrId.isEmpty() ? data.accountQrId : data.accountId;
  const QString link = pelorinCallingCardUniversalUrl(id);
  const bool codeChanged = link != _ownLink;
  _ownLink = link;
  _ownName = data.accountName;
  _nameLabel->setVisible(!_ownName.isEmpty());
  if (codeChanged) _code->setPixmap(QPixmap());
  relayout();
}

void QrScreen::refreshChrome() {
  const bool scan = _mode == QrMode::scan;
  // Two waits share the spinner: for the camera to open, on either page, and then for its first
  // picture, on the scan page alone. A failure ends both.
  const bool waitingForCamera = !_failed && _textureId < 0;
  const bool waitingForFrames = scan && _textureId >= 0 && !_streamSeen && !_noStream && !_failed;
  _spinner->setVisible(waitingForCamera || waitingForFrames);
  _notice->setVisible(scan && (_noStream || _failed));
  // The member is typed as a plain QWidget; the cast holds because the constructor stores a
  // CameraLabelButton in it.
  static_cast<QAbstractButton*>(_cameraButton)->setText(_cameraName.isEmpty() ? textsFor(this).chooseCamera() : _cameraName);
  _cameraButton->setVisible(scan && _cameraCount > 1);
  _actions->setBusy(_picking);
  _spinner->raise();
  _notice->raise();
  _cameraButton->raise();
}

void QrScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (_failed || _textureId < 0 || !_scanner) return;
  const QImage frame = _scanner->latestFrame();
  if (frame.isNull()) return;
  // The frame scaled to cover the screen, clipped and mirrored.
  const double scale = std::max(double(width()) / frame.width(), double(height()) / frame.height());
  const QSizeF drawn(frame.width() * scale, frame.height() * scale);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Shifting by the width before flipping x keeps the mirrored picture on the widget; the flip
  // alone would put it left of the edge.
  p.translate(width(), 0);
  p.scale(-1, 1);
  p.drawImage(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()), frame);
}

// ---- codes ----

void QrScreen::handleCameraCode(const QString& text) { handleText(text, true); }

// Common entry for texts from camera and file. A camera text is dropped while locked or when
// empty, whereas an unreadable file text is reported even while locked. A payload that parses is
// dropped under the lock whichever way it came.
void QrScreen::handleText(const QString& text, bool fromCamera) {
  const QString trimmed = text.trimmed();
  if (fromCamera && (_scanLock || trimmed.isEmpty())) return;
  const std::optional<QrPayload> payload = QrPayload::tryParse(trimmed);
  if (!payload) {
    // From a file any text that is no product link is reported; from the camera only our own scheme.
    if (!fromCamera) {
      toast(textsFor(this).unknownQr());
    } else if (trimmed.toLower().startsWith(QStringLiteral("pelorin://"))) {
      showUnknownNotice();
    }
    return;
  }
  if (_scanLock) return;
  fireAndForget(acceptPayload(int(payload->kind), payload->raw, payload->userId.value_or(QString())),
                QStringLiteral("QrScreen/payload"));
}

// Keeps a foreign code held before the camera from raising a toast per read. After a notice at 0
// ms the lock swallows reads until 900; one at 950 passes the lock but falls to the interval
// check, and from 1000 on a new notice can appear.
void QrScreen::showUnknownNotice() {
  const qint64 now = _deps.clock->monotonicMs();
  if (_lastNoticeMs && now - *_lastNoticeMs < 1000) return;
  _lastNoticeMs = now;
  _scanLock = true;
  toast(textsFor(this).unknownQr());
  _unlock.start(std::chrono::milliseconds(900), [this] {
    // If the user moved to the show page or a payload was accepted in the meantime, the lock has
    // to stay.
    if (!_done && _mode == QrMode::scan) _scanLock = false;
  });
}

// The strings are taken by value because the coroutine goes on after the caller's payload is gone.
// The locks are set before its first wait, so a second code read while the camera stops can't be
// accepted too.
QCoro::Task<> QrScreen::acceptPayload(int kind, QString raw, QString userId) {
  QPointer<QrScreen> self(this);
  // The screen has done its work: later codes are ignored.
  _scanLock = true;
  _done = true;
  // Otherwise a timer left from an unknown code would still be pending after acceptance.
  _unlock.cancel();
  if (QrCameraScanner* scanner = _scanner) {
    QPointer<QrCameraScanner> guard(scanner);
    auto stopping = scanner->stop();
    co_await std::move(stopping);
  }
  if (!self) co_return;
  if (kind == int(QrPayloadKind::loginRequest)) {
    // Both callbacks are copied first because closing the route may destroy the screen and its
    // _deps; after closeRoute no member is used.
    const auto confirm = _deps.confirmLoginRequest;
    const auto root = _deps.rootContext;
    kit::closeRoute(this);
    QWidget* context = root ? root() : appNavigator().data();
    if (context && confirm) confirm(context, raw);
    co_return;
  }
  if (_onCallingCard) _onCallingCard(userId);
}

// Picks an image, reads its code and passes the text to handleText. _picking blocks a second
// dialog and disables the button until the scan has ended, whether by result, cancel or exception.
QCoro::Task<> QrScreen::openImageFile() {
  if (_picking) co_return;
  QPointer<QrScreen> self(this);
  _picking = true;
  refreshChrome();
  const AppLocalizations t = textsFor(this);
  const auto pick = _deps.pickImageFile;
  QPointer<QWidget> parent(this);
  const QString label = t.photoLabel();
  // Captures copies and a weak parent instead of the screen, so the picker doesn't depend on the
  // screen still existing.
  std::function<QCoro::Task<std::optional<QString>>()> picker = [pick, parent, label]() {
    return pick(parent.data(), label);
  };
  QrImageScanResult result;
  std::exception_ptr failure;
  try {
    auto scanning = scanQrFromImage(picker);
    result = co_await std::move(scanning);
  } catch (...) {
    // The exception is carried out of the handler because C++ forbids co_await inside a catch
    // block, and the error sheet below needs it.
    failure = std::current_exception();
  }
  if (!self) co_return;
  _picking = false;
  refreshChrome();
  if (failure) {
    auto sheet = kit::showApiErrorBottomSheet(this, kit::ApiErrorSheetRequest{.message = describeException(failure)});
    co_await std::move(sheet);
    co_return;
  }
  if (result.status == QrImageScanStatus::cancelled) co_return;
  if (result.status == QrImageScanStatus::notFound) {
    toast(t.qrNotFoundInImage());
    co_return;
  }
  // The camera keeps running behind the dialog and may have had a code accepted in the meantime;
  // that one wins.
  if (_done) co_return;
  handleText(result.text, false);
}

// Passes the link with the screen's rectangle in global coordinates; without a share hook the
// button does nothing.
void QrScreen::shareOwnLink() {
  if (kit::feedbackHooks().share) kit::feedbackHooks().share(_ownLink, QRectF(mapToGlobal(QPoint(0, 0)), size()));
}

// The route name given here is the key closeQrScreenThen searches for, so both strings must stay
// equal.
kit::Route* openQrScreen(QWidget* context, std::function<void(QString userId)> onCallingCard) {
  const QrScreenDeps deps = qrScreenDeps();
  return kit::openAppScreen(
      context, [deps, onCallingCard](QWidget* parent) -> QWidget* { return new QrScreen(onCallingCard, deps, parent); },
      kit::ScreenPresentation::fullscreen, QStringLiteral("QrScreen"));
}

// Builds the callback for onCallingCard, holding the context weakly since it may vanish while the
// QR screen is open. With no navigator or no matching route the closing is skipped and the handler
// still runs.
std::function<void(QString)> closeQrScreenThen(QWidget* context, std::function<void(QWidget* context, QString userId)> handler) {
  QPointer<QWidget> caller(context);
  return [caller, handler](QString userId) {
    if (!caller) return;
    if (kit::Navigator* nav = kit::Navigator::rootOf(caller)) {
      const QList<kit::Route*> routes = nav->routes();
      // Searches from the end of the list and removes one match, so an earlier route of the same
      // name stays.
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if ((*it)->name == QStringLiteral("QrScreen")) {
          nav->removeRoute(*it);
          break;
        }
      }
    }
    // Checked again because removing the route may have destroyed the caller.
    if (caller && handler) handler(caller, userId);
  };
}

std::function<void(QString)> closeThenOpenUserSheet(QWidget* context) {
  return closeQrScreenThen(context, [](QWidget* caller, QString userId) {
    fireAndForget(openUserSheetByAnyId(caller, userId), QStringLiteral("QrScreen/openUser"));
  });
}

}  // namespace app::people
