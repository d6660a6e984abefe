#pragma once
// The system's banners as the banner service uses them: show a banner under
// an integer id, cancel one or all, and hear which banner the user activated
// (its launch link) or which action button they pressed. Implemented by the
// freedesktop notification service on Linux (linux/) and by toasts on Windows.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace app {

struct BannerAction {
  QString key;    // e.g. "pel-read"
  QString label;
};

struct BannerRequest {
  int id = 0;
  QString title;
  QString body;
  std::optional<QString> picturePath;  // an existing local file
  QString launch;                      // the chat's deep link, handed back on activation
  QString payload;                     // the local banner payload (JSON), handed back too
  QList<BannerAction> actions;
};

class LocalNotifications {
 public:
  // The banner's launch link, the action key ("" when the banner itself was
  // activated) and the banner's local payload.
  using Response = std::function<void(const QString& launch, const QString& actionKey, const QString& payload)>;
  virtual ~LocalNotifications() = default;
  // False when the system has no banner service.
  virtual QCoro::Task<bool> initialise(Response onResponse) = 0;
  virtual QCoro::Task<> show(BannerRequest banner) = 0;
  virtual QCoro::Task<> cancel(int id) = 0;
  virtual QCoro::Task<> cancelAll() = 0;
  // The local payload of the banner that launched the program, when one did
  // (known after initialise).
  virtual std::optional<QString> launchPayload() const { return std::nullopt; }
};

// The system's banner service of this platform (linux/, win32/).
std::unique_ptr<LocalNotifications> makeSystemNotifications();

}  // namespace app
