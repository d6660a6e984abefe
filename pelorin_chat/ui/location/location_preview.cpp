/*
 * Shows a picked location in a bottom sheet and opens a location's web map link. A location is
 * first reduced to its text lines, and the sheet body then stacks labels for those lines around
 * the map, leaving out what is not set. The map box works out its height from its width, both when
 * a layout asks and again on each resize. Opening the link is separate from the sheet and goes
 * through the caller's opener if there is one, otherwise through the desktop.
 */
#include "ui/location/location_preview.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

// The map at width : height = 1.6 : 1, at most 40 % of the screen's height.
class MapBox : public QWidget {
 public:
  MapBox(double latitude, double longitude) {
    _map = new kit::LocationMapPreview(latitude, longitude, 15, false, 36, 56, this);
    _map->setCornerRadius(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A start height for a width of 320, which gives 200 unless the screen limit is lower;
    // resizeEvent() corrects it once the real width is known.
    setFixedHeight(heightForWidth(320));
  }
  bool hasHeightForWidth() const override { return true; }
  // A width of 400 gives 250. On a screen 1000 high the limit is 400, so from a width of 640 on
  // the box only gets wider. Without any screen, 10000 stands in as a limit that ordinary widths
  // do not reach.
  int heightForWidth(int w) const override {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? int(screen->geometry().height() * 0.4) : 10000;
    return std::min(int(std::lround(w / 1.6)), limit);
  }
  QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

 protected:
  // The height follows the width the layout gives (nested layouts do not
  // all ask for a height by width).
  void resizeEvent(QResizeEvent*) override {
    const int h = heightForWidth(width());
    // Setting the height causes another resize. The height depends on the width alone, so the
    // comparison then finds it unchanged and the chain ends.
    if (h != height()) setFixedHeight(h);
    _map->setGeometry(rect());
  }

 private:
  kit::LocationMapPreview* _map;
};

// The label is made without a parent, so the caller has to place it in a widget that owns it. The
// object name lets it be found with findChild().
QLabel* textLine(const QString& text, const kit::TextStyle& style, const QString& name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  return label;
}

}  // namespace

LocationSheetLines locationSheetLines(const composer::PickedLocation& location, const AppLocalizations& texts) {
  LocationSheetLines lines;
  lines.title = texts.attachComposerLocation();
  // A missing label and one of spaces only both end up empty here, and the name then stays unset.
  const QString name = location.label.value_or(QString()).trimmed();
  if (!name.isEmpty()) lines.name = name;
  // The test comes before the rounding: 12.6 is shown as 13, and 0.4 still gets a line, with 0,
  // while exactly 0 gets none.
  if (location.accuracy > 0) lines.accuracy = texts.locationAccuracyMeters(QString::number(qRound64(location.accuracy)));
  return lines;
}

QWidget* locationPreviewSheetBody(const composer::PickedLocation& location, QWidget* context) {
  const kit::ThemeData theme = kit::ThemeData::of(context);
  const LocationSheetLines lines = locationSheetLines(location, textsFor(context));
  QList<QWidget*> parts{textLine(lines.title, theme.text.titleLarge, QStringLiteral("LocationSheetTitle")), kit::gap(16),
                        new MapBox(location.latitude, location.longitude)};
  // Each optional line brings its own gap, so a missing line leaves no empty space behind.
  if (lines.name) {
    parts << kit::gap(12) << textLine(*lines.name, theme.text.bodyLarge, QStringLiteral("LocationSheetName"));
  }
  if (lines.accuracy) {
    parts << kit::gap(4)
          << textLine(*lines.accuracy, theme.text.bodySmall.withColor(theme.colors.onSurfaceVariant),
                      QStringLiteral("LocationSheetAccuracy"));
  }
  auto* body = new kit::AppBottomSheetBody(kit::column(parts), QMargins(16, 8, 16, 16));
  body->setObjectName(QStringLiteral("LocationPreviewSheet"));
  return body;
}

QCoro::Task<> showLocationPreviewSheet(QWidget* context, composer::PickedLocation location) {
  // Captures the location by value, so the builder does not depend on this function's parameter.
  kit::WidgetBuilder body = [location](QWidget* host) { return locationPreviewSheetBody(location, host); };
  auto sheet = kit::showAppBottomSheet<bool>(context, body, kit::AppSheetOptions{});
  co_await sheet;
}

QCoro::Task<> openLocationInExternalMaps(LocationMessageMeta location, UrlOpener open) {
  const QUrl link = location.webMapsUri();
  if (open) {
    // The opener's result is dropped, so a false return ends the same way as success.
    open(link);
  } else {
    QDesktopServices::openUrl(link);
  }
  co_return;
}

}  // namespace app
