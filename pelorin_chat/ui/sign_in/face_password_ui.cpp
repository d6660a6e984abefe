#include "ui/sign_in/face_password_ui.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/error_description.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

const QColor kErrorRed = QColor::fromRgb(0xE5, 0x39, 0x35);

// The show/hide switch at the end of each password field.
class PasswordEyeButton : public QAbstractButton {
 public:
  explicit PasswordEyeButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("FacePasswordEye"));
  }
  void setObscured(bool obscured, const AppLocalizations& texts) {
    _obscured = obscured;
    setToolTip(obscured ? texts.facePasswordShow() : texts.facePasswordHide());
    update();
  }
  QSize sizeHint() const override { return QSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2, 2, 24, 24);
    kit::paintIcon(p, _obscured ? kit::Icon::visibility : kit::Icon::visibilityOff, box,
                   kit::ListColors::secondary(this));
  }

 private:
  bool _obscured = true;
};

// A field with the "Forgot?" link at the end of the line below it.
QWidget* withForgotLink(QWidget* field, QLabel* link) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(field);
  column->addWidget(link, 0, Qt::AlignRight);
  return box;
}

kit::StyledLabel* mutedText(const QString& text, Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new kit::StyledLabel(text, kit::StyledLabel::Role::bodyMedium, align);
  label->setStyle([](const QWidget* w) {
    kit::TextStyle style = kit::ThemeData::of(w).text.bodyMedium;
    style.color = kit::ListColors::secondary(w);
    return style;
  });
  return label;
}

// A failure that is no server rejection: logged, then the common error sheet
// (while the context is shown), which the returned task waits for.
QCoro::Task<> reportFacePasswordFailure(QPointer<QWidget> context, QString step, std::exception_ptr error) {
  appLog(LogLabel::activation, QStringLiteral("face password: ") + step + QStringLiteral(" failed"),
         kit::describeError(error).details);
  if (!context) co_return;
  kit::ApiErrorSheetRequest request;
  request.message = textsFor(context).facePasswordErrorGeneric();
  request.source.textForm = errorTextForm(error);
  request.source.message = getApiErrorMessageFromException(error);
  auto sheet = kit::showApiErrorBottomSheet(context, request);
  co_await std::move(sheet);
}

}  // namespace

// ---- the form ----

