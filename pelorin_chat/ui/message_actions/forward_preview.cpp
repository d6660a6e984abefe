/*
 * Builds the short preview of messages about to be forwarded, the chip that displays it, and the
 * result line shown after sending. Sender names go through one resolver, which the single and the
 * combined preview share. A preview is plain data that the chip stores and paints, with a
 * thumbnail, if there is one, as a child widget. The result line is worked out apart from its
 * display, which is left to a callback.
 */
#include "ui/message_actions/forward_preview.h"

#include <QPainter>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/message_lines/message_chip_thumb.h"
#include "ui/user_pills/user_pills.h"

namespace app {

// Tries, in order: the own-message label, the title of a direct chat with the sender, a named
// contact, and last the name carried by the message. Names are returned untrimmed and the last one
// may be blank, so callers test for that.
QString resolveForwardSenderName(const AppData& data, const AppLocalizations& t, const ChatMessage& m) {
  if (m->isMe) return t.chatListMePrefix();
  const QString userId = m->userId.value_or(QString()).trimmed();
  if (!userId.isEmpty()) {
    const QString me = data.accountQrId.trimmed();
    for (const Chat& chat : data.chats) {
      if (chat->type != ChatType::personal && chat->type != ChatType::p2P) continue;
      if (chat->title.trimmed().isEmpty()) continue;
      for (const QString& raw : chat->participantIds) {
        const QString p = raw.trimmed();
        // Skips the account's own id. Otherwise a sender id equal to it would match the first
        // direct chat that lists it and return the other person's name.
        if (p.isEmpty() || p == me) continue;
        if (p == userId) return chat->title;
      }
    }
    for (const PelorinContact& c : data.pelorinContacts) {
      if (c.id.trimmed() == userId && !c.name.trimmed().isEmpty()) return c.name;
    }
  }
  return m->senderName;
}

ForwardPreview forwardMessagePreview(const AppData& data, const AppLocalizations& t, const ChatMessage& m) {
  const UserNameResolvers names = userNameResolvers(data);
  return {resolveForwardSenderName(data, t, m), summarizeMessageForChip(t, &m, std::nullopt, names.mention, names.cardLink)};
}

// A single message gets its full preview. For more, the names are gathered without repeats in
// message order and at most two are shown: five messages from A, B, A and C give the count
// followed by " · A, B, …".
ForwardPreview forwardMessagesPreview(const AppData& data, const AppLocalizations& t, const QList<ChatMessage>& messages) {
  if (messages.size() == 1) return forwardMessagePreview(data, t, messages.first());
  QStringList names;
  for (const ChatMessage& m : messages) {
    const QString name = resolveForwardSenderName(data, t, m).trimmed();
    // Compares the names as shown, so two senders with the same name appear once.
    if (!name.isEmpty() && !names.contains(name)) names.append(name);
  }
  QString text = t.forwardedMessagesCount(int(messages.size()));
  if (!names.isEmpty()) {
    text += QStringLiteral(" · ") + names.mid(0, 2).join(QStringLiteral(", "));
    if (names.size() > 2) text += QStringLiteral(", …");
  }
  ForwardPreview p;
  // The sender name stays blank, so the chip uses its lower, one-line form.
  p.summary.text = text;
  p.forwardIcon = true;
  return p;
}

ForwardSourceChip::ForwardSourceChip(ForwardPreview preview, QWidget* parent)
    : QWidget(parent), _preview(std::move(preview)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Has to come before the thumbnail is placed, as its vertical position is computed from
  // height().
  setFixedHeight(sizeHint().height());
  if (_preview.summary.thumb) {
    auto* thumb = new MessageChipThumb(*_preview.summary.thumb, ChipThumbFiles::ofProgram(), this);
    thumb->setObjectName(QStringLiteral("ForwardChipThumb"));
    thumb->move(16, (height() - MessageChipThumb::kSize) / 2);
  }
}

QSize ForwardSourceChip::sizeHint() const {
  // A second line for the author needs 52 instead of 40; the constructor fixes the height to this
  // once.
  return QSize(280, _preview.senderName.trimmed().isEmpty() ? 40 : 52);
}

void ForwardSourceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData t = kit::ThemeData::of(this);
  // The half pixel inset keeps the smoothed edge of the rounded shape inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::withAlpha(QColor(kit::kBrandBlue), t.isDark() ? 0.18 : 0.10));
  p.drawRoundedRect(r, 10, 10);
  p.setBrush(QColor(kit::kBrandBlue));
  p.drawRoundedRect(QRectF(r.left() + 6, r.top() + 6, 3, r.height() - 12), 1.5, 1.5);
  qreal x = r.left() + 16;
  // The summary's thumbnail is a child view of its own.
  if (_preview.summary.thumb) x += MessageChipThumb::kSize + 8;
  const bool author = !_preview.senderName.trimmed().isEmpty();
  const qreal lineH = 20;
  // Centres one or two lines of 20. At height 52 the author line starts at 6 and the summary at
  // 26; at height 40 the single line starts at 10.
  qreal y = r.center().y() - (author ? lineH : lineH / 2);
  if (author) {
    kit::paintText(p, QRectF(x, y, r.right() - x - 10, lineH), _preview.senderName,
                   t.text.bodyMedium.withWeight(700).withColor(QColor(kit::kBrandBlue)), Qt::AlignLeft | Qt::AlignVCenter, 1);
    y += lineH;
  }
  qreal textX = x;
  // A thumbnail takes the place of the icon. Otherwise the forward arrow wins over the summary's
  // own glyph, and a glyph not matched below is drawn as a file.
  if ((_preview.forwardIcon || _preview.summary.icon) && !_preview.summary.thumb) {
    const kit::Icon icon = _preview.forwardIcon                                   ? kit::Icon::forward
                           : _preview.summary.icon == MessageChipGlyph::photo    ? kit::Icon::image
                           : _preview.summary.icon == MessageChipGlyph::person   ? kit::Icon::person
                           : _preview.summary.icon == MessageChipGlyph::missedCall ? kit::Icon::phone
                                                                                    : kit::Icon::file;
    kit::paintIcon(p, icon, QRectF(x, y + 2, 16, 16), t.colors.onSurfaceVariant);
    textX += 20;
  }
  kit::paintText(p, QRectF(textX, y, r.right() - textX - 10, lineH), _preview.summary.textWithEmoji(),
                 t.text.bodyMedium.withColor(t.colors.onSurfaceVariant), Qt::AlignLeft | Qt::AlignVCenter, 1);
}

