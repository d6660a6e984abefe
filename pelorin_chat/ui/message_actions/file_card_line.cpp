/*
 * Draws a one-line file card from a message's file details and formats the byte count it shows.
 * The line text is built anew on each paint from the stored details.
 */
#include "ui/message_actions/file_card_line.h"

#include <QPainter>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

QString formatFileSize(qint64 bytes) {
  // A negative count shows as "0 B".
  if (bytes < 1024) return QStringLiteral("%1 B").arg(std::max<qint64>(0, bytes));
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = double(bytes) / 1024;
  int unit = 0;
  // Stops at TB, the last entry of the table, so larger values stay in TB. For 1258291 bytes:
  // 1228.8 KB, then 1.2, unit 1, giving "1.2 MB".
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  const int decimals = value < 10 ? 1 : 0;
  return QStringLiteral("%1 %2").arg(QString::number(value, 'f', decimals), QLatin1String(units[unit]));
}

FileCardLine::FileCardLine(FileMessageMeta meta, QWidget* parent) : QWidget(parent), _meta(std::move(meta)) {}

QString FileCardLine::lineText() const {
  return _meta.filename + QStringLiteral(" · ") + formatFileSize(_meta.filesize);
}

void FileCardLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  kit::paintIcon(p, kit::Icon::file, QRectF(0, (height() - 24) / 2.0, 24, 24), theme.colors.primary);
  // The text starts at 32, which is the 24 wide icon plus a gap of 8.
  kit::paintText(p, QRectF(32, 0, width() - 32, height()), lineText(), theme.text.bodyMedium.withColor(theme.colors.onSurface),
                 Qt::AlignLeft | Qt::AlignVCenter, 1);
}

}  // namespace app
