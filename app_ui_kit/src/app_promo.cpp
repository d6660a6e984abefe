/*
 * Presents sister apps as settings rows with logos, as a small pile of logo chips, and as a sheet
 * listing them. Links and the optional logo loader are shared by the whole process, and the
 * painting code asks for the logo each time it draws. The launcher row shows the pile and opens
 * the sheet, which builds one promo row per tab; tapping a row that has an action closes the sheet
 * and then runs it.
 */
#include "app_ui_kit/app_promo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <array>
#include <memory>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"

namespace kit {

namespace {

// Indexed by the enum's value, so each SisterApp must be below 4. A further app needs a larger
// array.
std::array<QString, 4>& links() {
  static std::array<QString, 4> l;
  return l;
}

// Empty until a loader is set; sisterAppLogo then reads the built-in resource.
SisterAppLogoLoader& logoLoader() {
  static SisterAppLogoLoader loader;
  return loader;
}

// The logo clipped to rounded corners.
void paintLogo(QPainter& p, SisterApp app, const QRectF& box, qreal radius) {
  const QPixmap logo = sisterAppLogo(app);
  if (logo.isNull()) return;
  // Saved and restored so the clip ends with this logo; the pile goes on drawing its next chips
  // with the same painter.
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipPath(roundedPath(box, radius));
  p.drawPixmap(box, logo, QRectF(logo.rect()));
  p.restore();
}

// The 28 px logo as the leading box of a row, corner radius 6.
class AppLogoImage : public QWidget {
 public:
  explicit AppLogoImage(SisterApp app) : _app(app) {}
  QSize sizeHint() const override { return QSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintLogo(p, _app, QRectF(rect()), 6);
  }

