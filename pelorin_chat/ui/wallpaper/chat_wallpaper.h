#pragma once
// The chat wallpapers: the fixed table of five (one of them none), the store
// of the user's choice on the preference store ("chatWallpaperId", and the
// read-only "chatWallpaperParallax"), the localized names and the picker.
// One store instance for the program; tests make their own over another store.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"

class QObject;
class QWidget;

namespace app {

class PreferenceStore;

// A linear gradient in alignment coordinates (-1..1 across the area, 0 the
// centre), clamped at its ends.
struct ChatWallpaperGradient {
  QPointF begin, end;
  QList<QPair<qreal, QColor>> stops;
};

struct ChatWallpaper {
  QString id;
  QString lightPicture, darkPicture;  // asset paths ("assets/chat_wallpapers/…"), or empty
  std::optional<ChatWallpaperGradient> lightGradient, darkGradient;
  qreal tileScale = 1.0;  // picture pixels per logical pixel
};

// In the picker's order: "none", "set01", "xo", "hello", "one_on_one".
const QList<ChatWallpaper>& chatWallpapers();

class ChatWallpaperStore {
 public:
  static constexpr const char* kIdKey = "chatWallpaperId";
  static constexpr const char* kParallaxKey = "chatWallpaperParallax";

  static ChatWallpaperStore& instance();
  explicit ChatWallpaperStore(std::function<PreferenceStore&()> store) : _store(std::move(store)) {}

  Observable<QString> selectedId{QStringLiteral("set01")};
  Observable<bool> parallaxEnabled{true};

  // The entry of that id; any other id gives "set01".
  static const ChatWallpaper& byId(const QString& id);
  const ChatWallpaper& selected() const { return byId(selectedId.value()); }

  // Reads both preferences; a failure is printed and changes nothing.
  QCoro::Task<> load();
  // Selects at once (an unknown id selects "set01"), then stores the id; a
  // failure to store is printed and the selection stays.
  QCoro::Task<> setSelected(QString id);

 private:
  std::function<PreferenceStore&()> _store;
};

// "Pattern" for "set01" and for every id outside the table.
QString chatWallpaperLabel(const QObject* context, const QString& id);

// The single-choice sheet of the table, the current one marked; a pick goes
// to the store, a close without one changes nothing.
QCoro::Task<> showChatWallpaperPicker(QWidget* context);
QCoro::Task<> showChatWallpaperPicker(QWidget* context, ChatWallpaperStore& store);

}  // namespace app
