#include "ui/chat_detail_screen/actions/message_action_services.h"

namespace app {

MessageActionServices& messageActionServices() {
  static MessageActionServices services;
  return services;
}

void installMessageActionServices(MessageActionServices services) { messageActionServices() = std::move(services); }

}  // namespace app
