#pragma once
// Drawing helpers shared by the kit's custom-painted controls: line icons on a
// 24-unit grid, surfaces with soft shadows, spinners and text.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringView>

#include "app_ui_kit/rich_text/text_span.h"
#include "app_ui_kit/theme.h"

class QPainter;

namespace kit {

// Line icons on a 24-unit grid. cameraSwitch stays the last member: the kit's
// tests walk the set from close to it.
enum class Icon {
  none, close, check, search, wifiOff, errorOutline, infoOutline, chevronRight, expandMore, expandLess,
  arrowBack, arrowUp, keyboardArrowDown, systemUpdate, key, add, deleteIcon, edit, share, copy, settings,
  person, personAdd, bell, star, reply, forward, pin, list, chat, camera, videocam, phone, mic, image, wallpaper, file,
  attach, logout, lock, lockOpen, fingerprint, backspace, remove, table, wallet, download, helpOutline, moreHoriz,
  apps, visibility, visibilityOff, history, storage, sync, block, musicNote, volumeOff, callEnd, emoji, textFields,
  textFormat, formatSize, cleaning, play, map, touch, moreVert, palette, globe, tab, desktopWindow, shieldCheck,
  magicWand, spaceBar, paste, dataUsage, printer, mailRead, viewAgenda, group,
  // The calls' controls.
  volumeUp, micOff, videocamOff, phoneInTalk, closeFullscreen, openInFull, bluetoothAudio, headphones, cameraSwitch,
};

// Icons that point along the line (back, forward, reply, the chevron) are
// mirrored when painted on a right-to-left widget.
void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color);

// A rounded surface with a drop shadow (elevation 6: black at 26 %). With
// topOnly only the two top corners are rounded.
void paintSurface(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, int elevation,
                  bool topOnly = false, const QColor& shadow = QColor(0, 0, 0, 66));
// The same surface with its shadow rasterized layer by layer on every call:
// the picture paintSurface's cached shadow must reproduce.
void paintSurfaceLayers(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, int elevation,
                        bool topOnly = false, const QColor& shadow = QColor(0, 0, 0, 66));
QPainterPath roundedPath(const QRectF& rect, qreal radius, bool topOnly = false);

// A circular spinner: a 270-degree arc turned by phase (0..1).
void paintSpinner(QPainter& p, const QRectF& box, const QColor& color, qreal phase, qreal stroke);

// Text drawn on at most maxLines lines, the last one elided; returns the height used.
qreal paintText(QPainter& p, const QRectF& box, const QString& text, const TextStyle& style,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop, int maxLines = 1);
// Height that paintText needs for the text at that width (maxLines 0: no limit).
qreal textHeight(const QString& text, const TextStyle& style, qreal width, int maxLines = 1);
qreal textWidth(const QString& text, const TextStyle& style);

QColor withAlpha(QColor c, double alpha);

// Right-to-left mirroring of custom-painted controls laid out left to right:
// the box reflected inside a width, and Left and Right alignment swapped.
QRectF mirroredIn(const QRectF& box, qreal width, Qt::LayoutDirection direction);
Qt::Alignment mirroredAlign(Qt::Alignment align, Qt::LayoutDirection direction);

}  // namespace kit
