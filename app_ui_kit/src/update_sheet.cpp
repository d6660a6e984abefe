/*
 * Shows two bottom sheets: one offers an update and yields whether it was accepted, the other
 * downloads and installs it. The install sheet's body moves from downloading to ready or failed,
 * and rebuilds its content at each change. Its coroutines outlive button presses and possibly the
 * body itself, so after an await they reach it through a QPointer. While a download runs or waits
 * to be installed, the route refuses to pop and dragging is locked, and closing asks first. The
 * body has to be attached once its sheet is open, as that starts the download.
 */
#include "app_ui_kit/update_sheet.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtDebug>
#include <cmath>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/error_description.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"

namespace kit {

QString updateProgressLine(qint64 received, std::optional<qint64> total, const QString& preparingText,
                           const ByteSizeFormatter& formatBytes) {
  static const QString sep = QStringLiteral("  \u00B7  ");
  // A percentage needs a total of at least 1, which also rules out dividing by zero. 512 of 2048
  // bytes give 25%. Unlike the bar, the figure is not capped at 100.
  if (received > 0 && total && *total >= 1) {
    const long percent = std::lround(double(received) * 100.0 / double(*total));
    return formatBytes(received) + QStringLiteral(" / ") + formatBytes(*total) + sep + QString::number(percent) +
           QStringLiteral("%");
  }
  if (received > 0) return formatBytes(received);
  if (total && *total > 0) return preparingText + sep + formatBytes(*total);
  return preparingText;
}

namespace {

// The 8 px download bar: the fraction, or a sliding segment while there is none.
class UpdateProgressBar : public QWidget {
 public:
  UpdateProgressBar() {
    setObjectName("updateProgressBar");
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setFraction(std::optional<double> f) {
    _fraction = f;
    // Starts one loop however often an unknown fraction is reported. Under reduced motion none
    // starts, and the segment rests at the initial _phase.
    if (!f && !_loop && !Motion::reduced()) {
      _loop = loopPhase(this, 1400, [this](qreal phase) {
        _phase = phase;
        update();
      });
    } else if (f && _loop) {
      _loop->stop();
      _loop->deleteLater();
      // Cleared so that a later unknown fraction can start a new loop.
      _loop = nullptr;
    }
    update();
  }
  const std::optional<double>& fraction() const { return _fraction; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = rect();
    p.setBrush(AppColors::secondaryBackgroundOf(this));
    p.drawRoundedRect(r, 4, 4);
    QRectF bar;
    if (_fraction) {
      bar = QRectF(r.left(), r.top(), r.width() * std::clamp(*_fraction, 0.0, 1.0), r.height());
    } else {
      const qreal w = r.width() * 0.3;
      // The segment enters from outside the left edge and leaves past the right one. In a bar 200
      // wide it is 60 wide, and phase 0.35 puts its left edge at -60 + 260 * 0.35 = 31. The
      // intersection cuts off what lies outside.
      bar = QRectF(r.left() - w + (r.width() + w) * _phase, r.top(), w, r.height()).intersected(r);
    }
    // Mirrors the bar within the track: 31..91 of 200 becomes 109..169.
    if (layoutDirection() == Qt::RightToLeft) bar.moveRight(r.right() - (bar.left() - r.left()));
    if (bar.width() <= 0) return;
    // Without the clip, a very short bar would stick out past the track's rounded ends.
    p.setClipPath(roundedPath(r, 4));
    p.setBrush(AppColors::primaryOf(this));
    p.drawRoundedRect(bar, 4, 4);
  }

 private:
  std::optional<double> _fraction;
  QVariantAnimation* _loop = nullptr;
  qreal _phase = 0.35;  // the still picture under reduced motion
};

StyledLabel* statusLabel(const QString& text) {
  auto* l = new StyledLabel(text, StyledLabel::Role::custom, Qt::AlignHCenter);
  l->setObjectName("updateStatus");
  l->setStyle([](const QWidget* c) { return TextStyle{14, 400, ThemeData::of(c).colors.onSurface}; });
  return l;
}

// The install sheet's content and its state machine. _stage says what is shown, and _closed stops
// late results from changing anything. close() ends the sheet on request, while dispose() cleans
// up however the sheet ended.
class UpdateInstallBody : public QWidget {
 public:
  enum class Stage { downloading, ready, failed };

