// AppController: messages and files that the companion encryption app sends
// out by itself. The recipient's companion address leads to a user and to the
// one-to-one chat with that user, where the armoured text or the container is
// sent like any other. Requests are served only while the link reports a
// verified, paired companion, and a named file must be a regular file (no
// link, device or folder) that starts with the container's magic.

#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "app_log_kit/app_log.h"
#include "domain/hv/hv_helpers.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

const QByteArray kContainerMagic = QByteArrayLiteral("HVF1");

bool looksArmored(const QString& text) {
  return text.trimmed().startsWith(QLatin1String(kHvArmorHeader));
}

bool looksContainerName(const QString& name) { return name.trimmed().toLower().endsWith(QLatin1String(".hvf")); }

bool isOneToOne(const Chat& chat) { return chat->type == ChatType::personal || chat->type == ChatType::p2P; }

// A regular file (not a link, device or folder) whose first bytes are the container's magic.
bool isContainerFile(const QString& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
  if (error || status.type() != std::filesystem::file_type::regular) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(kContainerMagic.size()) == kContainerMagic;
}

}  // namespace

std::optional<QString> AppController::userIdForHvRecipient(const QString& address) const {
  const QString wanted = address.trimmed();
  if (wanted.isEmpty()) return std::nullopt;
  const AppData& d = _state.data();
  if (wanted == d.accountHvAddress.trimmed()) return d.accountQrId.trimmed();
  for (const PelorinContact& contact : d.pelorinContacts) {
    if (contact.hvAddress.trimmed() == wanted) return contact.id;
  }
  return std::nullopt;
}

std::optional<QString> AppController::findSelfChatIdLocal() const {
  for (const Chat& chat : _state.data().chats) {
    if (chat->type == ChatType::personal) return chat->id;
  }
  return std::nullopt;
}

std::optional<QString> AppController::findOneToOneChatIdLocal(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  const QString own = _state.data().accountQrId.trimmed();
  if (userId == own) return findSelfChatIdLocal();
  for (const Chat& chat : _state.data().chats) {
    if (!isOneToOne(chat)) continue;
    QSet<QString> others;
    for (const QString& id : chat->participantIds) {
      if (!id.isEmpty() && id != own) others.insert(id);
    }
    if (others == QSet<QString>{userId}) return chat->id;
  }
  return std::nullopt;
}

HvPushTarget AppController::hvPushChatId(const QString& recipient, const QString& kind) const {
  if (!_state.data().isLoggedIn) {
    appLog(LogLabel::app, QStringLiteral("HV %1 skip: not logged in").arg(kind));
    return {std::nullopt, QStringLiteral("not_logged_in")};
  }
  const std::optional<QString> userId = userIdForHvRecipient(recipient);
  if (!userId || userId->isEmpty()) {
    appLog(LogLabel::app, QStringLiteral("HV %1 skip: no userId for recipient=%2").arg(kind, recipient));
    return {std::nullopt, QStringLiteral("no_peer")};
  }
  const std::optional<QString> chatId = findOneToOneChatIdLocal(*userId);
  if (!chatId) {
    appLog(LogLabel::app,
           QStringLiteral("HV %1 skip: no 1-1 chat for userId=%2 recipient=%3").arg(kind, *userId, recipient));
    return {std::nullopt, QStringLiteral("no_chat")};
  }
  appLog(LogLabel::app, QStringLiteral("HV %1 → chatId=%2 recipient=%3").arg(kind, *chatId, recipient));
  return {chatId, std::nullopt};
}

bool AppController::hvRequestFromVerifiedCompanion(const QString& kind) const {
  if (_deps.hvVerifiedPeer && _deps.hvVerifiedPeer()) return true;
  appLog(LogLabel::app, QStringLiteral("HV %1 refused: no verified paired companion").arg(kind));
  return false;
}

QCoro::Task<std::optional<QString>> AppController::acceptHvOutgoingMessage(QString armored, QString recipient) {
  const QString kind = QStringLiteral("outgoing_message");
  if (!hvRequestFromVerifiedCompanion(kind)) co_return QStringLiteral("not_paired");
  const QString text = armored.trimmed();
  const QString address = recipient.trimmed();
  if (text.isEmpty() || address.isEmpty() || !looksArmored(text)) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_message skip: bad payload recipient=%1 armoredLen=%2")
                              .arg(address)
                              .arg(text.size()));
    co_return QStringLiteral("bad_payload");
  }
  const HvPushTarget target = hvPushChatId(address, kind);
  if (!target.chatId) co_return target.reason;
  QCoro::Task<ErrorText> sending = sendMessage(*target.chatId, text);
  const ErrorText error = co_await std::move(sending);
  if (error) co_return QStringLiteral("send_error");
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppController::acceptHvOutgoingFile(QString recipient, QString path) {
  const QString kind = QStringLiteral("outgoing_file");
  if (!hvRequestFromVerifiedCompanion(kind)) co_return QStringLiteral("not_paired");
  const QString address = recipient.trimmed();
  const QString name = QFileInfo(path).fileName();
  if (address.isEmpty() || !looksContainerName(name) || !isContainerFile(path)) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_file skip: bad payload recipient=%1 file=%2").arg(address, name));
    co_return QStringLiteral("bad_payload");
  }
  const HvPushTarget target = hvPushChatId(address, kind);
  if (!target.chatId) co_return target.reason;
  QCoro::Task<ErrorText> sending =
      sendChatFile(*target.chatId, path, std::nullopt, QStringLiteral("application/octet-stream"), true);
  const ErrorText error = co_await std::move(sending);
  if (error) co_return QStringLiteral("send_error");
  co_return std::nullopt;
}

}  // namespace app
