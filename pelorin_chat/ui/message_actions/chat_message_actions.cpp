/*
 * Lists the message menu's entries from a record of callbacks and the facts read from the message,
 * then turns the chosen id back into an action. showChatMessageActionsSheet reads the facts,
 * builds the entries, opens the popup and awaits its route; the string that comes back goes to
 * runMessageMenuChoice with the same facts. Ids are the only link between listing and running, so
 * an id must be spelled alike in messageMenuEntries and in plainCallback or runMessageMenuChoice.
 * wrapForFullscreenViewer makes another record of the same type, which the same functions accept.
 */
#include "ui/message_actions/chat_message_actions.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/message_actions/message_menu_popup.h"
#include "ui/message_actions/selectable_text_sheet.h"

namespace app {

namespace {

// The whole-text and selection callbacks, by id.
const std::function<void()>* plainCallback(const ChatMessageActions& a, const QString& id) {
  // The slots point into the caller's record, so the returned pointer is good only while that
  // record lives. "delete" and "share" are absent because their callbacks return tasks that
  // runMessageMenuChoice has to await.
  const std::pair<const char*, const std::function<void()>*> table[] = {
      {"copy_selected", &a.onCopySelected}, {"quote_selected", &a.onQuoteSelected},
      {"toggle_star", &a.onToggleStar},     {"toggle_pin", &a.onTogglePin},
      {"go_to_message", &a.onGoToMessage},  {"reply", &a.onReply},
      {"forward", &a.onForward},            {"copy", &a.onCopy},
      {"print", &a.onPrint},                {"views", &a.onViews},
      {"select_message", &a.onSelect},      {"edit", &a.onEdit},
  };
  for (const auto& [name, slot] : table) {
    if (id == QLatin1String(name)) return slot;
  }
  // Null means the id is not a plain callback. A known id with an empty callback returns a pointer
  // to that empty function instead, and the caller treats the choice as handled.
  return nullptr;
}

// Asks the viewer's root navigator to pop its top route.
void dismissViewer(const QPointer<QWidget>& viewer) {
  // The viewer may have been destroyed since the record was wrapped; the QPointer is then null and
  // nothing is popped.
  if (!viewer) return;
  if (kit::Navigator* root = kit::Navigator::rootOf(viewer)) root->maybePop();
}

std::function<void()> dismissingFirst(const std::function<void()>& callback, QPointer<QWidget> viewer) {
  // An empty callback has to stay empty: messageMenuEntries hides an entry by testing its
  // callback, and a wrapping lambda would count as set.
  if (!callback) return {};
  return [callback, viewer] {
    dismissViewer(viewer);
    callback();
  };
}

// The parameters are taken by value so that the coroutine's frame holds its own copies while it is
// suspended in the delete.
QCoro::Task<bool> deleteThenDismiss(std::function<QCoro::Task<bool>()> onDelete, QPointer<QWidget> viewer,
                                    std::function<void()> afterDelete) {
  auto deleting = onDelete();
  const bool deleted = co_await deleting;
  // A delete that yields false leaves the viewer open. afterDelete takes the place of the
  // dismissal, it does not run in addition to it.
  if (deleted) {
    if (afterDelete) {
      afterDelete();
    } else {
      dismissViewer(viewer);
    }
  }
  co_return deleted;
}

}  // namespace

MessageMenuFacts MessageMenuFacts::of(const ChatMessage& message, const MessageMenuServices& services) {
  MessageMenuFacts f;
  f.fileMeta = effectiveFileMeta(message);
  // A location is looked for only when there is no file, so "open_maps" and the file entries never
  // appear together.
  if (!f.fileMeta) f.location = LocationMessageMeta::tryParse(message->meta);
  f.secretMode = services.secretModeOn && services.secretModeOn(message->chatId);
  f.shownMeta = f.fileMeta;
  // The decrypted copy replaces shownMeta only; fileMeta stays that of the container, and it is
  // what the file services receive. The media flags below follow shownMeta, so a container whose
  // cached copy is a picture counts as an image here, while one without a cached copy is judged by
  // its own meta.
  if (f.fileMeta && f.secretMode && services.decryptedCopyOf) {
    if (std::optional<FileMessageMeta> copy = services.decryptedCopyOf(*f.fileMeta)) {
      f.shownMeta = std::move(copy);
      f.shownDecrypted = true;
    }
  }
  if (f.shownMeta) {
    f.image = f.shownMeta->isImage();
    f.video = f.shownMeta->isVideo();
    f.audio = f.shownMeta->isAudio();
  }
  return f;
}

QList<MessageMenuEntry> messageMenuEntries(const ChatMessageActions& a, const MessageMenuFacts& f,
                                           const AppLocalizations& t) {
  QList<MessageMenuEntry> out;
  // The order of the add calls is the order of the menu.
  auto add = [&out](bool offered, const char* id, MessageMenuIcon icon, QString label, bool danger = false) {
    if (offered) out.append({QString::fromLatin1(id), icon, std::move(label), danger});
  };
  const bool file = f.fileMeta.has_value();
  const bool lists = bool(a.onGoToMessage);  // starred or pinned lists put star and pin on top
  const QString starLabel = a.isStarred ? t.removeFromStarred() : t.addToStarred();
  const MessageMenuIcon starIcon = a.isStarred ? MessageMenuIcon::starFilled : MessageMenuIcon::star;
  const QString pinLabel = a.isPinned ? t.unpinMessage() : t.pinMessage();
  const MessageMenuIcon pinIcon = a.isPinned ? MessageMenuIcon::pinFilled : MessageMenuIcon::pin;
  const bool hints = a.showShortcutHints;

  add(bool(a.onCopySelected), "copy_selected", MessageMenuIcon::copy, t.copySelectedText());
  add(bool(a.onQuoteSelected), "quote_selected", MessageMenuIcon::quote, t.quoteSelectedText());
  // Star and pin are each added at two places under opposite tests of `lists`, which keeps each id
  // to one entry.
  add(a.onToggleStar && lists, "toggle_star", starIcon, starLabel);
  add(a.onTogglePin && lists, "toggle_pin", pinIcon, pinLabel);
  add(lists, "go_to_message", MessageMenuIcon::goTo, t.goToMessage());
  add(bool(a.onReply), "reply", MessageMenuIcon::reply, t.messageReply());
  add(bool(a.onForward), "forward", MessageMenuIcon::forward, t.messageForward());
  // Every file but a purely audio one gets this entry.
  add(file && (f.visualMedia() || !f.audio), "open_file", MessageMenuIcon::openInNew, t.openFile());
  add(file, "share", MessageMenuIcon::share, t.share());
  add(f.location.has_value(), "open_maps", MessageMenuIcon::map, t.locationOpenInMaps());
  // Copying the whole text gives way to copying the selection, and to "copy_image" when the menu
  // opens on a picture. For an image with onCopy set and no selection, onMedia false offers "copy"
  // and onMedia true offers "copy_image"; the two are never listed together.
  add(a.onCopy && !a.onCopySelected && !(f.image && a.onMedia), "copy", MessageMenuIcon::copy, t.copyText());
  add(f.image && (a.onMedia || !a.onCopy), "copy_image", MessageMenuIcon::picture, t.copyImage());
  add(file, "save_as", MessageMenuIcon::download, t.saveAs() + (hints ? QStringLiteral(" (Ctrl+S)") : QString()));
  add(bool(a.onPrint), "print", MessageMenuIcon::printer, t.print() + (hints ? QStringLiteral(" (Ctrl+P)") : QString()));
  add(bool(a.onViews), "views", MessageMenuIcon::eye, t.messageViews());
  add(a.onToggleStar && !lists, "toggle_star", starIcon, starLabel);
  add(a.onTogglePin && !lists, "toggle_pin", pinIcon, pinLabel);
  add(bool(a.onSelect), "select_message", MessageMenuIcon::checkCircle, t.messageSelect());
  add(bool(a.onEdit), "edit", MessageMenuIcon::pencil, t.edit());
  add(bool(a.onDelete), "delete", MessageMenuIcon::bin, t.delete_() + (hints ? QStringLiteral(" (Del)") : QString()), true);
  return out;
}

QCoro::Task<> runMessageMenuChoice(QWidget* context, MessageMenuServices services, ChatMessageActions a,
                                   MessageMenuFacts f, QString choice) {
  QPointer<QWidget> ctx(context);
  // The prefix is tested before the ids, and mid(6) drops the six characters of "react:" to leave
  // the emoji.
  if (choice.startsWith(QLatin1String("react:"))) {
    if (a.onReact) a.onReact(choice.mid(6));
    co_return;
  }
  // The pointer leads into `a`, which this coroutine owns as a by-value parameter.
  if (const std::function<void()>* callback = plainCallback(a, choice)) {
    if (*callback) (*callback)();
    co_return;
  }
  const std::optional<FileMessageMeta>& file = f.fileMeta;
  if (choice == u"open_file") {
    if (!file || !services.openFile) co_return;
    auto opening = services.openFile(ctx, *file);
    co_await opening;
  } else if (choice == u"share") {
    // The record's own sharing wins; the file service is the fallback, and is told whether the
    // decrypted copy was the one shown.
    if (a.onShare) {
      auto sharing = a.onShare();
      co_await sharing;
    } else if (file && services.shareFile) {
      auto sharing = services.shareFile(ctx, *file, a.message->text, f.shownDecrypted);
      co_await sharing;
    }
  } else if (choice == u"open_maps") {
    if (!f.location || !services.openMaps) co_return;
    auto opening = services.openMaps(ctx, *f.location);
    co_await opening;
  } else if (choice == u"copy_image") {
    if (!file || !services.copyImage) co_return;
    auto copying = services.copyImage(ctx, *file);
    co_await copying;
  } else if (choice == u"save_as") {
    if (!file || !services.saveAs) co_return;
    auto saving = services.saveAs(ctx, *file, f.shownDecrypted);
    co_await saving;
  } else if (choice == u"save_to_gallery") {
    // messageMenuEntries lists neither this id nor "select_text" below; both are accepted here as
    // further choices.
    if (!file || !services.saveToGallery) co_return;
    auto saving = services.saveToGallery(ctx, *file);
    co_await saving;
  } else if (choice == u"select_text") {
    // In secret mode the text goes through textAsShown first; without that slot it is passed on as
    // stored.
    QString text = a.message->text;
    if (f.secretMode && services.textAsShown) text = services.textAsShown(text);
    auto showing = services.selectText ? services.selectText(ctx, text) : showSelectableTextSheet(ctx, text);
    co_await showing;
  } else if (choice == u"delete") {
    if (!a.onDelete) co_return;
    auto deleting = a.onDelete();
    // The result is not used here. In a viewer's record, deleteThenDismiss has already acted on
    // it.
    co_await deleting;
  }
}

QCoro::Task<> showChatMessageActionsSheet(QWidget* context, MessageMenuServices services, ChatMessageActions actions) {
  QPointer<QWidget> ctx(context);
  if (!ctx) co_return;
  // The facts are read once, before the popup opens, and handed on to the run, so a choice is
  // carried out on the same facts its entry was offered on.
  const MessageMenuFacts facts = MessageMenuFacts::of(actions.message, services);
  const QList<MessageMenuEntry> entries = messageMenuEntries(actions, facts, textsFor(context));
  QStringList ids;
  for (const MessageMenuEntry& e : entries) ids << e.id;
  qInfo().noquote() << "[MessageMenu] open" << (actions.onReact ? "with reactions:" : "without reactions:") << ids.join(u',');
  kit::Route* route = kit::openDesktopPopupMenu(context, [actions, entries](QWidget*) -> QWidget* {
    return new kit::DesktopPopupMenuCard(new DesktopMessageMenu(actions, entries),
                                         QSize(DesktopMessageMenu::kMaxWidth, QWIDGETSIZE_MAX));
  });
  auto choosing = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> choice = co_await choosing;
  // Ends here when the popup gave no choice, or when the context widget was destroyed while it was
  // open.
  if (!choice || !ctx) co_return;
  // A reaction is logged without its emoji.
  qInfo().noquote() << "[MessageMenu] chose" << (choice->startsWith(u"react:") ? QStringLiteral("react") : *choice);
  auto running = runMessageMenuChoice(ctx, std::move(services), std::move(actions), facts, *choice);
  co_await running;
}

ChatMessageActions wrapForFullscreenViewer(const ChatMessageActions& a, QWidget* viewer,
                                           std::function<QCoro::Task<>()> viewerShare,
                                           std::function<void()> afterDelete) {
  const QPointer<QWidget> v(viewer);
  // Fields are copied one by one, so those not named below keep their empty defaults, which is how
  // pinning and the selection actions drop out. A callback added to the record later stays hidden
  // in viewers until it is copied here.
  ChatMessageActions w{.message = a.message};
  w.onReply = dismissingFirst(a.onReply, v);
  w.onEdit = dismissingFirst(a.onEdit, v);
  w.onSelect = dismissingFirst(a.onSelect, v);
  w.onGoToMessage = dismissingFirst(a.onGoToMessage, v);
  if (a.onDelete) {
    w.onDelete = [del = a.onDelete, v, afterDelete] { return deleteThenDismiss(del, v, afterDelete); };
  }
  // From here on the callbacks are passed as they are and run without popping the viewer.
  w.onForward = a.onForward;
  w.onCopy = a.onCopy;
  w.onReact = a.onReact;
  w.myReaction = a.myReaction;
  w.onToggleStar = a.onToggleStar;
  w.isStarred = a.isStarred;
  w.onViews = a.onViews;
  w.onPrint = a.onPrint;
  // This replaces the record's onShare even when viewerShare is empty; "share" then falls back to
  // the file service.
  w.onShare = std::move(viewerShare);
  w.isPinned = false;
  w.showShortcutHints = true;
  // With this set, an image message offers "copy_image" in place of "copy", although onCopy was
  // copied above.
  w.onMedia = true;
  return w;
}

}  // namespace app
