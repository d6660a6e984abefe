/*
 * Builds the account sheet and runs the actions behind its chips. showAccountDetailsSheet() opens
 * one sheet at a time and puts an AccountDetailsContent in it; refresh() fills in the name and the
 * avatar from the data port, at construction and again whenever the state port reports a change. A
 * chip tap or a dropped image starts a coroutine that asks, picks or crops first and then calls a
 * port. The widget can be closed while such a coroutine waits, so each one that still needs the
 * widget afterwards holds a QPointer to it and tests that after the wait.
 */
#include "ui/settings/account_details_sheet.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeDatabase>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/file_drop_target.h"
#include "ui/avatar_crop/avatar_crop_screen.h"
#include "ui/people/qr_sheet.h"
#include "ui/settings/settings_root.h"
#include "ui/shell/shell_slots.h"
#include "ui/use_cases/account_name_offer.h"

namespace app::settings {

namespace {

// Process-wide, not per window: showAccountDetailsSheet() refuses to open a second sheet while
// this is set. SheetOpenFlag alone writes it.
bool accountSheetOpen = false;

// The "Me" badge at the avatar's lower right.
class MeBadge : public QWidget {
 public:
  MeBadge(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    setObjectName(QStringLiteral("AccountMeBadge"));
    setFixedSize(32, 32);
    // Clicks pass through to whatever lies beneath the badge.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kit::ThemeData::of(this).colors.surface, 2));
    p.setBrush(QColor::fromRgb(kit::kBrandBlue));
    // The pen is 2 wide and centred on the outline, so a 30-pixel circle inset by 1 paints from 0
    // to 32 and just fills the widget. Drawn at the full 32, the ring would be cut off at the
    // edges.
    p.drawEllipse(QRectF(1, 1, 30, 30));
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

// Makes one chip of the action row, without a parent; the row's layout adopts it. A missing colour
// leaves the choice to the chip. The name goes into the object name, so "rename" is found as
// AccountChip_rename.
kit::AppActionChip* accountChip(const QString& name, kit::Icon icon, std::optional<QColor> color, const QString& tooltip,
                                std::function<void()> onTap) {
  auto* c = new kit::AppActionChip(
      kit::AppActionChip::Options{.icon = icon, .onTap = std::move(onTap), .color = color, .tooltip = tooltip});
  c->setObjectName(QStringLiteral("AccountChip_") + name);
  return c;
}

// Starts a chip's coroutine from a plain callback, which cannot wait for it. The text names the
// task to fireAndForget().
void runAccountAction(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("AccountDetails/action")); }

// A task with nothing to do, for callbacks that must return a task although the widget they served
// is gone.
QCoro::Task<> noAccountStep() { co_return; }

// Asks a question in a yes/no sheet and waits for the sheet's result. The result is optional, so
// callers compare it with true: an absent answer then counts as a refusal, just as false does.
QCoro::Task<std::optional<bool>> askAccountYesNo(QWidget* context, QString message) {
  const AppLocalizations t = textsFor(context);
  kit::Route* route = kit::openYesNoSheet(context, t.yes(), t.no(), t.attention(), message, kit::Icon::none,
                                          QColor::fromRgb(kit::kDangerRed));
  auto asking = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> answer = co_await asking;
  co_return answer;
}

// Clears the open flag when the opening ends, by any means.
struct SheetOpenFlag {
  // An instance lives in the coroutine frame of showAccountDetailsSheet(), so the flag is cleared
  // on a normal end, on an exception and when the frame is destroyed while waiting. Copying is
  // deleted because a copy's destructor would clear the flag early.
  SheetOpenFlag() { accountSheetOpen = true; }
  ~SheetOpenFlag() { accountSheetOpen = false; }
  SheetOpenFlag(const SheetOpenFlag&) = delete;
  SheetOpenFlag& operator=(const SheetOpenFlag&) = delete;
};

}  // namespace

// One instance for the whole process, created at the first call and handed out by reference so
// that it can be filled in. Its functions start out empty, which is why the code here tests a port
// before calling it.
AccountSheetPorts& AccountSheetPorts::installed() {
  static AccountSheetPorts ports;
  return ports;
}

// Falls back to the account id while the data holds no separate QR id.
QString accountQrIdOf(const AppData& data) { return data.accountQrId.isEmpty() ? data.accountId : data.accountQrId; }

// Keeps a reference to the ports, not a copy, so they must outlive the widget. The chips'
// callbacks capture a QPointer and do nothing once the widget has gone.
AccountDetailsContent::AccountDetailsContent(Options options, AccountSheetPorts& ports, QWidget* parent)
    : QWidget(parent), _o(options), _ports(ports) {
  setObjectName(QStringLiteral("AccountDetailsContent"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  QPointer<AccountDetailsContent> self(this);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(12);

  _name = new kit::StyledLabel(QString(), kit::StyledLabel::Role::custom, Qt::AlignCenter, 1);
  _name->setStyle([](const QWidget* w) { return kit::nameStyle(w); });
  _name->setObjectName(QStringLiteral("AccountName"));
  auto* nameRow = new QWidget;
  auto* nl = new QHBoxLayout(nameRow);
  nl->setContentsMargins(24, 0, 24, 0);
  nl->addWidget(_name);
  column->addWidget(nameRow);

  _avatarBox = new QWidget;
  _avatarBox->setObjectName(QStringLiteral("AccountAvatarBox"));
  _avatarBox->setFixedSize(168, 168);
  column->addWidget(_avatarBox, 0, Qt::AlignHCenter);

  auto* chips = new QWidget;
  chips->setObjectName(QStringLiteral("AccountChips"));
  auto* cr = new QHBoxLayout(chips);
  cr->setContentsMargins(0, 0, 0, 0);
  cr->setSpacing(12);
  cr->addStretch(1);
  const QColor blue = QColor::fromRgb(kit::kBrandBlue);
  cr->addWidget(accountChip(QStringLiteral("avatar"), kit::Icon::camera, blue, t.changeAvatarTooltip(), [self] {
    if (self) runAccountAction(self->changeAvatar());
  }));
  cr->addWidget(accountChip(QStringLiteral("rename"), kit::Icon::edit, blue, t.changeName(), [self] {
    if (self) runAccountAction(self->rename());
  }));
  cr->addWidget(accountChip(QStringLiteral("share"), kit::Icon::share, std::nullopt, t.share(), [self] {
    if (self) runAccountAction(self->showQr());
  }));
  if (_o.showSettingsChip) {
    cr->addWidget(accountChip(QStringLiteral("settings"), kit::Icon::settings, std::nullopt, t.settings(), [self] {
      if (!self) return;
      // Fetched before closing, because the route may take this widget with it; the ports live
      // outside the widget, so the reference stays valid.
      AccountSheetPorts& ports = self->_ports;
      kit::closeRoute(self);
      if (ports.openSettings) ports.openSettings();
      else openAppSettingsScreen();
    }));
  }
  cr->addWidget(accountChip(QStringLiteral("logout"), kit::Icon::logout, QColor::fromRgb(kit::kDangerRed),
                            t.tooltipLogout(), [self] {
                              if (self) runAccountAction(self->confirmLogout());
                            }));
  cr->addStretch(1);
  column->addWidget(chips);

  _drop = new FileDropTarget(
      body,
      [self](const QStringList& paths) {
        if (self) self->onAvatarDropped(paths);
      },
      t.dropAvatarHint(), kit::Icon::camera, 48, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_drop);

  // The widget goes along as the receiver, and the callback tests its own pointer as well.
  if (_ports.onStateChanged) _ports.onStateChanged(this, [self] {
      if (self) self->refresh();
    });
  // Has to come last: refresh() uses the name label, the avatar box and the drop target built
  // above.
  refresh();
}

// Brings the name and the avatar in line with the current data. Without a data port it works on a
// default AppData. A name that is empty after trimming is replaced by the "no name" text.
void AccountDetailsContent::refresh() {
  const AppData d = _ports.data ? _ports.data() : AppData{};
  const QString name = d.accountName.trimmed();
  _name->setText(name.isEmpty() ? textsFor(this).noName() : name);
  // The drop target places its child by hand: it takes the column's height.
  _drop->setMinimumHeight(_drop->child()->sizeHint().height());
  const QString avatar = d.accountAvatarUrl.trimmed();
  // State changes arrive for many reasons, so the picture is rebuilt only when its trimmed
  // reference differs. The test on _avatar lets the first call through even when the reference is
  // empty and so equals the initial _shownAvatar.
  if (_avatar && avatar == _shownAvatar) return;
  delete _avatar;
  _shownAvatar = avatar;
  _avatar = new QWidget(_avatarBox);
  _avatar->setObjectName(QStringLiteral("AccountAvatar"));
  _avatar->setFixedSize(168, 168);
  QWidget* circle = accountAvatarCircle(avatar, kit::ThemeData::of(this).colors, 72, _avatar);
  // The circle has radius 72, so it is 144 wide; an offset of 12 centres it in the 168 box (12 +
  // 144 + 12).
  circle->move(12, 12);
  if (_o.showBadge) {
    auto* badge = new MeBadge(textsFor(this).chatListMePrefix(), _avatar);
    // Leaves 4 pixels to the right and below: 168 - 4 - 32 = 132, so the badge covers 132 to 164
    // and overlaps the circle, whose bounds end at 156.
    badge->move(168 - 4 - 32, 168 - 4 - 32);
  }
  // A child added to a parent that is already visible stays hidden until it is shown explicitly,
  // which is the case on every later refresh.
  _avatar->show();
}

// Goes through the paths in order and skips empty ones, folders and missing files. The type comes
// from the file name alone, the content is not read. For a folder, notes.txt and a.png, in that
// order, the result is a.png.
QString AccountDetailsContent::firstDroppedImage(const QStringList& paths) {
  const QMimeDatabase mimes;
  for (const QString& path : paths) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
    if (mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().startsWith(QStringLiteral("image/"))) {
      return path;
    }
  }
  return QString();
}

void AccountDetailsContent::onAvatarDropped(const QStringList& paths) {
  const QString file = firstDroppedImage(paths);
  if (!file.isEmpty()) runAccountAction(cropDropped(file));
}

// Takes the path by value because the coroutine outlives the call that started it. No result from
// the crop step ends it without touching the avatar; otherwise the cropped file takes the same way
// as a picked one.
QCoro::Task<> AccountDetailsContent::cropDropped(QString file) {
  QPointer<AccountDetailsContent> self(this);
  std::optional<QString> cropped;
  if (_ports.cropAvatar) {
    auto cropping = _ports.cropAvatar(this, file);
    cropped = co_await cropping;
  } else {
    auto cropping = showAvatarCropScreen(this, file);
    cropped = co_await cropping;
  }
  if (!self || !cropped) co_return;
  auto setting = self->setAvatarFromFile(*cropped);
  co_await setting;
}

// Opens the source menu with one callback for a picked file and one for removal. The removal
// callback stays empty while the account has no avatar, which tells the menu that there is nothing
// to delete.
QCoro::Task<> AccountDetailsContent::changeAvatar() {
  QPointer<AccountDetailsContent> self(this);
  // Not a coroutine itself: it only passes on the task of setAvatarFromFile(), or a finished one
  // when the widget has gone.
  std::function<QCoro::Task<>(QString)> picked = [self](QString file) -> QCoro::Task<> {
    return self ? self->setAvatarFromFile(std::move(file)) : noAccountStep();
  };
  std::function<QCoro::Task<>()> remove;
  const AppData d = _ports.data ? _ports.data() : AppData{};
  if (!d.accountAvatarUrl.trimmed().isEmpty()) {
    remove = [self]() -> QCoro::Task<> { return self ? self->deleteAvatar() : noAccountStep(); };
  }
  if (_ports.pickAvatarSource) {
    auto choosing = _ports.pickAvatarSource(this, picked, remove);
    co_await choosing;
  } else {
    auto choosing = pickAvatarSource(this, picked, remove);
    co_await choosing;
  }
}

// Checks the size limit before anything is uploaded. A refusal ends here without a message, since
// the check explains it itself.
QCoro::Task<> AccountDetailsContent::setAvatarFromFile(QString file) {
  QPointer<AccountDetailsContent> self(this);
  if (_ports.ensureFileFitsLimit) {
    auto checking = _ports.ensureFileFitsLimit(this, file);
    const bool fits = co_await checking;
    if (!self || !fits) co_return;
  }
  if (!_ports.setAccountAvatar) co_return;
  auto running = runAvatarChange([self, file] { return self->_ports.setAccountAvatar(file); });
  co_await running;
}

QCoro::Task<> AccountDetailsContent::deleteAvatar() {
  QPointer<AccountDetailsContent> self(this);
  auto asking = askAccountYesNo(this, textsFor(this).deleteAvatarConfirm());
  const std::optional<bool> confirmed = co_await asking;
  // Both "no" and an absent answer differ from true, so only an explicit yes deletes.
  if (!self || confirmed != true || !_ports.deleteAccountAvatar) co_return;
  auto running = runAvatarChange([self] { return self->_ports.deleteAccountAvatar(); });
  co_await running;
}

// Brings two kinds of failure together: an error text returned by the operation and a
// std::exception thrown by it. No text means success and shows nothing; if the sheet was closed
// meanwhile, the error is dropped, as there is no widget left to show it over.
QCoro::Task<> AccountDetailsContent::runAvatarChange(std::function<QCoro::Task<std::optional<QString>>()> op) {
  QPointer<AccountDetailsContent> self(this);
  std::optional<QString> error;
  try {
    auto running = kit::runWithLoadingOverlay<std::optional<QString>>(this, std::move(op));
    error = co_await running;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self || !error) co_return;
  auto showing = kit::showApiErrorBottomSheet(
      self, kit::ApiErrorSheetRequest{.message = *error, .title = textsFor(self).avatarSaveFailed()});
  co_await showing;
}

QCoro::Task<> AccountDetailsContent::rename() {
  QPointer<AccountDetailsContent> self(this);
  AccountNameServices s;
  s.data = _ports.data;
  s.setAccountName = _ports.setAccountName;
  const AppData d = _ports.data ? _ports.data() : AppData{};
  auto renaming = renameAccount(this, s, d.accountName, textsFor(this).changeName(), QString());
  co_await renaming;
}

// Everything the QR sheet needs is read first, since closing the account sheet can destroy this
// widget. The context for the new sheet must be a widget that survives the closing.
QCoro::Task<> AccountDetailsContent::showQr() {
  const AppData d = _ports.data ? _ports.data() : AppData{};
  const QString hint = textsFor(this).qrHintAccount();
  // The QR sheet takes the account sheet's place: in the centred host of the
  // desktop layout it opens over the navigator's current screen.
  QPointer<QWidget> context = parentWidget() ? parentWidget() : this;
  if (_o.closeBeforeQr) {
    if (kit::CenteredSheetScope::hostOf(this)) {
      if (QWidget* current = appNavigatorContext()) context = current;
    } else if (kit::Navigator* nav = kit::Navigator::maybeOf(this); nav && nav->current()) {
      // The sheet's own navigator: its screen below the sheet stays.
      const QList<kit::Route*>& routes = nav->routes();
      // The last route is the account sheet, so the one before it holds the screen below. With two
      // routes, index 0 is taken; with a single route the context stays the parent widget.
      if (routes.size() > 1) context = routes[routes.size() - 2]->view();
    }
    kit::closeRoute(this);
    // The context is a QPointer, so it turns null if closing destroyed that widget too, and then
    // there is nothing to open the QR sheet over.
    if (!context) co_return;
  }
  if (_ports.showQr) _ports.showQr(context, d.accountName, hint, accountQrIdOf(d));
  else people::showQrBottomSheet(context, d.accountName, hint, accountQrIdOf(d));
  co_return;
}

QCoro::Task<> AccountDetailsContent::confirmLogout() {
  QPointer<AccountDetailsContent> self(this);
  auto asking = askAccountYesNo(this, textsFor(this).logoutConfirmMessage());
  const std::optional<bool> confirmed = co_await asking;
  if (!self || confirmed != true) co_return;
  // The root navigator is held apart from the sheet because signing out may remove the sheet. When
  // the widget finds none, the application's navigator is used.
  QPointer<kit::Navigator> root = kit::Navigator::rootOf(this);
  if (!root) root = appNavigator();
  // A spinner that cannot be dismissed covers the window while signing out.
  if (root) kit::LoadingOverlay::show(root);
  // A local copy, so the function stays alive in the coroutine even if the widget is destroyed
  // while it runs. From here on no member is touched.
  std::function<QCoro::Task<>()> logout = _ports.logout;
  try {
    if (logout) {
      auto signingOut = logout();
      co_await signingOut;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[AccountDetails] logout error: ") + QString::fromUtf8(e.what());
  } catch (...) {
    qDebug().noquote() << QStringLiteral("[AccountDetails] logout error: unknown failure");
  }
  // Reached after a failed logout too, since both handlers above only log. The spinner therefore
  // goes away and the navigator returns to its first screen in either case.
  if (root) kit::LoadingOverlay::hide();
  if (root) root->popUntilFirst();
}

bool accountDetailsSheetOpen() { return accountSheetOpen; }

QCoro::Task<> showAccountDetailsSheet(QWidget* context, bool fromSettings) {
  if (accountSheetOpen) co_return;
  // Set before the first wait, so that a second call made while the sheet is opening already
  // returns at once.
  const SheetOpenFlag flag;
  AccountSheetPorts& ports = AccountSheetPorts::installed();
  if (ports.data) {
    // Warms the image cache so that the picture is there when the sheet shows.
    const QString avatar = ports.data().accountAvatarUrl.trimmed();
    // Uses the same 72 that refresh() passes as the circle's radius.
    if (!avatar.isEmpty()) (void)kit::avatarLookFor(avatar, 72);
  }
  AccountDetailsContent::Options options;
  // A sheet opened from the settings needs no chip leading back to them.
  options.showSettingsChip = !fromSettings;
  kit::WidgetBuilder body = [options](QWidget* parent) {
    return new kit::AppBottomSheetBody(new AccountDetailsContent(options, AccountSheetPorts::installed(), parent),
                                       QMargins(16, 0, 16, 0));
  };
  auto showing = kit::showAppBottomSheet<QString>(context, body, kit::AppSheetOptions{});
  co_await showing;
}

}  // namespace app::settings