// The context serves only to find the texts. The chip is created without a parent, so the caller
// has to give it one or delete it.
QWidget* buildForwardMessagePreview(QWidget* context, const AppData& data, const ChatMessage& message) {
  return new ForwardSourceChip(forwardMessagePreview(data, textsFor(context), message));
}

QWidget* buildForwardMessagesPreview(QWidget* context, const AppData& data, const QList<ChatMessage>& messages) {
  return new ForwardSourceChip(forwardMessagesPreview(data, textsFor(context), messages));
}

// Follows the order of the given ids. Unknown ids and chats with a blank title are left out, so
// the result can be shorter than the input.
QStringList chatNamesByIds(const AppData& data, const QStringList& chatIds) {
  QStringList names;
  for (const QString& id : chatIds) {
    for (const Chat& chat : data.chats) {
      if (chat->id != id) continue;
      const QString title = chat->title.trimmed();
      if (!title.isEmpty()) names.append(title);
      // The first chat with the id settles it, even when its title is blank.
      break;
    }
  }
  return names;
}

std::optional<ForwardResultLine> forwardResultLine(const AppLocalizations& t, int failedCount, const AppData& data,
                                                   const QStringList& sentChatIds) {
  // Nothing sent and nothing failed means no line at all; a negative count is treated as no
  // failure.
  if (sentChatIds.isEmpty() && failedCount <= 0) return std::nullopt;
  QStringList parts;
  if (!sentChatIds.isEmpty()) {
    const QStringList names = chatNamesByIds(data, sentChatIds);
    // Names are preferred, even if only some of the chats have one. With none, one chat gets the
    // general text and several get their number.
    if (!names.isEmpty()) {
      parts << t.forwardSentToList(names.join(QStringLiteral(", ")));
    } else if (sentChatIds.size() == 1) {
      parts << t.forwardSentSnack();
    } else {
      parts << t.forwardSentToCount(int(sentChatIds.size()));
    }
  }
  if (failedCount >= 1) parts << t.forwardErrorSnack();
  const QString text = parts.join(QStringLiteral(" • "));
  if (text.isEmpty()) return std::nullopt;
  // Any failure picks the error icon, even when other chats were reached: two sent and one failed
  // gives both parts joined by " • " with that icon.
  return ForwardResultLine{text, failedCount >= 1 ? ForwardResultIcon::error : ForwardResultIcon::checkCircle};
}

void presentForwardResult(QWidget* context, int failedCount, const AppData& data, const QStringList& sentChatIds,
                          const ForwardInlineHint& showInlineHint) {
  const std::optional<ForwardResultLine> line = forwardResultLine(textsFor(context), failedCount, data, sentChatIds);
  // Without a callback the result is dropped silently, as there is no other display here.
  if (!line || !showInlineHint) return;
  showInlineHint(line->text, line->icon, std::chrono::seconds(4));
}

}  // namespace app
