/*
 * Decides whether to offer the companion application after a layout conversion, shows the prompt
 * and opens the site when its action is chosen. The services and the remembered installed answer
 * live in one static state that configure fills, so it has to run before an offer can be made;
 * without preferences or a clock nothing is offered. maybeOfferAfterConversion checks the
 * interval, then asks isInstalled, stores the time and hands over to showPromoSheet. The host's
 * answer arrives through callbacks, which askOverChannel turns into an awaitable value or an
 * exception.
 */
#include "ui/chat_detail_screen/composer/glyphmend_app_promo.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFuture>
#include <QPromise>
#include <qcorofuture.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "engine/method_channel.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/settings/prompt_sheets.h"

namespace app {

namespace {

struct PromoState {
  GlyphmendAppPromoDeps deps;
  std::optional<bool> installed;  // for the life of the process
};

// Created on first use and shared by the static methods. A coroutine that resumes after a wait
// reads it afresh, so it sees the services of the latest configure call.
PromoState& state() {
  static PromoState s;
  return s;
}

void print(const QString& line) {
  if (state().deps.console)
    state().deps.console(line);
  else
    qDebug().noquote() << line;
}

QCoro::Task<bool> defaultSheet(QWidget* context) {
  const auto& t = textsFor(context);
  QCoro::Task<bool> asking =
      showBrandedPromptSheet(context, t.glyphmendAppOpenSite(), QStringLiteral("Tavrel"), t.glyphmendAppPromoMessage());
  const bool chosen = co_await std::move(asking);
  co_return chosen;
}

// The channel is taken by value, so the coroutine's frame keeps it alive until the reply has come.
QCoro::Task<std::optional<bool>> askOverChannel(std::shared_ptr<engine::MethodChannel> channel) {
  auto promise = std::make_shared<QPromise<std::optional<bool>>>();
  QFuture<std::optional<bool>> answer = promise->future();
  promise->start();
  // Shared with the two failure handlers, which run after this point and can only leave a text
  // here; the exception itself is thrown in the coroutine below.
  auto error = std::make_shared<std::string>();
  const auto finish = [promise](std::optional<bool> value) {
    promise->addResult(value);
    promise->finish();
  };
  channel->InvokeMethod("isGlyphmendAppInstalled", engine::EncodableValue(),
                        std::make_unique<engine::MethodResultFunctions>(
                            [finish](const engine::EncodableValue& v) {
                              // A reply of another type, or an empty one, counts as no answer
                              // rather than as a failure.
                              const bool* b = v.Get<bool>();
                              finish(b ? std::optional<bool>(*b) : std::nullopt);
                            },
                            [finish, error](const std::string& code, const std::string& message,
                                            const engine::EncodableValue&) {
                              *error = "PlatformException(" + code + ", " + message + ")";
                              finish(std::nullopt);
                            },
                            [finish, error] {
                              *error = "MissingPluginException(isGlyphmendAppInstalled)";
                              finish(std::nullopt);
                            }));
  std::optional<bool> value = co_await answer;
  // The exception reaches isInstalled through the await, and is logged there.
  if (!error->empty()) throw std::runtime_error(*error);
  co_return value;
}

}  // namespace

void GlyphmendAppPromo::configure(GlyphmendAppPromoDeps deps) {
  state().deps = std::move(deps);
  state().installed.reset();
}

std::function<QCoro::Task<std::optional<bool>>()> GlyphmendAppPromo::hostInstalledQuery(
    engine::BinaryMessenger& messenger) {
  auto channel = std::make_shared<engine::MethodChannel>(messenger, "pelorin_chat/windows_system_info");
  return [channel] { return askOverChannel(channel); };
}

QCoro::Task<bool> GlyphmendAppPromo::isInstalled() {
  // An answer of false is remembered too: the optional tells "not asked yet" apart from "not
  // installed".
  if (state().installed) co_return *state().installed;
  bool installed = false;
  try {
    if (!state().deps.askInstalled) throw std::runtime_error("no host channel");
    QCoro::Task<std::optional<bool>> asking = state().deps.askInstalled();
    const std::optional<bool> answer = co_await std::move(asking);
    // No answer and a failed query both end as not installed, so a host without the query doesn't
    // prevent the offer.
    installed = answer.value_or(false);
  } catch (...) {
    print(QStringLiteral("[GlyphmendAppPromo] detect failed: ") + describeException(std::current_exception()));
  }
  // Another call may have stored its answer during the wait; the first one stored stays, and both
  // callers get it.
  if (!state().installed) state().installed = installed;
  co_return *state().installed;
}

QCoro::Task<> GlyphmendAppPromo::maybeOfferAfterConversion(QPointer<QWidget> context) {
  const GlyphmendAppPromoDeps& deps = state().deps;
  if (!deps.preferences || !deps.clock) co_return;
  const qint64 last = deps.preferences->getInt(QString::fromLatin1(kGlyphmendPromoLastOfferKey)).value_or(0);
  const qint64 now = deps.clock->now().toMSecsSinceEpoch();
  // With no stored time, last is 0 and the offer is due. After 29 days the difference is
  // 2,505,600,000 ms, below the limit, so nothing shows; at exactly 30 days it does.
  if (now - last < kGlyphmendPromoIntervalMs) co_return;
  QCoro::Task<bool> asking = isInstalled();
  const bool installed = co_await std::move(asking);
  if (installed) co_return;
  PreferenceStore* preferences = state().deps.preferences;
  if (!preferences) co_return;
  // Stored before the sheet opens, so a conversion made while it is still open finds the interval
  // already running. A declined offer counts as well.
  QCoro::Task<> storing = preferences->setInt(QString::fromLatin1(kGlyphmendPromoLastOfferKey), now);
  co_await std::move(storing);
  // The widget may have been destroyed during the waits above; the guarded pointer is then null.
  if (!context) co_return;
  QCoro::Task<> showing = showPromoSheet(context);
  co_await std::move(showing);
}

QCoro::Task<> GlyphmendAppPromo::showPromoSheet(QPointer<QWidget> context) {
  if (!context) co_return;
  QCoro::Task<bool> asking = state().deps.showSheet ? state().deps.showSheet(context.data()) : defaultSheet(context.data());
  const bool chosen = co_await std::move(asking);
  if (!chosen) co_return;
  const QUrl site = state().deps.siteUrl;
  if (state().deps.openUrl)
    state().deps.openUrl(site);
  else
    QDesktopServices::openUrl(site);
}

}  // namespace app
