#pragma once
// What acting on messages uses of other areas that this build does not have
// as libraries of the screen yet: the forward picker, printing, copying an
// image, the recipient states of a message and the member look-ups. The
// program installs them once (app/chat_screens.cpp); tests install fakes.
// An empty one: forwarding opens the people screens' recipient picker without
// a preview, printing and image copy are not offered.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/app_data.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "models/message_meta.h"
#include "state/realtime/people_caches.h"
#include "vc_app_api/vc_app_replies.h"

namespace app {

struct ForwardPickerRequest {
  QStringList excludeChatIds;
  QStringList excludeContactUserIds;
  QList<ChatMessage> messages;  // for the picker's preview header
};


struct MessageActionServices {
  // The chosen chat ids, none when dismissed.
  std::function<QCoro::Task<std::optional<QStringList>>(QWidget* context, ForwardPickerRequest request)>
      showForwardChatPicker;
  std::function<QCoro::Task<>(QWidget* context, QList<ChatMessage> messages, Chat chat)> printMessages;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> printPdfAttachment;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> copyImageToClipboardFromMeta;
  // The message menu's file actions (open, save as, share, save to gallery).
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> openFileFromMeta;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta, bool shownDecrypted)> saveFileAsFromMeta;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta, QString caption, bool shownDecrypted)>
      shareFileFromMeta;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> saveMediaToGalleryFromMeta;
  // VcAppApi.getChatMessageRecipientStates on the registered service.
  std::function<QCoro::Task<vcapp::GetChatMessageRecipientStatesResponse>(QString messageId)>
      getChatMessageRecipientStates;
  // The user's text of a server result code.
  std::function<QCoro::Task<QString>(int code)> errorTextForCode;
  // The member cache: what is known of a user id now, and a look-up that fills it.
  std::function<std::optional<ResolvedMember>(const QString& userId)> resolvedMember;
  std::function<QCoro::Task<bool>(QString userId)> resolveMemberIntoCache;
};

MessageActionServices& messageActionServices();
void installMessageActionServices(MessageActionServices services);

// A user's display name on the chat screen: a one-to-one chat's title, an
// app contact's name, the member cache's name, else the fallback.
QString chatScreenDisplayName(const AppData& data, const QString& userId, const QString& fallbackName = QString());

}  // namespace app
