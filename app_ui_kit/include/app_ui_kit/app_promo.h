#pragma once
// The controls that promote the maker's other apps: their links and logos,
// the pile of overlapping logo chips, a row per app, the settings row that
// opens the sheet listing them, and that sheet.

#include <QList>
#include <QPixmap>
#include <QUrl>
#include <QWidget>
#include <QPointer>
#include <functional>
#include <memory>
#include <qcorotask.h>

#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sister_apps.h"

namespace kit {

// The web-site link of each app is a deployment setting the application
// gives at start-up; an app without one has an empty link and no URL.
void setSisterAppLink(SisterApp app, const QString& link);
QString sisterAppLink(SisterApp app);
QUrl sisterAppUrl(SisterApp app);

// The square logo of an app: "assets/logos/<logo name>.png" from the kit's
// assets (the resource path ":/assets/logos/<logo name>.png"); a null picture
// while the assets hold none. A loader set here is asked instead (nullptr
// restores the assets).
using SisterAppLogoLoader = std::function<QPixmap(SisterApp)>;
void setSisterAppLogoLoader(SisterAppLogoLoader loader);
QPixmap sisterAppLogo(SisterApp app);

// One promoted app, built by the caller.
struct AppPromoTab {
  SisterApp app;
  QString title;
  QString subtitle;
  std::function<void()> onTap;  // none: the row is inert
};

// Overlapping logo chips (32 px: the 28 px logo in a 2 px frame on the item
// colour with a soft shadow), 21 px apart, later chips over earlier ones.
class AppLogoPile : public QWidget {
  Q_OBJECT
 public:
  explicit AppLogoPile(QList<SisterApp> apps, QWidget* parent = nullptr);
  QRectF chipRect(int i) const { return QRectF(i * 21, 0, 32, 32); }
  const QList<SisterApp>& apps() const { return _apps; }
  QSize sizeHint() const override { return appLogoPileSize(int(_apps.size())); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<SisterApp> _apps;
};

// A settings row of one app: its 28 px logo, the name, the promo text on at
// most three lines, and a chevron only when it has an action.
class AppPromoRow : public SettingsListRow {
  Q_OBJECT
 public:
  AppPromoRow(SisterApp app, const QString& title, const QString& subtitle, std::function<void()> onTap);
};

// The settings row that opens the sheet: the apps-grid icon, the title, the
// logo pile of the tabs and a chevron.
class AppPromoLauncherRow : public SettingsListRow {
  Q_OBJECT
 public:
  AppPromoLauncherRow(const QString& title, QList<AppPromoTab> tabs);
  AppLogoPile* pile() const { return _pile; }

 private:
  AppPromoLauncherRow(const QString& title, const QList<AppPromoTab>& tabs, std::shared_ptr<QPointer<QWidget>> self);
  AppLogoPile* _pile;
};

// The sheet listing the tabs under a header with the title and a close
// button; a row's action runs after the sheet has closed. Completes when the
// sheet closes.
QCoro::Task<> showAppPromoSheet(QWidget* context, QList<AppPromoTab> tabs, QString title);

}  // namespace kit
