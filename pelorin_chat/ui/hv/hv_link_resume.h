#pragma once
// The pending link: when the link wizard sends the user off to install the
// companion, the moment and the chat are remembered, and when the
// application comes back to the foreground the link is offered again (at
// most once every 30 s; forgotten after 7 days, once linked, or when the
// user declines). Also the pairing code of four secure random digits.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

class Clock;
class HvService;
class PreferenceStore;

// Four decimal digits from the system's secure random source; leading zeros stay.
QString hvGeneratePairCode();
// The same from a source of uniformly random 32-bit words (tests).
QString hvPairCodeFrom(const std::function<quint32()>& random);

// What the resume needs of the application and its screens.
struct HvLinkResumePorts {
  PreferenceStore* prefs = nullptr;
  Clock* clock = nullptr;
  // The registered link, else null.
  std::function<HvService*()> service;
  std::function<bool()> wizardOpen;
  std::function<bool()> lockScreenVisible;
  // The root navigator's context while it is mounted, else null.
  std::function<QWidget*()> rootContext;
  // The companion's prompt (confirm label, message): true when confirmed.
  std::function<QCoro::Task<bool>(QWidget* context, QString confirm, QString message)> prompt;
  // The pairing flow of the settings with a quiet success.
  std::function<QCoro::Task<>(QWidget* context)> startPairing;
  std::function<QCoro::Task<>(QWidget* context, QString chatId)> openWizard;
  std::function<void(QWidget* context, QString chatId)> openChat;
};

class HvLinkResume {
 public:
  static inline const QString kPendingTsKey = QStringLiteral("hv_link_pending_ts");
  static inline const QString kPendingChatKey = QStringLiteral("hv_link_pending_chat");
  static constexpr qint64 kTtlMs = 604'800'000;  // 7 days
  static constexpr qint64 kThrottleMs = 30'000;

  explicit HvLinkResume(HvLinkResumePorts ports) : _ports(std::move(ports)) {}

  // Remembers now and the chat (empty when none).
  QCoro::Task<> arm(QString chatId);
  // Forgets the pending link, when there is one.
  QCoro::Task<> disarm(QString reason);
  // The application came back to the foreground.
  QCoro::Task<> onResumed();

  bool wizardOffered() const { return _wizardOffered; }

 private:
  QCoro::Task<> resume();

  HvLinkResumePorts _ports;
  bool _running = false;
  std::optional<qint64> _lastAttemptMs;
  bool _wizardOffered = false;
};

}  // namespace app