 private:
  SisterApp _app;
};

}  // namespace

void setSisterAppLink(SisterApp app, const QString& link) { links()[size_t(app)] = link; }
QString sisterAppLink(SisterApp app) { return links()[size_t(app)]; }

QUrl sisterAppUrl(SisterApp app) {
  const QString link = sisterAppLink(app);
  if (link.isEmpty()) return {};
  // Strict mode makes a malformed link an invalid URL instead of silently correcting it.
  return QUrl(link, QUrl::StrictMode);
}

void setSisterAppLogoLoader(SisterAppLogoLoader loader) { logoLoader() = std::move(loader); }

QPixmap sisterAppLogo(SisterApp app) {
  // Called on every paint of a logo with no cache here, so a slow loader slows down drawing.
  if (logoLoader()) return logoLoader()(app);
  return QPixmap(QStringLiteral(":/assets/logos/%1.png").arg(sisterAppLogoName(app)));
}

// ---- the pile ----

AppLogoPile::AppLogoPile(QList<SisterApp> apps, QWidget* parent) : QWidget(parent), _apps(std::move(apps)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppLogoPile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = ThemeData::of(this).isDark();
  const qreal shadowAlpha = dark ? 0.5 : 0.18;
  // Chips are painted in list order, so where two overlap the later one covers the earlier one.
  for (int i = 0; i < int(_apps.size()); ++i) {
    const QRectF chip = chipRect(i);
    // The shadow, 1 px down with a 3 px blur, drawn as rings of falling alpha.
    p.setPen(Qt::NoPen);
    // Goes from the widest ring inwards, each painted over the last, so the shadow darkens towards
    // the chip. In the light theme the alphas are 7, 15 and 22 for k = 3, 2 and 1.
    for (int k = 3; k >= 1; --k) {
      p.setBrush(QColor(0, 0, 0, int(255 * shadowAlpha * (4 - k) / 6.0)));
      p.drawRoundedRect(chip.translated(0, 1).adjusted(-k / 2.0, -k / 2.0, k / 2.0, k / 2.0), 8.16 + k / 2.0, 8.16 + k / 2.0);
    }
    p.setBrush(ListColors::item(this));
    p.drawRoundedRect(chip, 8.16, 8.16);
    // The logo is inset by 2 px and its radius is 2 less than the chip's, so both corners share
    // one centre.
    paintLogo(p, _apps[i], chip.adjusted(2, 2, -2, -2), 6.16);
  }
}

// ---- rows ----

namespace {

SettingsListRow::Options promoRowOptions(SisterApp app, const QString& title, const QString& subtitle, std::function<void()> onTap) {
  SettingsListRow::Options o{title};
  o.subtitle = subtitle;
  o.subtitleMaxLines = 3;
  o.leading = new AppLogoImage(app);
  // Must be read before the next line moves onTap away.
  o.showChevron = bool(onTap);
  o.onTap = std::move(onTap);
  return o;
}

SettingsListRow::Options launcherOptions(const QString& title, AppLogoPile* pile, const QList<AppPromoTab>& tabs,
                                         std::shared_ptr<QPointer<QWidget>> self) {
  SettingsListRow::Options o{title};
  o.icon = Icon::apps;
  o.trailing = pile;
  o.showChevron = true;
  o.onTap = [self, tabs, title] {
    // Empty once the row is gone, as a QPointer clears itself when its widget is destroyed.
    if (!*self) return;
    // The coroutine starts at the call and runs on after this task object is dropped, so nothing
    // needs to wait for it.
    auto task = showAppPromoSheet(*self, tabs, title);
    Q_UNUSED(task);
  };
  return o;
}

QList<SisterApp> appsOf(const QList<AppPromoTab>& tabs) {
  QList<SisterApp> apps;
  for (const AppPromoTab& t : tabs) apps << t.app;
  return apps;
}

}  // namespace

AppPromoRow::AppPromoRow(SisterApp app, const QString& title, const QString& subtitle, std::function<void()> onTap)
    : SettingsListRow(promoRowOptions(app, title, subtitle, std::move(onTap))) {}

// The row's tap opens the sheet from the row itself, which exists only once
// the row is built: the tap reads it through a shared pointer filled after.
AppPromoLauncherRow::AppPromoLauncherRow(const QString& title, QList<AppPromoTab> tabs)
    : AppPromoLauncherRow(title, tabs, std::make_shared<QPointer<QWidget>>()) {}

AppPromoLauncherRow::AppPromoLauncherRow(const QString& title, const QList<AppPromoTab>& tabs,
                                         std::shared_ptr<QPointer<QWidget>> self)
    : SettingsListRow(launcherOptions(title, new AppLogoPile(appsOf(tabs)), tabs, self)) {
  *self = this;
  // The pile was created inside the base class's argument, so the row options are the place to get
  // it back from.
  _pile = qobject_cast<AppLogoPile*>(options().trailing);
}

// ---- the sheet ----

QCoro::Task<> showAppPromoSheet(QWidget* context, QList<AppPromoTab> tabs, QString title) {
  // openAppBottomSheet also calls the builder for a probe that it throws away, so each call makes
  // a new widget tree from its own copies of the tabs and the title.
  auto build = [tabs, title](QWidget*) -> QWidget* {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CardHeaderBar(title));
    column->addSpacing(12);
    for (int i = 0; i < int(tabs.size()); ++i) {
      const AppPromoTab& tab = tabs[i];
      if (i > 0) column->addWidget(new SettingsDivider(true, true));
      // Stays empty for a tab without an action, and the row then shows no chevron.
      std::function<void()> tap;
      if (tab.onTap) {
        // The sheet closes first, then the action runs.
        // The action is copied first: closing may take the row and this tap with it.
        tap = [content, action = tab.onTap] {
          const std::function<void()> run = action;
          closeRoute(content);
          run();
        };
      }
      column->addWidget(new AppPromoRow(tab.app, tab.title, tab.subtitle, tap));
    }
    column->addSpacing(8);
    return new AppBottomSheetBody(content, QMargins(16, 8, 16, 0));
  };
  Route* route = openAppBottomSheet(context, build);
  auto done = awaitRouteDone(route);
  co_await std::move(done);
}

}  // namespace kit
