/*
 * Changes the composer's pending targets and picks the message that the Up key opens for editing.
 * The cancel functions touch only the targets; the returned outcome tells the caller whether
 * something ran and whether to clear the text or focus the input. Removing the last shared file
 * goes through the same cancel path as dismissing the whole share.
 */
#include "ui/chat_detail_screen/composer/composer_targets.h"

#include "ui/chat_detail_screen/composer/composer_banner_model.h"

namespace app::composer {

// Edit, file, location and share ask for the text to be cleared; reply, contact and forward leave
// what was typed.
CancelOutcome cancelComposerTarget(ComposerTargets& t, ComposerCancel which) {
  switch (which) {
    case ComposerCancel::edit:
      // Unlike the other cases, this one has no check for a set target, so it reports that it ran
      // even when no edit was active.
      t.editingMessageId.reset();
      return {.ran = true, .clearsText = true, .focusInput = true};
    case ComposerCancel::reply:
      if (!t.replyTo) return {};
      t.replyTo.reset();
      return {.ran = true};
    case ComposerCancel::contact:
      if (!t.shareContact) return {};
      t.shareContact.reset();
      t.shareContactExtra.reset();
      return {.ran = true};
    case ComposerCancel::file:
      if (!t.attachFile) return {};
      t.attachFile.reset();
      return {.ran = true, .clearsText = true};
    case ComposerCancel::location:
      if (!t.attachLocation) return {};
      t.attachLocation.reset();
      return {.ran = true, .clearsText = true};
    case ComposerCancel::forward:
      if (!t.forwardSource) return {};
      t.forwardSource.reset();
      return {.ran = true};
    case ComposerCancel::share:
      if (!t.shareSource) return {};
      t.shareSource.reset();
      return {.ran = true, .clearsText = true};
  }
  return {};
}

std::optional<ComposerCancel> firstDismissible(const ComposerTargets& t) {
  // The banner choice decides, so with several targets set the one dismissed is the one whose
  // banner is chosen.
  switch (chooseComposerBanner(t).kind) {
    case BannerKind::none: return std::nullopt;
    case BannerKind::edit: return ComposerCancel::edit;
    case BannerKind::share: return ComposerCancel::share;
    case BannerKind::reply: return ComposerCancel::reply;
    case BannerKind::contact: return ComposerCancel::contact;
    case BannerKind::file: return ComposerCancel::file;
    case BannerKind::location: return ComposerCancel::location;
    case BannerKind::forward: return ComposerCancel::forward;
  }
  return std::nullopt;
}

// Drops every entry equal to path: from a, b, a, removing a leaves b, and removing b then cancels
// the share. An unknown path leaves a non-empty list as it was but still reports that it ran.
CancelOutcome removeShareFile(ComposerTargets& t, const QString& path) {
  if (!t.shareSource) return {};
  QStringList remaining;
  for (const QString& f : t.shareSource->files) {
    if (f != path) remaining << f;
  }
  if (remaining.isEmpty()) return cancelComposerTarget(t, ComposerCancel::share);
  t.shareSource = ShareSource{remaining, t.shareSource->recipientChatIds, t.shareSource->text};
  return {.ran = true};
}

}  // namespace app::composer

#include "models/message_meta.h"

namespace app::composer {

bool looksArmoredText(const QString& text) {
  int i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  return QStringView(text).mid(i).startsWith(u"-----BEGIN SECRET MESSAGE V1-----");
}

std::optional<ChatMessage> messageToEditByUp(const ComposerTargets& targets, int inputLength, bool chatReadonly,
                                             const QList<ChatMessage>& timeline,
                                             const std::function<bool(const QString&)>& looksArmored) {
  if (inputLength != 0 || targets.blocksEditByUp() || chatReadonly) return std::nullopt;
  // Walks from the back, so the timeline must run from oldest to newest for the latest message to
  // win. Unsuitable messages are skipped without ending the search: with an own text, an own file
  // and a partner's text, the own text is returned.
  for (auto it = timeline.crbegin(); it != timeline.crend(); ++it) {
    const ChatMessage& m = *it;
    if (!m->isMe || m->status == ChatMessageStatus::deleted) continue;
    if (FileMessageMeta::tryParse(m->meta) || LocationMessageMeta::tryParse(m->meta) ||
        ContactMessageMeta::tryParse(m->meta)) {
      continue;
    }
    // A supplied test replaces the built-in one entirely; the built-in one serves only when the
    // function is empty.
    if (looksArmored ? looksArmored(m->text) : looksArmoredText(m->text)) continue;
    return m;
  }
  return std::nullopt;
}

}  // namespace app::composer
