#include "ui/face_verification/face_verification_screen.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/face_auth_photo.h"

namespace app {

namespace {

// Closes the route that holds the widget (through its navigator, when it can pop).
void popScreen(QWidget* inside) {
  if (auto* nav = kit::Navigator::maybeOf(inside); nav && nav->canPop()) nav->maybePop();
}

FaceCameraModes*& programModes() {
  static FaceCameraModes* modes = nullptr;
  return modes;
}

}  // namespace

void setProgramFaceCameraModes(FaceCameraModes* modes) { programModes() = modes; }
FaceCameraModes* programFaceCameraModes() { return programModes(); }

FaceVerificationScreen::FaceVerificationScreen(FaceVerificationOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("FaceVerificationScreen"));
  _inputMode = _options.startInQrLogin || _options.startInHvLogin ? FaceInputMode::qrLogin : FaceInputMode::face;
  const AppLocalizations texts = textsFor(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (_options.appBarTitle) {
    auto* close = new kit::CompactIconButton(kit::Icon::close);
    close->setObjectName(QStringLiteral("FaceVerificationClose"));
    close->setToolTip(texts.close());
    connect(close, &QAbstractButton::clicked, this, [this] { popScreen(this); });
    column->addWidget(new kit::CompactAppBar(*_options.appBarTitle, close));
  }

  QWidget* body = nullptr;
  if (_inputMode == FaceInputMode::qrLogin) {
    QrLoginPageDelegate delegate = _options.startInHvLogin ? QrLoginPageDelegate::hv(texts) : QrLoginPageDelegate::standard();
    QPointer<FaceVerificationScreen> self(this);
    _qrLoginPage = new QrLoginPage([self](QString token) { if (self) self->onQrLoginToken(token); }, delegate,
                                   _options.qrLoginServices, this);
    body = _qrLoginPage;
  } else if (_options.cameraModes) {
    QPointer<FaceVerificationScreen> self(this);
    body = _options.cameraModes->buildBody(_inputMode, _options,
                                           [self](FaceVerificationResult r) { if (self) self->finish(std::move(r)); }, this);
  }
  const int inset = qrPageVerticalInset();
  column->addSpacing(_inputMode == FaceInputMode::qrLogin ? inset : 0);
  if (body) column->addWidget(body, 1);
  else column->addStretch(1);
  column->addSpacing(_inputMode == FaceInputMode::qrLogin ? inset : 0);

  if (!_options.appBarTitle) {
    auto* close = new kit::SecondaryButton(texts.close(), this);
    close->setObjectName(QStringLiteral("FaceVerificationBottomClose"));
    close->setOnPressed([this] { popScreen(this); });
    auto* row = new QVBoxLayout;
    row->setContentsMargins(12, 0, 12, int(kit::effectiveBottomPadding(0)));
    row->addWidget(close);
    column->addLayout(row);
  }
}

int FaceVerificationScreen::qrPageVerticalInset() const {
  // The desktop has no safe-area insets: 0 at the top and bottom.
  const double bottom = kit::effectiveBottomPadding(0);
  if (_options.appBarTitle) return int(bottom + 12);
  return int(std::max(0.0 + 12, bottom + 48));
}

void FaceVerificationScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ThemeData::of(this).isDark() ? QColor(Qt::black) : kit::ListColors::background(this));
}

void FaceVerificationScreen::onQrLoginToken(const QString& token) {
  if (_qrLoginDone) return;
  _qrLoginDone = true;
  finish(FaceVerificationToken{token, std::nullopt});
}

void FaceVerificationScreen::finish(FaceVerificationResult result) {
  if (onResult) onResult(result);
  if (auto* nav = kit::Navigator::maybeOf(this)) {
    if (kit::Route* route = kit::Route::of(this); route && route->isActive()) {
      nav->removeRoute(route, QVariant::fromValue(result));
    }
  }
}

FaceVerificationOutcome faceVerificationOutcomeOf(const std::optional<FaceVerificationResult>& result) {
  FaceVerificationOutcome outcome;
  if (!result) return outcome;
  if (const auto* token = std::get_if<FaceVerificationToken>(&*result); token && !token->userId.isEmpty()) {
    outcome.kind = FaceVerificationOutcome::Kind::token;
    outcome.token = token->userId;
  } else if (const auto* needs = std::get_if<FaceVerificationNeedsPassword>(&*result); needs && !needs->taskId.isEmpty()) {
    outcome.kind = FaceVerificationOutcome::Kind::needsPassword;
    outcome.taskId = needs->taskId;
  }
  return outcome;
}

namespace {

// Pushes the screen as a full page route above the context and waits for its result.
QCoro::Task<std::optional<FaceVerificationResult>> pushFaceScreen(kit::Navigator* navigator,
                                                                  FaceVerificationOptions options) {
  auto* route = new kit::PageRoute([options](QWidget* c) { return new FaceVerificationScreen(options, c); });
  route->name = QStringLiteral("FaceVerificationScreen");
  navigator->push(route);
  auto result = kit::awaitRouteAs<FaceVerificationResult>(route);
  co_return co_await std::move(result);
}

}  // namespace

QCoro::Task<FaceVerificationOutcome> showFaceVerificationScreen(QWidget* context, FaceMode mode,
                                                                QList<SignInNameAndValue> meta, QString title) {
  if (mode == FaceMode::face && !programFaceCameraModes()) throw std::runtime_error("face verification is not available");
  auto* navigator = kit::Navigator::maybeOf(context);
  if (!navigator) co_return FaceVerificationOutcome{};
  FaceVerificationOptions options;
  options.meta = std::move(meta);
  options.cameraModes = programFaceCameraModes();
  options.startInQrLogin = mode == FaceMode::qr;
  options.startInHvLogin = mode == FaceMode::hv;
  options.appBarTitle = title;
  auto pushing = pushFaceScreen(navigator, std::move(options));
  const std::optional<FaceVerificationResult> result = co_await std::move(pushing);
  co_return faceVerificationOutcomeOf(result);
}

QCoro::Task<std::optional<FaceVerificationResult>> openOwnerFaceVerification(QWidget* context,
                                                                              std::optional<QString> appBarTitle,
                                                                              bool dryRun) {
  QPointer<QWidget> alive(context);
  FaceVerificationOptions options;
  options.appBarTitle = std::move(appBarTitle);
  options.dryRun = dryRun;
  options.cameraModes = programFaceCameraModes();
  try {
    auto fetching = fetchSsoProviders(textsFor(context).localeName());
    const SsoProviderList list = co_await std::move(fetching);
    if (const std::optional<SsoProvider> face = faceSsoProvider(list.providers)) options.meta = face->meta;
  } catch (...) {
    qDebug().noquote() << QStringLiteral("[OwnerFaceVerification] providers fetch failed: ") +
                              describeException(std::current_exception());
  }
  if (!alive) co_return std::nullopt;
  auto* navigator = kit::Navigator::maybeOf(alive);
  if (!navigator) co_return std::nullopt;
  auto pushing = pushFaceScreen(navigator, std::move(options));
  std::optional<FaceVerificationResult> result = co_await std::move(pushing);
  if (!dryRun) FaceAuthPhotoSlot::last.reset();
  co_return result;
}

}  // namespace app
