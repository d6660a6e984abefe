#pragma once
// Secret mode in the chat screen: the chat's companion address, the checks
// after the first frame (resolve the address, enter secret mode on its own,
// the offer after a pairing), the rebuild on every change of the link and
// the exit when the screen goes. The prompts and the mode switch screens come
// with the secret-mode issue.

#include <QObject>
#include <QString>

#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class ChatSecretMode : public QObject {
  Q_OBJECT
 public:
  ChatSecretMode(ChatScreenCore& core, QObject* parent) : QObject(parent), _core(core) {}
  // The peer's companion address of a one-to-one chat (its app contact's), else empty.
  QString _hvPartnerAddress() const;
  void _maybeResolveHvPartnerAddress();
  void _maybeAutoEnterHvMode();
  void _onHvTryOffer();
  void _onHvServiceChanged();
  void _exitHvMode(bool inDispose);

 private:
  ChatScreenCore& _core;
};

}  // namespace app