FacePasswordForm::FacePasswordForm(FacePasswordFormOptions options, QWidget* parent)
    : QWidget(parent), _o(std::move(options)), _controller(std::make_unique<kit::AppFormController>()) {
  setObjectName(QStringLiteral("FacePasswordForm"));
  const AppLocalizations texts = textsFor(parent);
  const FacePasswordFormMode mode = _o.mode;

  auto passwordField = [&](const QString& label, const QString& helper) {
    auto* eye = new PasswordEyeButton;
    eye->setObscured(true, texts);
    QObject::connect(eye, &QAbstractButton::clicked, this, [this] { setObscured(!_obscured); });
    _eyes << eye;
    kit::AppFormField::Options o;
    o.label = label;
    o.helperText = helper;
    o.requiredMessage = texts.fieldRequired();
    o.suffix = eye;
    o.obscureText = true;
    o.enableSuggestions = false;
    auto* field = new kit::AppFormField(o);
    field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                           Qt::ImhSensitiveData);
    return field;
  };
  if (_o.showForgot) {
    _forgot = new QLabel(QStringLiteral("<a href=\"forgot\">%1</a>").arg(texts.facePasswordForgotLink().toHtmlEscaped()));
    _forgot->setObjectName(QStringLiteral("FacePasswordForgot"));
    _forgot->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(_forgot, &QLabel::linkActivated, this,
                     [this] { closeWith(FacePasswordFormResult{FacePasswordFormResult::Kind::forgot, {}, {}}); });
  }

  kit::AppForm::Options form;
  form.title = _o.title;
  form.controller = _controller.get();
  form.submitLabel = texts.ok();
  form.submitIcon = kit::Icon::check;
  form.confirmCloseWhenDirty = false;
  if (_o.description) form.header << mutedText(*_o.description);
  if (mode != FacePasswordFormMode::enter) {
    form.header << new kit::WarningHintCard(texts.facePasswordRememberTitle(), texts.facePasswordRememberText());
  }

  if (mode == FacePasswordFormMode::change) {
    _current = passwordField(texts.facePasswordCurrentLabel(), QString());
    _current->setObjectName(QStringLiteral("FacePasswordCurrent"));
    kit::AppFormField* field = _current;
    QWidget* shown = _forgot ? withForgotLink(field, _forgot) : field;
    form.fields.push_back({[this, texts] {
                             return validateFacePasswordCurrent(texts, _current->text(), _currentRejection);
                           },
                           [this] { return _current->text().isEmpty(); },
                           [field, shown](const kit::AppFormFieldHooks& h) {
                             kit::AppFormFieldView view = field->bind(h);
                             view.widget = shown;
                             return view;
                           }});
  }
  const QString passwordLabel = mode == FacePasswordFormMode::enter
                                    ? texts.facePasswordLabel()
                                    : _o.newPasswordLabel.value_or(texts.facePasswordNewLabel());
  _password = passwordField(passwordLabel, mode == FacePasswordFormMode::enter ? QString() : texts.facePasswordRules());
  _password->setObjectName(QStringLiteral("FacePasswordPassword"));
  {
    kit::AppFormField* field = _password;
    QWidget* shown = _forgot && mode != FacePasswordFormMode::change ? withForgotLink(field, _forgot) : field;
    form.fields.push_back({[this, texts, mode] {
                             return validateFacePassword(texts, mode, _password->text(), _passwordRejection);
                           },
                           [this] { return _password->text().isEmpty(); },
                           [field, shown](const kit::AppFormFieldHooks& h) {
                             kit::AppFormFieldView view = field->bind(h);
                             view.widget = shown;
                             return view;
                           }});
  }
  if (mode != FacePasswordFormMode::enter) {
    _repeat = passwordField(texts.facePasswordRepeatLabel(), QString());
    _repeat->setObjectName(QStringLiteral("FacePasswordRepeat"));
    kit::AppFormField* field = _repeat;
    form.fields.push_back({[this, texts] { return validateFacePasswordRepeat(texts, _repeat->text(), _password->text()); },
                           [this] { return _repeat->text().isEmpty(); },
                           [field](const kit::AppFormFieldHooks& h) { return field->bind(h); }});
  }
  QPointer<FacePasswordForm> self(this);
  form.onSubmit = [self]() -> QCoro::Task<> {
    if (!self) return nothingToDo();
    return self->submit();
  };
  _form = new kit::AppForm(std::move(form));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new kit::AppBottomSheetBody(_form, QMargins(16, 8, 16, 16)));
}

FacePasswordForm::~FacePasswordForm() = default;

QLineEdit* FacePasswordForm::currentEdit() const { return _current ? _current->lineEdit() : nullptr; }
QLineEdit* FacePasswordForm::passwordEdit() const { return _password->lineEdit(); }
QLineEdit* FacePasswordForm::repeatEdit() const { return _repeat ? _repeat->lineEdit() : nullptr; }

void FacePasswordForm::setObscured(bool obscured) {
  _obscured = obscured;
  const AppLocalizations texts = textsFor(this);
  for (kit::AppFormField* field : {_current, _password, _repeat}) {
    if (field) field->lineEdit()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  }
  for (QWidget* eye : _eyes) static_cast<PasswordEyeButton*>(eye)->setObscured(obscured, texts);
}

void FacePasswordForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The current password first in the change form, else the password.
  QPointer<QLineEdit> first(_current ? _current->lineEdit() : _password->lineEdit());
  QTimer::singleShot(0, this, [first] {
    if (first) first->setFocus(Qt::OtherFocusReason);
  });
}

