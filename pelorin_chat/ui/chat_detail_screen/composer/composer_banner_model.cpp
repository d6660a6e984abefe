/*
 * Turns the composer's targets into what its banner shows: the kind, a key naming the exact
 * target, and the texts, icons and recipient pills that go with it. The functions keep no state
 * between calls; all they need comes in as arguments. Name and summary lookups go through
 * BannerPorts, which over() binds to the app data. The reply and forward texts call those ports
 * and fall back to the message's own fields where a port is empty.
 */
#include "ui/chat_detail_screen/composer/composer_banner_model.h"

#include <QMimeDatabase>
#include <QUrl>

#include "models/message_meta.h"
#include "ui/message_actions/forward_preview.h"
#include "ui/message_lines/message_summary_banner.h"

namespace app::composer {

// Only one banner is chosen, and the order of the checks is the priority: with a reply and a file
// both set, the reply wins with the key "reply-" plus its message id. The key carries the target's
// identity, so replying to another message gives a different key though the kind stays the same.
BannerChoice chooseComposerBanner(const ComposerTargets& t) {
  if (t.editing()) return {BannerKind::edit, QStringLiteral("edit-") + t.editingMessageId.value_or(QString())};
  if (t.shareSource) return {BannerKind::share, QStringLiteral("share-") + t.shareSource->files.join(u'|')};
  if (t.replyTo) return {BannerKind::reply, QStringLiteral("reply-") + (*t.replyTo)->id};
  if (t.shareContact) return {BannerKind::contact, QStringLiteral("share-contact-") + t.shareContact->id};
  if (t.attachFile) return {BannerKind::file, QStringLiteral("attach-file-") + *t.attachFile};
  if (t.attachLocation) {
    // 17 significant digits are enough to tell any two doubles apart, so even a tiny move of the
    // location changes the key.
    return {BannerKind::location, QStringLiteral("attach-loc-%1-%2")
                                      .arg(QString::number(t.attachLocation->latitude, 'g', 17),
                                           QString::number(t.attachLocation->longitude, 'g', 17))};
  }
  if (t.forwardSource) {
    QStringList ids;
    for (const ChatMessage& m : t.forwardSource->messages) ids << m->id;
    // Forwarding messages a and b with a count of 2 gives "forward-2-a,b"; the same messages in
    // another order give another key.
    return {BannerKind::forward,
            QStringLiteral("forward-%1-%2").arg(t.forwardSource->messageCount()).arg(ids.join(u','))};
  }
  return {};
}

QString mimeTypeForPath(const QString& path) {
  static const QMimeDatabase db;
  // Matches by extension alone, so the file is never opened and need not exist. Unknown extensions
  // end up as application/octet-stream.
  const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return QStringLiteral("application/octet-stream");
  return type.name();
}

bool showsAsTile(const QString& mimeType) {
  return mimeType.startsWith(u"image/") || mimeType.startsWith(u"video/");
}

QString attachFileCompactLabel(const AppLocalizations& l10n, const QString& mimeType) {
  if (mimeType.startsWith(u"image/")) return l10n.attachComposerImage();
  if (mimeType.startsWith(u"video/")) return l10n.attachComposerVideo();
  if (mimeType.startsWith(u"audio/")) return l10n.attachComposerAudio();
  return l10n.attachComposerFile();
}

QString attachFileDocLabel(const AppLocalizations& l10n, const QString& path, const QString& mimeType) {
  // A path such as /a/b.pdf gives "b.pdf"; one that ends in a slash has no file name and gets the
  // label of its type instead.
  const QString name = QUrl::fromLocalFile(path).fileName();
  return name.isEmpty() ? attachFileCompactLabel(l10n, mimeType) : name;
}

kit::Icon compactThumbIcon(const QString& mimeType) {
  // Tested ahead of the prefixes, so a location tile gets the map icon however its type string
  // begins.
  if (mimeType == kLocationTileType) return kit::Icon::map;
  if (mimeType.startsWith(u"image/")) return kit::Icon::image;
  if (mimeType.startsWith(u"video/")) return kit::Icon::videocam;
  if (mimeType.startsWith(u"audio/")) return kit::Icon::musicNote;
  return kit::Icon::file;
}

std::optional<QString> locationAccuracyLine(const AppLocalizations& l10n, double accuracy) {
  // Written as a negated comparison so that NaN is dropped along with zero and negative values. An
  // accuracy of 12.6 is shown as 13.
  if (!(accuracy > 0)) return std::nullopt;
  return l10n.locationAccuracyMeters(QString::number(qRound64(accuracy)));
}

QString locationLabel(const AppLocalizations& l10n, const PickedLocation& location) {
  const QString label = location.label.value_or(QString()).trimmed();
  return label.isEmpty() ? l10n.attachComposerLocation() : label;
}

BannerPorts BannerPorts::over(const AppData& data, const AppLocalizations& l10n, UserNameResolvers names) {
  // The resolvers are replaced as a pair: if either is missing, the one that was given is dropped
  // too. The callbacks below capture copies, so the ports do not rely on the caller's references
  // staying alive.
  if (!names.mention || !names.cardLink) names = userNameResolvers(data);
  BannerPorts p;
  p.summarize = [l10n, names](const ChatMessage& m) { return summarizeForBanner(l10n, m, names.mention, names.cardLink); };
  p.displayNameByUserId = [local = names.cardLink](const QString& userId, const QString& fallback) {
    const QString name = userId.isEmpty() ? QString() : local(userId);
    return name.isEmpty() ? fallback : name;
  };
  p.forwardSenderName = [data, l10n](const ChatMessage& m) { return resolveForwardSenderName(data, l10n, m); };
  return p;
}

// The first match wins: the "me" prefix for own messages, then the resolved or stored sender name,
// then the trimmed chat title. Returns nullopt when all of these are empty.
std::optional<QString> replySenderName(const ChatMessage& m, const BannerPorts& ports, const AppLocalizations& l10n,
                                       const QString& chatTitle) {
  if (m->isMe) return l10n.chatListMePrefix();
  const QString n = ports.displayNameByUserId
                        ? ports.displayNameByUserId(m->userId.value_or(QString()).trimmed(), m->senderName)
                        : m->senderName;
  if (!n.isEmpty()) return n;
  const QString title = chatTitle.trimmed();
  if (title.isEmpty()) return std::nullopt;
  return title;
}

ForwardBannerText forwardBannerText(const ForwardSource& source, const BannerPorts& ports,
                                    const AppLocalizations& l10n) {
  ForwardBannerText out;
  if (source.isMultiMessage()) {
    out.title = l10n.forwardedMessagesCount(source.messageCount());
    // Names are trimmed and kept once, in message order, and only two are listed. Senders A, B, A,
    // C give "A, B, …", while A, B, A gives "A, B" with no ellipsis.
    QStringList names;
    for (const ChatMessage& m : source.messages) {
      const QString n = (ports.forwardSenderName ? ports.forwardSenderName(m) : m->senderName).trimmed();
      if (!n.isEmpty() && !names.contains(n)) names << n;
    }
    out.subtitle = names.mid(0, 2).join(QStringLiteral(", "));
    if (names.size() > 2) out.subtitle += QStringLiteral(", …");
    return out;
  }
  // Must come before firstMessage(), which needs a message to return; an empty source leaves all
  // texts empty.
  if (source.messages.isEmpty()) return out;
  ChatMessage m = source.firstMessage();
  // A message that is itself a forward is replaced by the one it carries, one level deep, so the
  // title and summary describe the inner message.
  if (m->type == QStringLiteral("forward") && m.forwarded()) m = *m.forwarded();
  out.summary = ports.summarize ? ports.summarize(m) : MessageChipSummary{.text = m->text};
  out.title = ports.forwardSenderName ? ports.forwardSenderName(m) : m->senderName;
  out.subtitle = out.summary.text;
  return out;
}

namespace {
// Pills follow the order of the ids, not of the chats. An id with no matching chat is skipped, so
// there can be fewer pills than recipients.
QList<RecipientPill> pillsFor(const QStringList& ids, const QList<Chat>& chats) {
  QList<RecipientPill> pills;
  for (const QString& id : ids) {
    for (const Chat& c : chats) {
      if (c->id == id) {
        pills.append({id, c->title, c->iconUrl});
        break;
      }
    }
  }
  return pills;
}
}  // namespace

QList<RecipientPill> forwardRecipientPills(const ForwardSource& source, const QList<Chat>& chats) {
  if (!source.recipientChatIds || source.recipientChatIds->isEmpty()) return {};
  return pillsFor(*source.recipientChatIds, chats);
}

QList<RecipientPill> shareRecipientPills(const ShareSource& share, const QList<Chat>& chats) {
  // Unlike a forward, which shows a pill even for one recipient, a share needs at least two.
  if (!share.recipientChatIds || share.recipientChatIds->size() < 2) return {};
  return pillsFor(*share.recipientChatIds, chats);
}

}  // namespace app::composer
