// AppController: the secret-mode switch of a chat.

#include "state/app_controller/app_controller_internal.h"

namespace app {

QCoro::Task<> AppController::setChatHvEncryption(QString chatId, bool on) {
  if (_state.data().hvEncryptedChatIds.contains(chatId) == on) co_return;
  AppData d = _state.data();
  if (on) {
    d.hvEncryptedChatIds.insert(chatId);
  } else {
    d.hvEncryptedChatIds.remove(chatId);
  }
  const bool nowEmpty = d.hvEncryptedChatIds.isEmpty();
  // The set is not part of the saved document; the write keeps the rest as it is.
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
  if (!on && nowEmpty && _deps.dropHvFileDecryptCache) _deps.dropHvFileDecryptCache(QStringLiteral("lock off"));
}

}  // namespace app
