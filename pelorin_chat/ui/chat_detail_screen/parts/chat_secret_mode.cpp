#include "ui/chat_detail_screen/parts/chat_secret_mode.h"

#include <QDebug>

#include "app_core_kit/fire_and_forget.h"

#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_model.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"

namespace app {

QString ChatSecretMode::_hvPartnerAddress() const {
  const AppData& d = _core.app().data();
  const std::optional<Chat> chat = findChatById(d, _core.fields().chatId);
  if (!chat || !isOneToOne((*chat)->type)) return {};
  const QString contactId = resolveContactId(*chat, d);
  for (const PelorinContact& c : d.pelorinContacts) {
    if (c.id == contactId) return c.hvAddress.trimmed();
  }
  return {};
}

void ChatSecretMode::_maybeResolveHvPartnerAddress() {}

void ChatSecretMode::_maybeAutoEnterHvMode() {}

void ChatSecretMode::_onHvTryOffer() {
  if (!_core.mounted() || !_core.ports().hvTryOfferNotifier) return;
  auto& notifier = *_core.ports().hvTryOfferNotifier;
  if (notifier.value() != _core.fields().chatId) return;
  notifier.set(std::nullopt);
  qInfo().noquote() << "[ChatDetail/HV] try offer for" << _core.fields().chatId;
}

void ChatSecretMode::_onHvServiceChanged() {
  if (_core.mounted()) _core.rebuild();
}

void ChatSecretMode::_exitHvMode(bool inDispose) {
  fireAndForget(_core.app().setChatHvEncryption(_core.fields().chatId, false), QStringLiteral("ChatDetail/HV exit"));
  if (!inDispose) _core.rebuild();
}

}  // namespace app