  UpdateInstallBody(std::shared_ptr<UpdateInstaller> installer, UpdateOpenSite openSite, UpdateInstallTexts texts,
                    ByteSizeFormatter formatBytes)
      : _installer(std::move(installer)), _openSite(std::move(openSite)), _t(std::move(texts)),
        _formatBytes(std::move(formatBytes)) {
    setObjectName("updateInstallSheet");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // A separate container, so that buildStage can replace its content and leave the title bar and
    // icon alone.
    _stageArea = new QWidget;
    new QVBoxLayout(_stageArea);
    _stageArea->layout()->setContentsMargins(0, 0, 0, 0);
    _stageArea->layout()->setSpacing(0);
    // Uses _t because texts has already been moved from.
    auto* bar = new SheetTitleBar({_t.title, _t.subtitle, [this] { requestClose(); }});
    l->addWidget(wizardSheetStep(bar, {new AppBottomSheetInfoIcon(Icon::systemUpdate), gap(16), _stageArea}));
    buildStage();
  }
  ~UpdateInstallBody() override { dispose(); }

  // Call once the body sits in its sheet, since the route is found from the widget's place there.
  // _attached goes first because dispose does nothing without it.
  void attach() {
    _attached = true;
    _route = Route::of(this);
    if (_route) {
      // A pop refused because of our own blocker comes back here as a close request, which leads
      // to the question.
      connect(_route, &Route::popRefused, this, [this] { requestClose(); });
      connect(_route, &Route::completed, this, [this] { dispose(); });
    }
    syncGuard();
    // QCoro tasks start at once and run on after the handle is dropped, so nothing has to keep it.
    auto task = runDownload();
    Q_UNUSED(task);
  }

  Stage stage() const { return _stage; }

 private:
  void setStage(Stage s) {
    _stage = s;
    buildStage();
    syncGuard();
  }

