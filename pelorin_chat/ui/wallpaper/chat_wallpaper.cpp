#include "ui/wallpaper/chat_wallpaper.h"

#include <QDebug>
#include <QPointer>
#include <QVariant>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/text_exception.h"
#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

ChatWallpaper pattern(const QString& id) {
  // The four patterns share one pair of gradients.
  static const ChatWallpaperGradient light{{-0.85, -0.53},
                                           {0.85, 0.53},
                                           {{0.1731, QColor::fromRgba(0x1A8FCAF6)},
                                            {0.5257, QColor::fromRgba(0x33F6FAFD)},
                                            {0.8737, QColor::fromRgba(0x4D8FCAF6)}}};
  static const ChatWallpaperGradient dark{{-0.45, -0.89},
                                          {0.45, 0.89},
                                          {{0.0571, QColor::fromRgba(0xFF192227)},
                                           {0.4189, QColor::fromRgba(0xFF012032)},
                                           {0.8502, QColor::fromRgba(0xFF01131E)}}};
  ChatWallpaper w;
  w.id = id;
  w.lightPicture = QStringLiteral("assets/chat_wallpapers/%1_light.png").arg(id);
  w.darkPicture = QStringLiteral("assets/chat_wallpapers/%1_dark.png").arg(id);
  w.lightGradient = light;
  w.darkGradient = dark;
  w.tileScale = 1.15;
  return w;
}

}  // namespace

const QList<ChatWallpaper>& chatWallpapers() {
  static const QList<ChatWallpaper> table = [] {
    ChatWallpaper none;
    none.id = QStringLiteral("none");
    return QList<ChatWallpaper>{none, pattern(QStringLiteral("set01")), pattern(QStringLiteral("xo")),
                                pattern(QStringLiteral("hello")), pattern(QStringLiteral("one_on_one"))};
  }();
  return table;
}

ChatWallpaperStore& ChatWallpaperStore::instance() {
  static ChatWallpaperStore store([]() -> PreferenceStore& { return LegacyServiceLocator::get<PreferenceStore>(); });
  return store;
}

const ChatWallpaper& ChatWallpaperStore::byId(const QString& id) {
  const QList<ChatWallpaper>& table = chatWallpapers();
  for (const ChatWallpaper& w : table)
    if (w.id == id) return w;
  return table.at(1);
}

QCoro::Task<> ChatWallpaperStore::load() {
  try {
    PreferenceStore& prefs = _store();
    const QString stored = prefs.getString(QString::fromLatin1(kIdKey)).value_or(QString());
    const std::optional<bool> parallax = prefs.getBool(QString::fromLatin1(kParallaxKey));
    if (!stored.isEmpty()) selectedId.set(byId(stored).id);
    parallaxEnabled.set(parallax.value_or(true));
  } catch (...) {
    qDebug().noquote() << "[ChatWallpaper] load error: " + describeException(std::current_exception());
  }
  co_return;
}

QCoro::Task<> ChatWallpaperStore::setSelected(QString id) {
  const QString chosen = byId(id).id;
  selectedId.set(chosen);
  try {
    QCoro::Task<> write = _store().setString(QString::fromLatin1(kIdKey), chosen);
    co_await std::move(write);
  } catch (...) {
    qDebug().noquote() << "[ChatWallpaper] save error: " + describeException(std::current_exception());
  }
}

QString chatWallpaperLabel(const QObject* context, const QString& id) {
  const AppLocalizations t = textsFor(context);
  if (id == u"none") return t.chatWallpaperNone();
  if (id == u"xo") return t.chatWallpaperXo();
  if (id == u"hello") return t.chatWallpaperHello();
  if (id == u"one_on_one") return t.chatWallpaperOneOnOne();
  return t.chatWallpaperDefault();
}

QCoro::Task<> showChatWallpaperPicker(QWidget* context) {
  QCoro::Task<> picker = showChatWallpaperPicker(context, ChatWallpaperStore::instance());
  co_await std::move(picker);
}

QCoro::Task<> showChatWallpaperPicker(QWidget* context, ChatWallpaperStore& store) {
  QList<kit::ChoiceItem> items;
  for (const ChatWallpaper& w : chatWallpapers()) items.append({chatWallpaperLabel(context, w.id), QVariant(w.id)});
  kit::SingleChoiceOptions options;
  options.selected = QVariant(store.selectedId.value());
  options.title = textsFor(context).chatWallpaper();
  QCoro::Task<std::optional<QString>> sheet = kit::showSingleChoiceSheet<QString>(context, items, options);
  const std::optional<QString> picked = co_await std::move(sheet);
  if (!picked) co_return;
  QCoro::Task<> select = store.setSelected(*picked);
  co_await std::move(select);
}

}  // namespace app
