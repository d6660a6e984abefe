/*
 * Builds the content of two bottom sheets, one for a purse and one for an operation. Each
 * coroutine hands the sheet a builder that makes its widgets under the parent it is given, and
 * then awaits the sheet's task. The parts of both sheets go through one column helper, which sets
 * the margins and gaps, and their texts, labels and rows come from the shared wallet helpers.
 */
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/sheet_parts.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/wallet/wallet_detail_parts.h"
#include "ui/wallet/wallet_ui_context.h"
#include "utils/chat_text_scaler.h"

namespace app::wallet {

namespace {

// gaps[i - 1] is the space above parts[i], and a missing entry falls back to 16. With {20, 24} the
// second part sits 20 below the first and the third 24 below the second. The layout reparents the
// parts to the body, so parts created without a parent get their owner here.
QWidget* sheetColumn(QWidget* parent, const QString& name, const QList<QWidget*>& parts, const QList<int>& gaps) {
  auto* body = new QWidget(parent);
  body->setObjectName(name);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(0);
  for (int i = 0; i < parts.size(); ++i) {
    if (i > 0) column->addSpacing(gaps.value(i - 1, 16));
    column->addWidget(parts[i]);
  }
  return body;
}

}  // namespace

QCoro::Task<> showPurseDetailSheet(QWidget* context, WalletCurrencyMap currencies, vcapp::PurseDescExt purse) {
  // The builder holds its own copies of the map and the purse, so it does not depend on when it is
  // called.
  kit::WidgetBuilder builder = [currencies, purse](QWidget* parent) -> QWidget* {
    const AppLocalizations t = textsFor(parent);
    const QString label = purseCurrencyLabel(purse, currencies);
    auto* title = new kit::StyledLabel(t.walletPurseTitle(label), kit::StyledLabel::Role::titleLarge, Qt::AlignHCenter, 2);
    title->setObjectName(QStringLiteral("purse_title"));
    QWidget* logo = kit::buildAsyncAvatar(parent, purse.logoIconUrl.value_or(QString()), label, 20);
    auto* logoRow = new QWidget;
    auto* lr = new QHBoxLayout(logoRow);
    lr->setContentsMargins(0, 0, 0, 0);
    lr->addWidget(logo, 0, Qt::AlignHCenter);
    // The full balance, also while the wallet hides balances.
    return sheetColumn(parent, QStringLiteral("purse_detail_sheet"),
                       {title, logoRow, walletDetailRows(parent, purseDetailRows(purse, label, t))}, {20, 24});
  };
  auto showing = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  co_await showing;
}

QCoro::Task<> showOperationDetailSheet(QWidget* context, WalletCurrencyMap currencies, vcapp::OperationDescEx operation) {
  kit::WidgetBuilder builder = [currencies, operation](QWidget* parent) -> QWidget* {
    const AppLocalizations t = textsFor(parent);
    AppController* controller = walletUiContext().controller;
    // Without a controller a default AppData supplies both the hidden flag and the data for the
    // text scaler.
    const AppData data = controller ? controller->data() : AppData{};
    const bool hidden = data.balanceHidden;
    const QString label = currencyLabel(operation.currency, currencies);
    const QString fxid = operation.fxidDest.value_or(QString()).trimmed();
    // An empty optional leaves the colour to the header, so just incoming amounts are forced to
    // blue.
    const std::optional<QColor> blue = operation.direction == vcapp::OperationDirection::in
                                           ? std::optional<QColor>(QColor::fromRgba(0xFF326AFB))
                                           : std::nullopt;
    auto* header = new WalletDetailHeader(signedOperationAmount(operation, hidden) + u' ' + label, fxid, blue,
                                          kit::Icon::none, parent);
    // The rows get the same hidden flag and label as the header, so the amount above and the
    // details below agree.
    auto* bubble = new WalletDetailNoteBubble(operation.desc.value_or(QString()), walletDetailDate(operation.created),
                                              operation.direction == vcapp::OperationDirection::out, t.details(),
                                              operationDetailRows(operation, label, hidden, t), parent);
    return sheetColumn(parent, QStringLiteral("operation_detail_sheet"),
                       {header, wrapWithChatTextScaler(parent, data, bubble)}, {16});
  };
  auto showing = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  co_await showing;
}

}  // namespace app::wallet
