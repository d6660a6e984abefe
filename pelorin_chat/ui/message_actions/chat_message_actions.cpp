#include "ui/message_actions/chat_message_actions.h"

#include <QPainter>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "ui/shell/texts.h"

namespace app {

namespace {

QCoro::Task<> runDelete(std::function<QCoro::Task<bool>()> deleteMessage) {
  auto deleting = deleteMessage();
  co_await deleting;
}

}  // namespace

QList<ChatMessageActionEntry> chatMessageActionEntries(const ChatMessageActions& a, const AppLocalizations& t) {
  QList<ChatMessageActionEntry> out;
  auto add = [&out](bool filled, const char* id, QString label, kit::Icon icon, bool danger = false) {
    if (filled) out.append({QString::fromLatin1(id), std::move(label), icon, danger});
  };
  const QString del = a.desktop ? QStringLiteral(" (Del)") : QString();
  const QString ctrlP = a.desktop ? QStringLiteral(" (Ctrl+P)") : QString();
  // Texts the catalogue does not hold yet stay in English.
  add(bool(a.reply), "reply", t.messageReply(), kit::Icon::reply);
  add(bool(a.forward), "forward", t.messageForward(), kit::Icon::forward);
  add(bool(a.copy), "copy", t.copyText(), kit::Icon::copy);
  add(bool(a.copySelectedText), "copySelectedText", QStringLiteral("Copy selection"), kit::Icon::copy);
  add(bool(a.quoteSelectedText), "quoteSelectedText", QStringLiteral("Quote"), kit::Icon::reply);
  add(bool(a.edit), "edit", t.edit(), kit::Icon::edit);
  add(bool(a.deleteMessage), "delete", t.delete_() + del, kit::Icon::deleteIcon, true);
  add(bool(a.share), "share", t.share(), kit::Icon::share);
  add(bool(a.toggleStar), "toggleStar", a.starred ? t.removeFromStarred() : t.addToStarred(), kit::Icon::star);
  add(bool(a.togglePin), "togglePin", a.pinned ? t.unpinMessage() : QStringLiteral("Pin"), kit::Icon::pin);
  add(bool(a.views), "views", t.messageViews(), kit::Icon::person);
  add(bool(a.select), "select", t.messageSelect(), kit::Icon::check);
  add(bool(a.jumpToMessage), "jumpToMessage", t.goToMessage(), kit::Icon::chevronRight);
  add(bool(a.print), "print", t.print() + ctrlP, kit::Icon::file);
  return out;
}

bool runChatMessageAction(const ChatMessageActions& a, const QString& id) {
  const std::pair<const char*, const std::function<void()>*> plain[] = {
      {"reply", &a.reply},           {"forward", &a.forward},       {"copy", &a.copy},
      {"copySelectedText", &a.copySelectedText}, {"quoteSelectedText", &a.quoteSelectedText},
      {"edit", &a.edit},             {"share", &a.share},           {"toggleStar", &a.toggleStar},
      {"togglePin", &a.togglePin},   {"views", &a.views},           {"select", &a.select},
      {"jumpToMessage", &a.jumpToMessage}, {"print", &a.print}};
  for (const auto& [name, slot] : plain) {
    if (id != QLatin1String(name)) continue;
    if (!*slot) return false;
    (*slot)();
    return true;
  }
  if (id == QLatin1String("delete") && a.deleteMessage) {
    fireAndForget(runDelete(a.deleteMessage), QStringLiteral("MessageMenu/delete"));
    return true;
  }
  return false;
}

kit::Route* showChatMessageActionsSheet(QWidget* context, ChatMessageActions actions) {
  const QList<ChatMessageActionEntry> entries = chatMessageActionEntries(actions, textsFor(context));
  if (entries.isEmpty()) return nullptr;
  return kit::openAppBottomSheet(context, [entries, actions](QWidget*) -> QWidget* {
    QList<kit::MenuEntry> rows;
    for (const ChatMessageActionEntry& e : entries) {
      rows.append(kit::AppBottomSheetMenuItem(e.icon, e.label, [actions, id = e.id](QWidget* row) {
        kit::closeRoute(row);
        runChatMessageAction(actions, id);
      }, e.danger));
    }
    return new kit::AppBottomSheetMenu(kit::withDangerDividers(rows));
  });
}

QString formatFileSize(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 B").arg(std::max<qint64>(0, bytes));
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = double(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  const int decimals = value < 10 ? 1 : 0;
  return QStringLiteral("%1 %2").arg(QString::number(value, 'f', decimals), QLatin1String(units[unit]));
}

FileCardLine::FileCardLine(FileMessageMeta meta, QWidget* parent) : QWidget(parent), _meta(std::move(meta)) {}

QString FileCardLine::lineText() const {
  return _meta.filename + QStringLiteral(" · ") + formatFileSize(_meta.filesize);
}

void FileCardLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  kit::paintIcon(p, kit::Icon::file, QRectF(0, (height() - 24) / 2.0, 24, 24), theme.colors.primary);
  kit::paintText(p, QRectF(32, 0, width() - 32, height()), lineText(), theme.text.bodyMedium.withColor(theme.colors.onSurface),
                 Qt::AlignLeft | Qt::AlignVCenter, 1);
}

}  // namespace app
