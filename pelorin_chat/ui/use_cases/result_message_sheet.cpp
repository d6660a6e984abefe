// The server's message in a bottom sheet (the link answers, the QR sign-in,
// the contact details, the form wizard).
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/use_cases/room_links.h"

namespace app {

namespace {

// The message's 64 × 64 picture, cover, corners rounded 12; empty until it
// has loaded, and when it fails. Decoded off the UI thread.
class ResultIcon : public QWidget {
 public:
  // Starts the download at once. The network manager is a child of the widget, so closing the
  // sheet during the download ends it too.
  explicit ResultIcon(const QString& url) {
    setObjectName(QStringLiteral("ResultMessageIcon"));
    setFixedSize(64, 64);
    auto* network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(kit::AvatarImageCache::shared().options().ssl);
    QNetworkReply* reply = network->get(request);
    QPointer<ResultIcon> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply] {
      // Deletion is deferred to the event loop, so the reply can still be read below, and the
      // error return frees it as well.
      reply->deleteLater();
      if (reply->error() != QNetworkReply::NoError) return;
      const QByteArray bytes = reply->readAll();
      auto* watcher = new QFutureWatcher<QImage>(self);
      // Connected before setFuture, so that a decode that finishes quickly is not missed. The slot
      // runs on the UI thread, where _picture and update() may be touched.
      connect(watcher, &QFutureWatcher<QImage>::finished, self, [self, watcher] {
        watcher->deleteLater();
        self->_picture = watcher->result();
        self->update();
      });
      // The task captures the bytes and not the widget, so it may still be running when the sheet
      // has been closed.
      watcher->setFuture(QtConcurrent::run([bytes] {
        QImage image;
        image.loadFromData(bytes);
        // Scaled to cover 128 × 128, twice the widget's side, which keeps detail on high-density
        // screens. A 400 × 200 picture becomes 256 × 128; the overhang is cut off when painting. A
        // null image is passed on as it is, and the icon then stays empty.
        return image.isNull() ? image : image.scaled(128, 128, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
      }));
    });
  }
  bool loaded() const { return !_picture.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_picture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    // Cover: the picture's centre fills the box.
    const QSizeF shown = QSizeF(_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // The overhang is split evenly: a 256 × 128 picture is shown at 128 × 64, so its left edge
    // lies at (64 - 128) / 2 = -32 and the clip hides 32 on each side.
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    p.drawImage(target, _picture);
  }

 private:
  QImage _picture;
};

}  // namespace

std::optional<QUrl> resultInfoUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  return url;
}

QCoro::Task<> showResultMessageSheet(QWidget* context, vcapp::ResultMessage message, std::function<void(const QUrl&)> openOutside) {
  if (!openOutside) openOutside = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  // Captures copies, because the button handler made inside keeps using openOutside and the
  // address for as long as the sheet's widgets live.
  kit::WidgetBuilder body = [message, openOutside](QWidget* parent) -> QWidget* {
    const AppLocalizations t = textsFor(parent);
    QList<QWidget*> parts;
    // A missing address and one of spaces are treated alike: no icon row and no gap.
    const QString icon = message.iconUrl.value_or(QString()).trimmed();
    if (!icon.isEmpty()) {
      auto* iconRow = new QWidget;
      auto* il = new QHBoxLayout(iconRow);
      il->setContentsMargins(0, 0, 0, 0);
      il->addWidget(new ResultIcon(icon), 0, Qt::AlignCenter);
      parts << iconRow << kit::gap(12);
    }
    const QString title = message.title.value_or(QString());
    if (!title.isEmpty()) {
      auto* label = new kit::StyledLabel(title, kit::StyledLabel::Role::titleLarge, Qt::AlignCenter);
      label->setObjectName(QStringLiteral("ResultMessageTitle"));
      parts << label << kit::gap(12);
    }
    const QString text = message.text.value_or(QString());
    if (!text.isEmpty()) {
      auto* label = new kit::StyledLabel(text, kit::StyledLabel::Role::custom, Qt::AlignCenter);
      label->setObjectName(QStringLiteral("ResultMessageText"));
      label->setStyle([](const QWidget* w) { return kit::ThemeData::of(w).text.bodyLarge.withSize(16).withWeight(400); });
      parts << label;
    }
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* close = new kit::SecondaryButton(t.close());
    close->setObjectName(QStringLiteral("ResultMessageClose"));
    close->setMinimumHeight(48);
    close->setOnPressed([close] { kit::closeRoute(close); });
    // Both buttons get stretch 1 and share the width equally; without the details button this one
    // fills the row.
    row->addWidget(close, 1);
    const QString info = message.infoUrl.value_or(QString()).trimmed();
    if (!info.isEmpty()) {
      auto* details = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.details(), .margin = {}});
      details->setObjectName(QStringLiteral("ResultMessageDetails"));
      details->setMinimumHeight(48);
      // Only a web page opens outside; another scheme (a file, a program's
      // own scheme) is never handed to the desktop. The sheet stays open.
      details->setOnPressed([info, openOutside] {
        if (const std::optional<QUrl> url = resultInfoUrl(info)) openOutside(*url);
      });
      row->addWidget(details, 1);
    }
    parts << kit::gap(24) << buttons;
    return new kit::AppBottomSheetBody(kit::column(parts), QMargins(16, 8, 16, 16));
  };
  auto showing = kit::showAppBottomSheet<int>(context, body, kit::AppSheetOptions{});
  // No result is read from the sheet; the wait makes the caller's task complete only after the
  // sheet has finished.
  co_await std::move(showing);
}

}  // namespace app
