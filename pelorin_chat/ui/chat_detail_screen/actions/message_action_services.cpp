/*
 * Keeps one table of callbacks for the whole process and feeds its member look-up, when one is
 * set, into the name rules.
 */
#include "ui/chat_detail_screen/actions/message_action_services.h"

#include "ui/chat_detail_screen/actions/message_action_rules.h"

namespace app {

MessageActionServices& messageActionServices() {
  static MessageActionServices services;
  return services;
}

// Replaces the whole table: a callback left empty in the argument is empty afterwards.
void installMessageActionServices(MessageActionServices services) { messageActionServices() = std::move(services); }

QString chatScreenDisplayName(const AppData& data, const QString& userId, const QString& fallbackName) {
  const MessageActionServices& services = messageActionServices();
  MemberNameLookup member;
  if (services.resolvedMember) {
    member = [&services](const QString& id) {
      const std::optional<ResolvedMember> m = services.resolvedMember(id);
      return m ? m->name : QString();
    };
  }
  return resolveDisplayNameByUserId(userId, userNameMapsOf(data), member, fallbackName);
}

}  // namespace app
