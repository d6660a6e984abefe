/*
 * Turns the chat's messages into timeline items and feeds them to the viewport, as a whole or as a
 * splice at the ends. attach() wires the viewport, its row factory and the helpers whose signals
 * call for a rebuild; each show() then builds the items, updates the id index, fills the row
 * context and feeds the viewport. The factory makes rows from the item list and that context, so
 * both must be current before the viewport is fed. Without a viewport, show() builds the items and
 * stops.
 */
#include "ui/chat_detail_screen/parts/chat_timeline.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/parts/timeline_user_pills.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/file_tiles/program_file_tiles.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {
// Asks the companion for a plaintext; the service tells its listeners when it
// has one, and a failure leaves the armoured text and the "Read" pill.
QCoro::Task<> decryptQuietly(QPointer<HvService> hv, QString armored) {
  if (!hv) co_return;
  try {
    QCoro::Task<HvDecryptResult> decrypting = hv->decrypt(armored);
    co_await decrypting;
  } catch (...) {
  }
}
}  // namespace

// Made anew for each show(). Its callbacks hold a guarded service pointer and the shared _hvAsked
// set, not `this`, so rows may keep the link after this object is gone. Without a service there is
// no link at all.
std::shared_ptr<const BubbleHvLink> ChatTimeline::hvLinkForBubbles() {
  HvService* hv = _core.ports().hv;
  if (!hv) return nullptr;
  auto link = std::make_shared<BubbleHvLink>();
  link->linked = hv->linked();
  link->partnerKnown = hvPartnerKnown && hvPartnerKnown();
  const QPointer<HvService> service(hv);
  link->plaintextOf = [service](const QString& armored) -> std::optional<QString> {
    const std::optional<HvDecryptResult> result = service ? service->cachedDecrypt(armored) : std::nullopt;
    return result ? std::optional<QString>(result->plaintext) : std::nullopt;
  };
  link->fileDecrypted = [service](qint64 uploadId) {
    return service && service->cachedFileDecrypt(QString::number(uploadId)).has_value();
  };
  // Once per built bubble: a bubble built again after it left asks again.
  if (!_hvAsked->isEmpty() && _viewport) {
    QSet<QString> built;
    for (const QString& key : _viewport->builtKeys())
      if (const auto at = _builder.list().indexOfKey.find(key))
        if (const auto& message = _builder.list().items.at(*at).message) built.insert((*message)->id);
    // Keeps the marks of bubbles that are still built. With a, b and c asked and b and d built, b
    // remains, so a and c may ask again when they are next built.
    _hvAsked->intersect(built);
  }
  link->autoDecrypt = [service, asked = _hvAsked](const QString& messageId, const QString& armored) {
    if (asked->contains(messageId)) return;
    // Marked before the request starts, so rebuilds while it runs do not ask twice. A failed
    // request keeps its mark too, as long as the bubble stays built.
    asked->insert(messageId);
    fireAndForget(decryptQuietly(service, armored), QStringLiteral("ChatDetail/HvAutoDecrypt"));
  };
  return link;
}

