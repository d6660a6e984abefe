/*
 * Turns one id into a calling-card link and shows that link as a QR picture, with two buttons that
 * hand out the same string. The link is derived first and the code is drawn from it, so the
 * picture and both buttons agree. Sharing goes through a hook and does not itself close the sheet,
 * while copying closes it and reports with a toast.
 */
#include "ui/people/qr_sheet.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QLabel>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/qr_code.h"
#include "utils/links/pelorin_links.h"

namespace app::people {

QrSheetBody::QrSheetBody(QString name, QString subtitle, QString qrId, QWidget* parent)
    : QWidget(parent), _link(pelorinCallingCardUniversalUrl(qrId)) {
  setObjectName(QStringLiteral("QrSheet"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
  // The code is requested in device pixels and then tagged with the ratio, which keeps it sharp at
  // a fixed logical size: at a ratio of 1.5 it is asked for at 300 pixels, and 300 / 1.5 gives the
  // 200 of the label's height.
  _code = renderQrCode(_link, int(200 * dpr));
  _code.setDevicePixelRatio(dpr);
  auto* title = new kit::StyledLabel(name, kit::StyledLabel::Role::custom, Qt::AlignCenter, 1);
  title->setStyle([](const QWidget* w) { return kit::nameStyle(w); });
  auto* picture = new QLabel;
  picture->setObjectName(QStringLiteral("QrPicture"));
  picture->setPixmap(QPixmap::fromImage(_code));
  picture->setAlignment(Qt::AlignCenter);
  picture->setFixedHeight(200);
  QList<QWidget*> parts = {title, kit::gap(12), picture};
  if (!subtitle.isEmpty()) {
    parts << kit::gap(12) << new kit::StyledLabel(subtitle, kit::StyledLabel::Role::bodySmall, Qt::AlignCenter);
  }
  auto* send = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.shareSendLink(), .icon = kit::Icon::share});
  const QString link = _link;
  send->setOnPressed([this, link] {
    // Without a share hook a press does nothing. The rectangle is this body in global coordinates.
    if (kit::feedbackHooks().share) kit::feedbackHooks().share(link, QRectF(mapToGlobal(QPoint(0, 0)), size()));
  });
  auto* copy = new kit::SecondaryButton(kit::SecondaryButton::Options{.label = t.copyLink(), .icon = kit::Icon::copy});
  copy->setObjectName(QStringLiteral("QrCopyLink"));
  const QString copied = t.linkCopied();
  copy->setOnPressed([this, link, copied] {
    QGuiApplication::clipboard()->setText(link);
    // The root is looked up before the route closes, since this widget may leave the navigator
    // with it; the toast needs a widget that outlives the sheet.
    QWidget* root = kit::Navigator::rootOf(this);
    kit::closeRoute(this);
    if (root) kit::showAppToast(root, copied);
  });
  parts << kit::gap(12) << send << kit::gap(8) << copy;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 16);
  layout->addWidget(kit::column(parts));
}

void showQrBottomSheet(QWidget* context, QString name, QString subtitle, QString qrId) {
  kit::openAppBottomSheet(context, [name, subtitle, qrId](QWidget* parent) {
    return new QrSheetBody(name, subtitle, qrId, parent);
  }, kit::AppSheetOptions{});
}

}  // namespace app::people