  void buildStage() {
    QLayout* l = _stageArea->layout();
    // takeAt hands over the layout item but not its widget, so both are released here. The widgets
    // go by deleteLater because the change may come from a handler of one of these buttons; hiding
    // them avoids showing both stages meanwhile.
    while (QLayoutItem* item = l->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    // The old widgets are about to be deleted; refreshProgress takes null as "not in the
    // downloading stage".
    _bar = nullptr;
    _line = nullptr;
    auto add = [l](QWidget* w) { l->addWidget(w); };
    switch (_stage) {
      case Stage::downloading: {
        add(statusLabel(_t.downloadingText));
        add(gap(12));
        _bar = new UpdateProgressBar;
        add(_bar);
        add(gap(8));
        _line = new StyledLabel(QString(), StyledLabel::Role::custom, Qt::AlignHCenter, 1);
        _line->setObjectName("updateProgressLine");
        _line->setStyle([](const QWidget* c) { return TextStyle{13, 400, ListColors::secondary(c)}; });
        add(_line);
        add(gap(20));
        auto* cancel = new SecondaryButton(_t.cancelLabel);
        cancel->setObjectName("updateCancel");
        cancel->setOnPressed([this] { close(); });
        add(cancel);
        refreshProgress();
        // The label is the context object, so the connection ends with this stage's widgets.
        if (_installer) connect(_installer.get(), &UpdateInstaller::progressChanged, _line, [this] { refreshProgress(); });
        break;
      }
      case Stage::ready: {
        add(statusLabel(_t.readyText));
        add(gap(20));
        auto* installButton = new PrimaryButton(_t.installLabel);
        installButton->setObjectName("updateInstall");
        installButton->setOnPressed([this] {
          auto task = install();
          Q_UNUSED(task);
        });
        add(installButton);
        break;
      }
      case Stage::failed: {
        add(statusLabel(_t.failedText));
        add(gap(20));
        auto* site = new PrimaryButton(_t.openSiteLabel);
        site->setObjectName("updateOpenSite");
        site->setOnPressedAsync([this]() { return openSite(); });
        add(site);
        break;
      }
    }
    updateGeometry();
  }

  void refreshProgress() {
    if (!_bar || !_line || !_installer) return;
    _bar->setFraction(_installer->progress());
    _line->setText(updateProgressLine(_installer->receivedBytes(), _installer->totalBytes(), _t.preparingText, _formatBytes));
  }

  // The pop blocker and the drag lock are held in the downloading and ready
  // stages; after a failure the sheet closes freely.
  void syncGuard() {
    const bool guarded = _stage != Stage::failed && !_closed;
    if (_route) {
      if (guarded) {
        _route->addPopBlocker(this);
      } else {
        _route->removePopBlocker(this);
      }
    }
    SheetDragLock* lock = SheetDragLockScope::maybeOf(this);
    // If the body now sits under another drag lock, the hold on the old one is given back first.
    if (lock != _lock && _lockHeld) {
      _lock->release();
      _lockHeld = false;
    }
    _lock = lock;
    // hold and release must balance, so the lock is touched only when the wanted state differs
    // from _lockHeld.
    if (!_lock || guarded == _lockHeld) return;
    if (guarded) {
      _lock->hold();
    } else {
      _lock->release();
    }
    _lockHeld = guarded;
  }

  QCoro::Task<> runDownload() {
    QPointer<UpdateInstallBody> self(this);
    // This copy keeps the installer alive during the await, even if the body is destroyed.
    std::shared_ptr<UpdateInstaller> installer = _installer;
    bool ok = false;
    try {
      auto downloading = installer->download();
      ok = co_await std::move(downloading);
    } catch (...) {
      qDebug().noquote() << "[UpdateInstallSheet] download failed:" << exceptionMessage(std::current_exception());
    }
    // The sheet may have been closed or destroyed while the download ran; its result is then
    // dropped.
    if (!self || self->_closed) co_return;
    self->setStage(ok ? Stage::ready : Stage::failed);
  }

  QCoro::Task<> install() {
    // Ignores further presses while an installation is starting. The flag is reset when the user
    // declines or the launch fails, and stays set after success.
    if (_installing) co_return;
    _installing = true;
    QPointer<UpdateInstallBody> self(this);
    std::shared_ptr<UpdateInstaller> installer = _installer;
    std::exception_ptr failure;
    bool declined = false;
    try {
      auto installing = installer->installAndExit();
      co_await std::move(installing);
    } catch (const UpdateElevationDeclined&) {
      declined = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (declined) {
      qDebug().noquote() << "[UpdateInstallSheet] elevation declined";
      // Declining elevation is not a failure: the sheet stays in the ready stage and the button
      // can be pressed again.
      if (self) self->_installing = false;
    } else if (failure) {
      qDebug().noquote() << "[UpdateInstallSheet] launch failed: " + exceptionMessage(failure);
      if (!self) co_return;
      self->_installing = false;
      if (!self->_closed) self->setStage(Stage::failed);
    } else if (self && !self->_closed) {
      // A started installer has asked the application to end: the sheet
      // closes now, so that what awaits it finishes before the event loop
      // stops (it would otherwise stay suspended to the end of the process).
      self->close();
    }
  }

  QCoro::Task<> openSite() {
    QPointer<UpdateInstallBody> self(this);
    if (_openSite) {
      auto opening = _openSite(this);
      co_await std::move(opening);
    }
    // Reached only when opening the site did not throw, or when there was nothing to open.
    if (self) self->close();
  }

  // A close request from the title bar, the barrier or the back key.
  void requestClose() {
    if (_closed || _confirming) return;
    // There is nothing left to ask about once the installer is starting or the download has
    // failed.
    if (_installing || _stage == Stage::failed) {
      close();
      return;
    }
    auto task = confirmClose();
    Q_UNUSED(task);
  }

  QCoro::Task<> confirmClose() {
    // Set before the await, so that repeated close requests do not stack questions.
    _confirming = true;
    QPointer<UpdateInstallBody> self(this);
    const UpdateCloseConfirmTexts& c = _t.closeConfirm;
    std::optional<bool> answer;
    try {
      auto asking = showAppConfirmBottomSheet(this, c.cancelLabel, c.confirmLabel, Icon::helpOutline,
                                              _stage == Stage::ready ? c.whenReady : c.whileDownloading);
      answer = co_await std::move(asking);
    } catch (...) {
      qDebug().noquote() << "[UpdateInstallSheet] close question failed:" << exceptionMessage(std::current_exception());
    }
    if (!self) co_return;
    self->_confirming = false;
    // An empty answer, from a dismissed or failed question, does not equal true and keeps the
    // sheet open. The sheet may also have closed meanwhile.
    if (answer == true && !self->_closed) self->close();
  }

  void close() {
    if (_closed) return;
    // Set before syncGuard, which then lifts the pop blocker and the drag lock; with the blocker
    // in place the route would refuse to close.
    _closed = true;
    syncGuard();
    closeRoute(this);
  }

  // Runs once, when the route completes (or the body goes first).
  void dispose() {
    // A body built only to be measured never started anything.
    if (_disposed || !_attached) return;
    _disposed = true;
    _closed = true;  // a download that ends now changes nothing
    if (_lock && _lockHeld) _lock->release();
    _lockHeld = false;
    // Cancels only an unfinished download. In the ready stage it is complete, and after a failure
    // it has ended.
    if (_stage == Stage::downloading && !_installing && _installer) _installer->cancel();
  }

  std::shared_ptr<UpdateInstaller> _installer;
  UpdateOpenSite _openSite;
  UpdateInstallTexts _t;
  ByteSizeFormatter _formatBytes;
  QWidget* _stageArea;
  UpdateProgressBar* _bar = nullptr;
  StyledLabel* _line = nullptr;
  // Becomes null if the route is destroyed first, which syncGuard checks.
  QPointer<Route> _route;
  Stage _stage = Stage::downloading;
  bool _installing = false;
  bool _confirming = false;
  bool _closed = false;
  bool _disposed = false;
  bool _attached = false;
  SheetDragLock* _lock = nullptr;
  // True while this body has an unreleased hold on _lock.
  bool _lockHeld = false;
};

}  // namespace

QCoro::Task<bool> showAppUpdateOfferSheet(QWidget* context, QStringList notes, UpdateOfferTexts texts) {
  Route* route = openAppBottomSheet(context, [notes, texts](QWidget*) -> QWidget* {
    QList<QWidget*> header{new SheetTitleBar({texts.title, texts.subtitle}), gap(12),
                           new AppBottomSheetInfoIcon(Icon::systemUpdate), gap(16)};
    auto* accept = new PrimaryButton(texts.acceptLabel);
    accept->setObjectName("updateAccept");
    auto* body = new AppBottomSheetScrollBody(
        header, updateNotesBlock(texts.releasedOn.value_or(QString()), texts.notesHeading, notes),
        {gap(20), accept, gap(8)});
    body->setObjectName("updateOfferSheet");
    // Closes with true as the result. Closing in another way leaves the result empty, which is
    // reported as false below.
    accept->setOnPressed([accept] { closeRoute(accept, true); });
    return body;
  });
  auto waiting = awaitRouteAs<bool>(route);
  const std::optional<bool> pressed = co_await std::move(waiting);
  co_return pressed.value_or(false);
}

QCoro::Task<> showAppUpdateInstallSheet(QWidget* context, std::shared_ptr<UpdateInstaller> installer, UpdateOpenSite openSite,
                                        UpdateInstallTexts texts, ByteSizeFormatter formatBytes) {
  UpdateInstallBody* body = nullptr;
  Route* route = openAppBottomSheet(context, [&body, installer, openSite, texts, formatBytes](QWidget*) -> QWidget* {
    body = new UpdateInstallBody(installer, openSite, texts, formatBytes);
    return body;
  });
  // Only the body built last is attached; one built just for measuring must not start a download.
  if (body) body->attach();
  QCoro::Task<> waiting = awaitRouteDone(route);
  co_await std::move(waiting);
}

}  // namespace kit