ChatTimeline::ChatTimeline(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _builder(clock), _clock(clock) {}

void ChatTimeline::attach(TimelineViewport* viewport, StandInRowTexts texts) {
  _viewport = viewport;
  _scroll = std::make_unique<TimelineScrollActions>(_clock, *viewport);
  // Forwards through a lambda that reads the member when called, so the owner may set
  // reanchorToTail after attach().
  _scroll->reanchorToTail = [this] {
    if (reanchorToTail) reanchorToTail();
  };
  _texts = std::move(texts);
  // Deleted-message placeholders fold away once seen (their rows re-laid out while they fold).
  _tombstones = std::make_unique<TombstoneRows>(_clock, viewport, [viewport](const QString& key) { return viewport->visibility(key); });
  _tombstones->onDismiss = [this](const ChatMessage& message, TombstoneDismissReason reason) { _dismissTombstone(message, reason); };
  // A folding placeholder changes height without a new item list, so the viewport is fed again
  // with nothing added.
  _tombstones->onFold = [this, shown = QPointer<TimelineViewport>(viewport)] {
    if (shown) feedViewport();
  };
  // Runs whenever the viewport needs a row, and reads the item list and _rowContext as they are at
  // that moment. A key no longer in the list gives no row.
  viewport->setRowFactory([this](const QString& key) -> std::unique_ptr<TimelineRow> {
    const auto at = _builder.list().indexOfKey.find(key);
    if (!at) return nullptr;
    return placeholderFolding(_builder.list().items.at(*at), makeTimelineRow(_builder.list().items.at(*at), _rowContext));
  });
  // Swipe to reply on the bubbles (never with the mouse; not while selecting).
  _swipe = std::make_shared<BubbleSwipe>(_clock);
  _swipe->onChanged = [viewport] { viewport->update(); };
  _swipe->onReply = [this](const QString& messageId) {
    // Looked up by id at the moment of the reply, so the message handed on is the one in the list
    // now. If it has left the list, nothing happens.
    for (const TimelineItem& item : _builder.list().items)
      if (item.message && (*item.message)->id == messageId) {
        if (swipeReply) swipeReply(*item.message);
        return;
      }
  };
  auto* swipeInput = new BubbleSwipeInput(*viewport, _swipe, this);
  swipeInput->canSwipe = [this](const ChatMessage& m) {
    return m->status != ChatMessageStatus::deleted && _core.fields()._selectedIds.isEmpty() && canSwipeReply &&
           canSwipeReply(m);
  };
  // Group senders without name or avatar: the member cache, one look-up each.
  const MessageActionServices& services = messageActionServices();
  // Takes copies of the two look-up functions as they are now; services installed after attach()
  // do not reach this object.
  _senderLookups = std::make_unique<SenderLookups>(
      [recorded = services.resolvedMember](const QString& id) { return recorded && recorded(id).has_value(); },
      services.resolveMemberIntoCache);
  _senderLookups->onResolved = [this] { _core.rebuild(); };
  _userPills = std::make_unique<TimelineUserPills>(&_core.app(), [this] { _core.rebuild(); });
  // Reaction chips animate in their rows; a chip that shrank away lays its bubble out again.
  _reactionChips = std::make_unique<ReactionChipsRows>(_clock);
  _reactionChips->onEntryRemoved = [this](const QString&) { _core.rebuild(); };
  // Upload progress and downloads change what bubbles show (labels, the media menu).
  _uploadSource = &_core.app();
  _uploadListener = _uploadSource->fileUploadProgress().listen([this](const FileUploadProgressMap&) { _core.rebuild(); });
  // The provider is asked for only when the controller is registered. Without it the timeline
  // works and does not follow downloads.
  if (LegacyServiceLocator::isRegistered<DownloadedFilesController>())
    _downloadListener = downloadedFilesProvider().states().listen([this](const DownloadedFilesValue&) { _core.rebuild(); });
  // The file tiles keep their state with the list; their changes repaint it or lay it out again.
  _fileTiles = std::make_unique<ProgramFileTiles>(_core.screenWidget(), _core.ports().hv, _clock,
                                                  fileTileTextsOf(textsFor(_core.screenWidget())));
  FileTileHost& tiles = _fileTiles->host();
  tiles.followWindowOf(viewport);
  // The tile host may call back after the viewport is destroyed, hence the guarded pointer.
  tiles.repaint = [shown = QPointer<TimelineViewport>(viewport)] {
    if (shown) shown->update();
  };
  tiles.relayout = [this] { _core.rebuild(); };
  // A message counts as shown when its row is built, which is not the same as being inside the
  // visible area.
  tiles.isShown = [this](const QString& messageId) {
    const std::optional<QString> key = bubbleKeyOf(messageId);
    return _viewport && key && _viewport->isBuilt(*key);
  };
}

// The listeners capture `this` and must go before it does. The registration is tested again,
// because the downloads controller may have been unregistered since attach().
ChatTimeline::~ChatTimeline() {
  if (_uploadListener && _uploadSource) _uploadSource->fileUploadProgress().unlisten(_uploadListener);
  if (_downloadListener && LegacyServiceLocator::isRegistered<DownloadedFilesController>())
    downloadedFilesProvider().states().unlisten(_downloadListener);
}

const std::optional<QString>& ChatTimeline::unreadAnchorId() const { return _core.fields()._unreadAnchorId; }

// Uses the index when it is filled, and otherwise scans the items. An id missing from a filled
// index gives no key at once, without a scan.
std::optional<QString> ChatTimeline::bubbleKeyOf(const QString& messageId) const {
  // The newest message of the id has the key; its item is found by the key.
  if (_indexed) {
    const auto message = _messagesById.constFind(messageId);
    if (message == _messagesById.constEnd()) return std::nullopt;
    const QString key = TimelineItemBuilder::bubbleKeyFor(*message);
    const auto at = _builder.list().indexOfKey.find(key);
    const TimelineItem* item = !at ? nullptr : &_builder.list().items.at(*at);
    // The item found must carry the same id; otherwise the key belongs to another item and the
    // scan below decides.
    if (item && item->message && (*item->message)->id == messageId) return key;
  }
  // From the end, so that among items of the same id the newest is found.
  for (qsizetype i = _builder.list().items.size() - 1; i >= 0; --i) {
    const TimelineItem& item = _builder.list().items[i];
    if (item.message && (*item.message)->id == messageId) return item.key;
  }
  return std::nullopt;
}

void ChatTimeline::show(const QList<ChatMessage>& messages, bool selfChat, bool searchFiltering) {
  const ChatScreenFields& f = _core.fields();
  TimelineItemFacts facts;
  // Search results are shown without a centre message or an unread divider, since the messages
  // these point to may have been filtered out.
  facts.anchorId = searchFiltering ? std::nullopt : f._centerMessageId;
  facts.unreadAnchorId = searchFiltering ? std::nullopt : f._unreadAnchorId;
  facts.selfChat = selfChat;
  const TimelineItemList& items = _builder.build(messages, facts);
  // Describes how this build differs from the last: the counts added or dropped at the ends, the
  // indexes replaced, or a whole rebuild. The index and the viewport are both updated from it.
  const TimelineItemChange& change = _builder.lastChange();
  // Kept items keep their watch, so only a whole build can drop placeholders.
  if (_tombstones && (change.rebuilt || change.placeholderDropped)) _tombstones->retain(tombstoneKeys());
  // Clearing both flags makes the next show() with a viewport index all messages and feed the full
  // list, as splices would have nothing to build on.
  if (!_viewport) {
    _viewportFed = false;
    _indexed = false;
    return;
  }
  // The last build's context, to tell whether its rows still hold.
  BubbleRowContext previous = std::move(_rowContext);
  previous.messagesById = {};  // the index is not shared while it changes
  // The context moved from is emptied as well. A second holder of the implicitly shared index
  // would make the first insert below copy the whole hash.
  _rowContext = {};
  // The messages' index: only new messages are added to it (a later one of the same id wins).
  if (change.rebuilt || !_indexed) {
    _messagesById.clear();
    _messagesById.reserve(messages.size());
    for (const ChatMessage& m : messages) _messagesById.insert(m->id, m);
    _indexed = true;
  } else {
    // An older message must not displace a newer one of the same id, so it goes in only when the
    // id is absent. The newer and replaced ones below overwrite.
    for (qsizetype i = 0; i < change.olderMessages; ++i)
      if (!_messagesById.contains(messages[i]->id)) _messagesById.insert(messages[i]->id, messages[i]);
    // With 50 messages of which 3 are new at the end, this runs over indexes 47 to 49.
    for (qsizetype i = messages.size() - change.newerMessages; i < messages.size(); ++i)
      _messagesById.insert(messages[i]->id, messages[i]);
    for (const qsizetype i : change.replaced) _messagesById.insert(messages[i]->id, messages[i]);
  }
  _rowContext = bubbleRowContextFor(_core.app().state().data(), f.chatId, messages, f._selectedIds,
                                    std::make_shared<const AppLocalizations>(textsFor(_core.screenWidget())), &_messagesById);
  _rowContext.clock = &_clock;
  _rowContext.appearStarts = _appearStarts;
  _rowContext.swipe = _swipe;
  _rowContext.senderLookups = _senderLookups.get();
  if (_userPills) {
    // The port is copied and the screen guarded, because the pill callbacks may run long after
    // this call.
    const auto open = _core.ports().appBar.openTitleSheet;
    const QPointer<QWidget> screen(_core.screenWidget());
    std::shared_ptr<UserPillState> pills = _userPills->stateFor(
        _core.app().state().data(), _rowContext.chatInSecretMode, _core.screenWidget(), [open, screen](const QString& id) {
          if (screen && open) open(screen, {TitleSheetRequest::Kind::userSheet, id, {}});
        });
    // A shared contact opens by its public id, else by its internal id.
    pills->openContactSheet = [open, screen](const QString& id, qint64 internalId, std::function<void()> withoutApp) {
      if (!screen || !open) return;
      if (!id.isEmpty())
        open(screen, {TitleSheetRequest::Kind::userSheet, id, std::move(withoutApp)});
      else
        open(screen, {TitleSheetRequest::Kind::userSheetByInternalId, QString::number(internalId), std::move(withoutApp)});
    };
    pills->onContactWithoutApp = [self = QPointer<ChatTimeline>(this)] {
      if (self && self->offerAppInstallInvite) fireAndForget(self->offerAppInstallInvite(), QStringLiteral("ChatDetail/invite"));
    };
    _rowContext.userPills = std::move(pills);
    _rowContext.userPillAnswers = _userPills->answers();
  }
  _rowContext.flashMessageId = f._flashMessageId;
  _rowContext.menuMessageId = f._menuMessageId;
  _rowContext.flashKey = f._flashSeq;
  _rowContext.flashStartMs = f._flashStartedMs;
  _rowContext.flashDurationMs = f._flashDurationMs;
  _rowContext.flashReactionMessageId = f._flashReactionMessageId;
  _rowContext.flashReactionSymbol = f._flashReactionSymbol.value_or(QString());
  _rowContext.flashReactionSeq = f._reactionFlashSeq;
  _rowContext.reactionChips = _reactionChips.get();
  _rowContext.reactorAvatar = reactorAvatarFor(_core.app().state().data(), f.chatId);
  // Up to 256 pieces are simply kept, so the built keys are gathered only once there are more.
  if (_reactionChips && _reactionChips->size() > 256) {
    // Pieces of messages scrolled away go; the built rows keep theirs.
    QSet<QString> built;
    for (const QString& key : _viewport->builtKeys())
      if (const auto at = items.indexOfKey.find(key); at && items.items.at(*at).message)
        built.insert((*items.items.at(*at).message)->id);
    _reactionChips->retain(built);
  }
  _rowContext.hvLink = hvLinkForBubbles();
  // No jump-back sidecar while a jump runs: its tap would be refused, and the target moves.
  if (!f._jumpInFlight) _rowContext.jumpBackTargetId = f._lastJumpTargetId;
  _rowContext.jumpBackDepth = int(f._replyJumpStack.size());
  _rowContext.fileTiles = _fileTiles ? &_fileTiles->host() : nullptr;
  // Gives name and avatar from the member cache, or nothing for an unknown member; it starts no
  // look-up itself.
  _rowContext.member = [recorded = messageActionServices().resolvedMember](const QString& id) -> std::optional<SenderDisplay> {
    const std::optional<ResolvedMember> member = recorded ? recorded(id) : std::nullopt;
    if (!member) return std::nullopt;
    return SenderDisplay{member->name, member->avatarUrl};
  };
  // The processing start is passed on in microseconds since the epoch, and has no value while
  // processing has not begun.
  for (auto it = _core.app().fileUploadProgress().value().cbegin(); it != _core.app().fileUploadProgress().value().cend(); ++it)
    _rowContext.uploads.insert(it.key(), {it->processingSince ? std::optional<qint64>(it->processingSince->microsecondsSinceEpoch())
                                                              : std::nullopt,
                                          it->sent, it->total});
  if (LegacyServiceLocator::isRegistered<DownloadedFilesController>())
    for (auto it = downloadedFilesProvider().map().cbegin(); it != downloadedFilesProvider().map().cend(); ++it)
      if (std::holds_alternative<DownloadedFileLoading>(it.value())) _rowContext.downloadingUploads.insert(it.key());
  // The full feed is needed after a whole rebuild and for a viewport not fed yet. In the other
  // cases the viewport already holds the previous list, and a splice is enough.
  if (change.rebuilt || !_viewportFed) {
    const TimelineSegments segments = timelineSegments(items);
    _viewport->setItems(f._centerEpoch, segments.centre, segments.newer);
    _viewportFed = true;
  } else {
    // Only the keys added at either end go to the viewport.
    QVector<QString> older, newer;
    older.reserve(change.addedOldest);
    for (int i = 0; i < change.addedOldest; ++i) older.append(items.items[i].key);
    newer.reserve(change.addedNewest);
    // Counts items, not messages, as the list has other kinds of item too. With 12 items and 2
    // added at the new end, the keys at 10 and 11 are taken.
    for (qsizetype i = items.items.size() - change.addedNewest; i < items.items.size(); ++i) newer.append(items.items[i].key);
    // An older page, or messages replaced where they stood (a state change),
    // leave the built rows as they are, unless their item changed or they
    // quote a message that came with the page or was replaced.
    const bool olderPage = change.addedOldest > 0 && change.addedNewest == 0;
    const bool replacedOnly = !change.replaced.isEmpty() && change.addedOldest == 0 && change.addedNewest == 0;
    // Rows are kept only if the inputs they share are the same as in the last build. If not, an
    // empty predicate is passed below and no row is vouched for.
    const bool keepRows = (olderPage || replacedOnly) && sameRowInputs(previous, _rowContext);
    QSet<QString> replacedIds;
    for (const qsizetype i : change.replaced) replacedIds.insert(messages[i]->id);
    const auto stillShown = [this, &change, &replacedIds](const QString& key, const TimelineRow& row) {
      const auto at = _builder.list().indexOfKey.find(key);
      // An item that was restated or has left the list cannot keep its row.
      if (change.restated.contains(key) || !at) return false;
      const TimelineItem& item = _builder.list().items.at(*at);
      if (item.kind != TimelineItemKind::message) return true;
      const auto* bubble = dynamic_cast<const MessageBubbleRow*>(&row);  // a placeholder's row is made again
      // The row holds its own copy of the message, so a differing one means that it shows an old
      // state.
      if (!bubble || !(bubble->message() == *item.message)) return false;
      const MessageBubbleInputs& in = bubble->inputs();
      if (in.replyToMessageId.isEmpty()) return true;
      if (replacedIds.contains(in.replyToMessageId)) return false;
      // A quote that was already resolved stays, and so does one whose target is still unknown. If
      // m5 quotes m1 and the older page has just brought m1, the row has no target while the index
      // has one, so it is made again.
      return in.replyTarget || !_rowContext.messagesById.contains(in.replyToMessageId);
    };
    // stillShown refers to locals of this method by reference, so it holds only for the length of
    // this call.
    _viewport->spliceItems(f._centerEpoch, change.droppedOldest, older, newer, timelineCentreCount(items),
                           keepRows ? TimelineViewport::RowStillShown(stillShown) : TimelineViewport::RowStillShown());
  }
  // Tells the listener whether items lie beyond the centre part. With 12 items and a centre count
  // of 9 it is true; with a count of 12 it is false.
  if (listBuilt) listBuilt(timelineCentreCount(items) < items.items.size());
}

// A splice that adds and drops nothing, used to lay the rows out again. It is skipped until show()
// has fed the viewport, as there is no list to splice into before that.
void ChatTimeline::feedViewport() {
  if (!_viewport || !_viewportFed) return;
  _viewport->spliceItems(_core.fields()._centerEpoch, 0, {}, {}, timelineCentreCount(_builder.list()));
}

// Covers the rows the viewport has built, not the whole list. A key that is no longer in the list
// is passed over, and without a viewport the result is empty.
QList<ReadWatchedRow> ChatTimeline::builtReadWatchedRows() const {
  QList<ReadWatchedRow> rows;
  if (!_viewport) return rows;
  for (const QString& key : _viewport->builtKeys()) {
    const auto at = _builder.list().indexOfKey.find(key);
    if (!at) continue;
    const TimelineItem& item = _builder.list().items.at(*at);
    if (item.watch == TimelineItemWatch::readVisibility && item.message) rows.append({*item.message, item.key});
  }
  return rows;
}

// Wraps a row only for items watched as placeholders; others come back unchanged. The row's
// ownership passes through in both cases.
std::unique_ptr<TimelineRow> ChatTimeline::placeholderFolding(const TimelineItem& item, std::unique_ptr<TimelineRow> row) {
  if (!row || !_tombstones || item.watch != TimelineItemWatch::tombstone || !item.message) return row;
  return _tombstones->wrap(item.key, *item.message, std::move(row));
}

// The keys of all placeholders in the present list, which show() hands to retain() so that the
// watches of the others are dropped.
QSet<QString> ChatTimeline::tombstoneKeys() const {
  QSet<QString> keys;
  for (const TimelineItem& item : _builder.list().items) {
    if (item.watch == TimelineItemWatch::tombstone) keys.insert(item.key);
  }
  return keys;
}

void ChatTimeline::_dismissTombstone(const ChatMessage& message, TombstoneDismissReason reason) {
  AppController& app = _core.app();
  const QString chatId = _core.fields().chatId;
  // The dismissal rules pick at most one store action from the message, the reason and whether
  // this is the chat with oneself. Each action runs on its own; no result is awaited here.
  switch (_dismissals.apply(message, reason, app.chatIsSelf(chatId))) {
    case TombstoneStoreAction::none: return;
    case TombstoneStoreAction::purgeDeletedTombstoneSilent:
      fireAndForget(app.purgeDeletedTombstoneSilent(chatId, message->id), QStringLiteral("ChatDetail/purgeDeletedTombstone"));
      return;
    case TombstoneStoreAction::markMessageRead:
      fireAndForget(app.markMessageRead(chatId, message->id), QStringLiteral("ChatDetail/markMessageRead"));
      return;
    case TombstoneStoreAction::dismissReadDeletedTombstone:
      fireAndForget(app.dismissReadDeletedTombstone(chatId, message->id), QStringLiteral("ChatDetail/dismissReadDeletedTombstone"));
      return;
  }
}

void ChatTimeline::onOwnMessageAdded() {
  // Before attach() there is nothing to scroll, and the unread state stays untouched as well.
  if (!_scroll) return;
  ChatScreenFields& f = _core.fields();
  // A working copy of the four unread fields. The scroll action may change any of them, so all
  // four are written back below; leaving one out would let the divider and the count disagree.
  TimelineUnreadState unread{f._unreadAnchorId, f._unreadAnchorTentative, f._unreadBlockIds, f._initialUnreadCount};
  _scroll->onOwnMessageAdded(unread, f._centerMessageId.has_value());
  f._ownMessageSentHere = true;
  f._unreadAnchorId = unread.unreadAnchorId;
  f._unreadAnchorTentative = unread.unreadAnchorTentative;
  f._unreadBlockIds = unread.unreadBlockIds;
  f._initialUnreadCount = unread.initialUnreadCount;
  // Comes last, so that the rebuild sees the unread fields already written back.
  _core.rebuild();
}

}  // namespace app
