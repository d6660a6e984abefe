#pragma once
// What the file tiles of message bubbles decide without painting: the view a
// file gets, the card icon, the size and time texts, the thumbnail box and
// decode size, the voice note's key, bar and labels, and the blank test of a
// captured video frame. Pure functions, tested as tables.

#include <QSize>
#include <QSizeF>
#include <QString>
#include <chrono>
#include <optional>

#include "models/message_meta.h"

namespace app {

enum class FileTileView { container, image, video, audio, generic };

// The view of a plain file: image, video, audio or the generic card.
FileTileView plainFileViewOf(const FileMessageMeta& meta);
// A container (a name ending ".hvf" once trimmed and lower-cased) while the
// companion link service exists; otherwise the plain view.
FileTileView fileTileViewOf(const FileMessageMeta& meta, bool hvRegistered);

enum class FileCardIcon { video, audio, pdf, text, blank };
FileCardIcon iconForMimeType(const QString& contentType);

// Card size text: divided by 1024 up to three times, one decimal below 100
// once divided ("1023 B", "1.0 KB", "100 KB", "2048 GB").
QString formatByteSize(qint64 bytes);

// "mm:ss" with no hour field (75 minutes are "75:00").
QString formatHms(std::chrono::milliseconds duration);

// The tallest a thumbnail may be: 55 % of the window's usable height.
qreal maxMediaHeight(qreal windowHeight, qreal topInset = 0, qreal bottomInset = 0);
// The thumbnail box: the offered width (the window's when unbounded or not a
// number) and that width over the aspect, at most maxHeight.
QSizeF thumbBoxSize(qreal offeredWidth, qreal windowWidth, qreal maxHeight, qreal aspect);
// The side a picture is decoded to, in device pixels: the height when the
// aspect is known and the box height was not clamped, else the width. One of
// the two is 0; both 0 means no limit.
QSize imageDecodeLimit(QSizeF box, std::optional<qreal> aspect, qreal devicePixelRatio);

// The voice note's key: a hash of the local path (low 31 bits) for a note
// being sent, else the upload id. Two notes being sent both have upload id 0,
// so playing and the current-note test use this key too.
qint64 voiceNoteKey(const FileMessageMeta& meta);
// The bar value 0..1; 0 without a total or below 1 ms.
qreal voiceBarValue(std::chrono::milliseconds position, std::optional<std::chrono::milliseconds> total);
// "00:00 / 01:05", or "00:00 / --:--" without a total.
QString voiceTimeText(std::chrono::milliseconds position, std::optional<std::chrono::milliseconds> total);
// "1×", "1.5×", "2×".
QString voiceSpeedLabel(double speed);
// 1.0 → 1.5 → 2.0 → 1.0; a speed outside the cycle leads to 1.0.
double nextVoiceSpeed(double speed);

// Whether RGBA pixels look uniform: about 64 pixels, evenly spaced, compared
// with the first (all four bytes). No pixel at all counts as uniform.
bool looksUniform(const uchar* rgba, qsizetype byteCount);

}  // namespace app