void FacePasswordForm::closeWith(FacePasswordFormResult result) {
  if (_closing) return;
  _closing = true;
  // After the kit form's submit is over: it holds the route open while it submits.
  QPointer<FacePasswordForm> self(this);
  const QVariant value = QVariant::fromValue(std::move(result));
  QMetaObject::invokeMethod(
      this, [self, value] { if (self) kit::closeRoute(self, value); }, Qt::QueuedConnection);
}

QCoro::Task<> FacePasswordForm::submit() {
  QPointer<FacePasswordForm> self(this);
  const AppLocalizations texts = textsFor(this);
  FacePasswordInput input;
  if (_o.mode == FacePasswordFormMode::change) input.current = _current->text();
  input.password = _password->text();
  try {
    auto call = _o.submit(input);
    QString value = co_await std::move(call);
    if (self) closeWith(FacePasswordFormResult{FacePasswordFormResult::Kind::done, value, {}});
    co_return;
  } catch (const BusinessApiError& error) {
    if (!self) co_return;
    const FacePasswordSubmitEffect effect =
        facePasswordSubmitEffect(texts, _o.mode, error.code(), error.message(), FacePasswordLimits::of(error),
                                 input.current.value_or(QString()), input.password);
    if (effect.closeRejected) {
      closeWith(FacePasswordFormResult{FacePasswordFormResult::Kind::rejected, {}, error});
      co_return;
    }
    const bool onCurrent = effect.field == FacePasswordSubmitEffect::Field::current;
    (onCurrent ? _currentRejection : _passwordRejection) = effect.rejection;
    if (effect.rejection && effect.rejection->cleared) (onCurrent ? _current : _password)->lineEdit()->clear();
    _controller->validateAll();
    co_return;
  } catch (...) {
    // The form stays open under the error sheet.
    QPointer<QWidget> shown(self.data());
    fireAndForget(reportFacePasswordFailure(shown, QStringLiteral("submit"), std::current_exception()),
                  QStringLiteral("FacePassword/submit"));
  }
}

QCoro::Task<std::optional<FacePasswordFormResult>> showFacePasswordForm(QWidget* context, FacePasswordFormOptions options) {
  auto sheet = kit::showAppBottomSheet<FacePasswordFormResult>(
      context, [options](QWidget* c) -> QWidget* { return new FacePasswordForm(options, c); }, kit::AppSheetOptions{});
  std::optional<FacePasswordFormResult> result = co_await std::move(sheet);
  co_return result;
}

// ---- the sheets around it ----

QCoro::Task<> showFacePasswordRejection(QWidget* context, BusinessApiError error, bool atLogin) {
  const AppLocalizations texts = textsFor(context);
  const FacePasswordRejectionText wording =
      facePasswordRejectionText(texts, error.code(), error.message(), FacePasswordLimits::of(error), atLogin);
  kit::InfoSheetOptions options;
  options.iconColor = kErrorRed;
  options.title = wording.title.value_or(QString());
  auto sheet = kit::showInfoBottomSheet(context, texts.gotIt(), kit::Icon::errorOutline, wording.text, options);
  co_await std::move(sheet);
}

QCoro::Task<> showFacePasswordResetHowTo(QWidget* context) {
  const AppLocalizations texts = textsFor(context);
  const QStringList steps{
      texts.facePasswordResetHowStep1(),
      texts.facePasswordResetHowStep2(texts.settings(), texts.security(), texts.facePasswordSectionTitle(),
                                      texts.facePasswordChangeAction(), texts.facePasswordForgotLink()),
      texts.facePasswordRecoverIntro(),
      texts.facePasswordResetHowStep4(),
  };
  auto builder = [steps, texts](QWidget*) -> QWidget* {
    // The numbered steps: "1." in a 28-wide muted column, 12 between steps.
    auto* numbered = new QWidget;
    auto* grid = new QGridLayout(numbered);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(12);
    grid->setColumnMinimumWidth(0, 28);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < steps.size(); ++i) {
      grid->addWidget(mutedText(QString::number(i + 1) + u'.'), i, 0, Qt::AlignTop);
      grid->addWidget(new kit::StyledLabel(steps.at(i), kit::StyledLabel::Role::bodyMedium), i, 1);
    }
    auto* gotIt = new kit::SecondaryButton(texts.gotIt());
    gotIt->setObjectName(QStringLiteral("FacePasswordHowToGotIt"));
    gotIt->setOnPressed([gotIt] { kit::closeRoute(gotIt); });
    auto* body = kit::column({new kit::AppBottomSheetInfoIcon(kit::Icon::lock),
                              new kit::StyledLabel(texts.facePasswordResetHowTitle(), kit::StyledLabel::Role::titleMedium,
                                                   Qt::AlignHCenter),
                              numbered, gotIt},
                             16);
    body->setObjectName(QStringLiteral("FacePasswordHowTo"));
    return new kit::AppBottomSheetBody(body, QMargins(24, 16, 24, 16));
  };
  auto sheet = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  co_await std::move(sheet);
}

