#pragma once
// After a layout conversion from the composer's toolbar, the sister tool that
// converts text in every application may be offered: at most once in 30
// days (the preference "glyphmend_app_promo_last_offer"), never while the
// host program reports the tool installed. The installed answer is asked
// once and kept for the life of the process.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace engine {
class BinaryMessenger;
}

namespace app {

class Clock;
class PreferenceStore;

inline constexpr char kGlyphmendPromoLastOfferKey[] = "glyphmend_app_promo_last_offer";
inline constexpr qint64 kGlyphmendPromoIntervalMs = 2'592'000'000;  // 30 days

struct GlyphmendAppPromoDeps {
  PreferenceStore* preferences = nullptr;
  Clock* clock = nullptr;
  // The host's "isGlyphmendAppInstalled": true, false or none; throws on failure.
  std::function<QCoro::Task<std::optional<bool>>()> askInstalled;
  // The branded prompt sheet: true when its action was chosen.
  std::function<QCoro::Task<bool>(QWidget* context)> showSheet;
  std::function<void(const QUrl&)> openUrl;
  std::function<void(const QString&)> console;
  QUrl siteUrl = QUrl(QStringLiteral("https://tavrel.example/"));
};

class GlyphmendAppPromo {
 public:
  // The program's services (and, in tests, fakes); also forgets the installed answer.
  static void configure(GlyphmendAppPromoDeps deps);
  // The installed query over the host's "pelorin_chat/windows_system_info" channel.
  static std::function<QCoro::Task<std::optional<bool>>()> hostInstalledQuery(engine::BinaryMessenger& messenger);

  static QCoro::Task<> maybeOfferAfterConversion(QPointer<QWidget> context);
  static QCoro::Task<bool> isInstalled();
  static QCoro::Task<> showPromoSheet(QPointer<QWidget> context);
};

}  // namespace app