namespace {

// The ways sheet's answer: a way's value, or a new account.
struct WaysChoice {
  enum class Kind { way, newAccount };
  Kind kind = Kind::way;
  QString value;
};

constexpr int kNewAccountChosen = -1;

// The "Forgot password?" sheet: closes with a way's index or kNewAccountChosen.
QCoro::Task<std::optional<WaysChoice>> showWaysSheet(QWidget* context, QList<FacePasswordLoginWay> ways) {
  const AppLocalizations texts = textsFor(context);
  auto builder = [ways, texts](QWidget*) -> QWidget* {
    // Every tap closes the route through the sheet, which exists once built.
    auto sheet = std::make_shared<QPointer<QWidget>>();
    auto closeWith = [sheet](int value) {
      return [sheet, value] {
        if (*sheet) kit::closeRoute(*sheet, value);
      };
    };
    auto* titleBar = new kit::SheetTitleBar({texts.facePasswordForgotAction(), {}, {}, kit::Icon::none, {}});
    QList<QWidget*> parts;
    parts << mutedText(texts.facePasswordWaysIntro(), Qt::AlignHCenter);
    if (!ways.isEmpty()) {
      QList<QWidget*> rows;
      for (int i = 0; i < ways.size(); ++i) {
        const FacePasswordLoginWay& way = ways.at(i);
        kit::SettingsListRow::Options o;
        o.title = way.title;
        o.subtitle = way.subtitle;
        o.icon = way.icon;
        o.onTap = closeWith(i);
        auto* row = new kit::SettingsListRow(o);
        row->setObjectName(QStringLiteral("FacePasswordWay-") + way.value);
        rows << row;
      }
      parts << kit::settingsListSection(texts.facePasswordWaysTitle(), rows);
    }
    // The reset explanation opens over the ways sheet, which stays open.
    auto* resetPoint = kit::introPoint(
        texts.facePasswordResetElsewhere(), texts.facePasswordResetElsewhereHint(),
        [sheet] {
          if (*sheet) fireAndForget(showFacePasswordResetHowTo(*sheet), QStringLiteral("FacePassword/howTo"));
        },
        QColor(), kit::Icon::lock);
    resetPoint->setObjectName(QStringLiteral("FacePasswordResetElsewhere"));
    auto* newAccountPoint = kit::introPoint(texts.facePasswordNewAccountConfirm(), texts.facePasswordNewAccountHint(),
                                            closeWith(kNewAccountChosen), QColor(), kit::Icon::add);
    newAccountPoint->setObjectName(QStringLiteral("FacePasswordNewAccount"));
    parts << kit::settingsListSection(texts.facePasswordResetSectionTitle(), {resetPoint});
    parts << kit::settingsListSection(texts.facePasswordStartOverSectionTitle(), {newAccountPoint});
    auto* host = new kit::AppBottomSheetScrollBody({titleBar}, kit::column(parts, 16, QMargins(0, 8, 0, 16)), {});
    host->setObjectName(QStringLiteral("FacePasswordWays"));
    *sheet = host;
    return host;
  };
  auto sheet = kit::showAppBottomSheet<int>(context, builder, kit::AppSheetOptions{});
  std::optional<int> chosen = co_await std::move(sheet);
  if (!chosen) co_return std::nullopt;
  if (*chosen == kNewAccountChosen) co_return WaysChoice{WaysChoice::Kind::newAccount, {}};
  if (*chosen < 0 || *chosen >= ways.size()) co_return std::nullopt;
  co_return WaysChoice{WaysChoice::Kind::way, ways.at(*chosen).value};
}

// The ways sheet until an answer that is not an unconfirmed new account.
QCoro::Task<std::optional<WaysChoice>> chooseWithoutPassword(QWidget* context, QList<FacePasswordLoginWay> ways) {
  QPointer<QWidget> alive(context);
  while (alive) {
    auto sheet = showWaysSheet(context, ways);
    std::optional<WaysChoice> choice = co_await std::move(sheet);
    if (!choice || choice->kind != WaysChoice::Kind::newAccount || !alive) co_return choice;
    const AppLocalizations texts = textsFor(context);
    kit::ConfirmSheetOptions options;
    options.title = texts.facePasswordNewAccountTitle();
    auto confirm = kit::showAppConfirmBottomSheet(context, texts.back(), texts.create(), kit::Icon::add,
                                                  texts.facePasswordNewAccountWarning(), options);
    std::optional<bool> confirmed = co_await std::move(confirm);
    if (confirmed.value_or(false)) co_return choice;
  }
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<FacePasswordLoginResult>> runFacePasswordLogin(QWidget* context,
                                                                         QList<FacePasswordLoginWay> ways,
                                                                         FacePasswordApi& api) {
  QPointer<QWidget> alive(context);
  FacePasswordApi* passwords = &api;
  while (alive) {
    const AppLocalizations texts = textsFor(context);
    FacePasswordFormOptions enter;
    enter.mode = FacePasswordFormMode::enter;
    enter.title = texts.facePasswordEnterTitle();
    enter.description = texts.facePasswordEnterHelper();
    enter.showForgot = true;
    enter.submit = [passwords](FacePasswordInput input) { return passwords->check(input.password); };
    auto form = showFacePasswordForm(context, enter);
    std::optional<FacePasswordFormResult> entered = co_await std::move(form);
    if (!alive || !entered) co_return std::nullopt;
    if (entered->kind == FacePasswordFormResult::Kind::done) co_return FacePasswordLoginResult{entered->value, {}};
    if (entered->kind == FacePasswordFormResult::Kind::rejected) {
      auto sheet = showFacePasswordRejection(context, *entered->error, true);
      co_await std::move(sheet);
      co_return std::nullopt;
    }
    auto choose = chooseWithoutPassword(context, ways);
    std::optional<WaysChoice> choice = co_await std::move(choose);
    if (!alive) co_return std::nullopt;
    if (!choice) continue;
    if (choice->kind == WaysChoice::Kind::way) co_return FacePasswordLoginResult{{}, choice->value};
    FacePasswordFormOptions create;
    create.mode = FacePasswordFormMode::create;
    create.title = texts.facePasswordNewAccountPasswordTitle();
    create.newPasswordLabel = texts.facePasswordCreateLabel();
    create.submit = [passwords](FacePasswordInput input) { return passwords->reset(input.password); };
    auto newForm = showFacePasswordForm(context, create);
    std::optional<FacePasswordFormResult> created = co_await std::move(newForm);
    if (!alive) co_return std::nullopt;
    if (!created || created->kind == FacePasswordFormResult::Kind::forgot) continue;
    if (created->kind == FacePasswordFormResult::Kind::done) co_return FacePasswordLoginResult{created->value, {}};
    auto sheet = showFacePasswordRejection(context, *created->error, true);
    co_await std::move(sheet);
    if (!alive || created->error->code() != 274) co_return std::nullopt;
  }
  co_return std::nullopt;
}

namespace {

QCoro::Task<bool> finishSaved(QPointer<QWidget> context, std::optional<FacePasswordFormResult> result) {
  if (!context || !result) co_return false;
  if (result->kind == FacePasswordFormResult::Kind::done) {
    kit::showAppToast(context, textsFor(context).facePasswordSavedToast());
    co_return true;
  }
  if (result->kind == FacePasswordFormResult::Kind::rejected) {
    auto sheet = showFacePasswordRejection(context, *result->error, false);
    co_await std::move(sheet);
  }
  co_return false;
}

// The form's submit over a save: the done value is empty.
using FacePasswordSaving = std::function<QCoro::Task<>(FacePasswordInput)>;
std::function<QCoro::Task<QString>(FacePasswordInput)> savingSubmit(FacePasswordSaving save) {
  return [save](FacePasswordInput input) -> QCoro::Task<QString> {
    auto saving = save(std::move(input));
    co_await std::move(saving);
    co_return QString();
  };
}

QCoro::Task<std::optional<FacePasswordFormResult>> showSavingForm(QWidget* context, FacePasswordFormOptions options,
                                                                  FacePasswordSaving save) {
  options.submit = savingSubmit(std::move(save));
  auto form = showFacePasswordForm(context, std::move(options));
  std::optional<FacePasswordFormResult> result = co_await std::move(form);
  co_return result;
}

// The form over the save, then what its end shows.
QCoro::Task<bool> runSavingForm(QWidget* context, FacePasswordFormOptions options, FacePasswordSaving save) {
  QPointer<QWidget> alive(context);
  auto form = showSavingForm(context, std::move(options), std::move(save));
  std::optional<FacePasswordFormResult> result = co_await std::move(form);
  auto finish = finishSaved(alive, result);
  const bool saved = co_await std::move(finish);
  co_return saved;
}

// An offer: its question with the confirm button above "Later"; confirmed
// and still shown, the flow it leads to. True when that flow saved a password.
QCoro::Task<bool> offerThen(QWidget* context, QString title, QString message, QString confirm,
                            std::function<QCoro::Task<bool>(QWidget*)> next) {
  QPointer<QWidget> alive(context);
  kit::AppBottomSheetConfirm c;
  c.title = std::move(title);
  c.message = std::move(message);
  c.icon = kit::Icon::lock;
  c.confirmLabel = std::move(confirm);
  c.cancelText = textsFor(context).later();
  c.verticalButtons = true;
  auto asking = kit::awaitRouteAs<bool>(kit::openAppConfirmSheet(context, c));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!answer.value_or(false) || !alive) co_return false;
  auto flow = next(alive);
  const bool saved = co_await std::move(flow);
  co_return saved;
}

}  // namespace

QCoro::Task<bool> runFacePasswordSetup(QWidget* context, FacePasswordAccount account, bool showDescription) {
  const AppLocalizations texts = textsFor(context);
  FacePasswordFormOptions create;
  create.mode = FacePasswordFormMode::create;
  create.title = texts.facePasswordSetAction();
  if (showDescription) create.description = texts.facePasswordSetHelper();
  FacePasswordSaving save = [account](FacePasswordInput input) {
    return account.setAccountPassword(input.password, std::nullopt);
  };
  auto run = runSavingForm(context, std::move(create), std::move(save));
  const bool saved = co_await std::move(run);
  co_return saved;
}

QCoro::Task<bool> runFacePasswordChange(QWidget* context, FacePasswordAccount account) {
  QPointer<QWidget> alive(context);
  const AppLocalizations texts = textsFor(context);
  FacePasswordFormOptions change;
  change.mode = FacePasswordFormMode::change;
  change.title = texts.facePasswordChangeAction();
  change.showForgot = true;
  FacePasswordSaving save = [account](FacePasswordInput input) {
    return account.setAccountPassword(input.password, input.current);
  };
  auto form = showSavingForm(context, std::move(change), std::move(save));
  std::optional<FacePasswordFormResult> result = co_await std::move(form);
  if (!alive) co_return false;
  if (result && result->kind == FacePasswordFormResult::Kind::forgot) {
    auto recovery = runFacePasswordRecovery(alive, std::move(account), true);
    const bool recovered = co_await std::move(recovery);
    co_return recovered;
  }
  auto finish = finishSaved(alive, result);
  const bool saved = co_await std::move(finish);
  co_return saved;
}

QCoro::Task<bool> checkFacePasswordReset(QWidget* context, std::function<QCoro::Task<>()> check) {
  QPointer<QWidget> alive(context);
  std::optional<BusinessApiError> refused;
  std::exception_ptr failure;
  try {
    auto checking = check();
    co_await std::move(checking);
  } catch (const BusinessApiError& error) {
    refused = error;
  } catch (...) {
    failure = std::current_exception();
  }
  if (refused) {
    if (alive) {
      auto sheet = showFacePasswordRejection(alive, *refused, false);
      co_await std::move(sheet);
    }
    co_return false;
  }
  if (failure) {
    auto report = reportFacePasswordFailure(alive, QStringLiteral("reset check"), failure);
    co_await std::move(report);
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> runFacePasswordRecovery(QWidget* context, FacePasswordAccount account, bool showIntro) {
  QPointer<QWidget> alive(context);
  const AppLocalizations texts = textsFor(context);
  if (showIntro) {
    kit::ConfirmSheetOptions intro;
    intro.title = texts.facePasswordRecoverTitle();
    auto asking = kit::showAppConfirmBottomSheet(context, texts.cancel(), texts.next(), kit::Icon::person,
                                                 texts.facePasswordRecoverIntro(), intro);
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!alive || !confirmed.value_or(false)) co_return false;
  }
  std::function<QCoro::Task<>()> allowed = [account] { return account.checkAccountPasswordReset(std::nullopt); };
  auto checking = checkFacePasswordReset(alive, allowed);
  const bool mayReset = co_await std::move(checking);
  if (!mayReset || !alive || !account.openOwnerFaceVerification) co_return false;

  auto verifying = account.openOwnerFaceVerification(alive, texts.facePasswordRecoverTitle());
  const std::optional<FaceVerificationResult> verified = co_await std::move(verifying);
  const std::optional<QString> taskId = verified ? faceControlTaskId(*verified) : std::nullopt;
  if (!alive || !taskId) co_return false;

  const QString task = *taskId;
  std::function<QCoro::Task<>()> allowedWithTask = [account, task] {
    return account.checkAccountPasswordReset(task);
  };
  auto checkingTask = checkFacePasswordReset(alive, allowedWithTask);
  const bool mayResetWithTask = co_await std::move(checkingTask);
  if (!mayResetWithTask || !alive) co_return false;

  FacePasswordFormOptions create;
  create.mode = FacePasswordFormMode::create;
  create.title = texts.facePasswordNewLabel();
  FacePasswordSaving save = [account, task](FacePasswordInput input) {
    return account.resetAccountPassword(input.password, task);
  };
  auto run = runSavingForm(alive, std::move(create), std::move(save));
  const bool saved = co_await std::move(run);
  co_return saved;
}

QCoro::Task<bool> runFacePasswordOffer(QWidget* context, FacePasswordAccount account) {
  const AppLocalizations texts = textsFor(context);
  std::function<QCoro::Task<bool>(QWidget*)> setup = [account](QWidget* at) {
    return runFacePasswordSetup(at, account, false);
  };
  return offerThen(context, texts.facePasswordOfferTitle(), texts.facePasswordOfferMessage(),
                   texts.facePasswordSetAction(), std::move(setup));
}

QCoro::Task<bool> runFacePasswordResetOffer(QWidget* context, FacePasswordAccount account) {
  const AppLocalizations texts = textsFor(context);
  std::function<QCoro::Task<bool>(QWidget*)> recovery = [account](QWidget* at) {
    return runFacePasswordRecovery(at, account, false);
  };
  return offerThen(context, texts.facePasswordResetOfferTitle(), texts.facePasswordResetOfferMessage(),
                   texts.facePasswordResetOfferConfirm(), std::move(recovery));
}

}  // namespace app
