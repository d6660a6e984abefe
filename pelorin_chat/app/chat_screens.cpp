#include "ui/use_cases/call_bookkeeping.h"
#include "app/chat_screens.h"
#include "app/call_stack_setup.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/group_call_picker_sheet.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>

#include "app/hv_link_program.h"
#include "app/typer_names.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/heap_release.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/app_folders.h"
#include "config/debug_flags.h"
#include "data/emoji/emoji_preferences.h"
#include "domain/hv/hv_service.h"
#include "domain/push/pel_message_push.h"
#include "domain/realtime/socket_io_service.h"
#include "legacy/soap/error_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/desktop/windows_permissions.h"
#include "services/keyboard_layout/keyboard_input_source.h"
#include "services/media/voice/audio_playback_controller.h"
#include "services/media/voice/gst_audio_recorder.h"
#include "services/media/voice/recording_session.h"
#include "state/app_controller/app_controller.h"
#include "state/message_push/message_push_registration.h"
#include "state/realtime/last_activity.h"
#include "state/realtime/people_caches.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "ui/camera_capture/camera_capture_screen.h"
#include "ui/chat/markdown_help_screen.h"
#include "ui/chat/message_format_actions.h"
#include "ui/chat/table_editor_screen.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/actions/chat_reaction_chips.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/open_chat_detail.h"
#include "ui/emoji_picker/emoji_picker_screen.h"
#include "ui/file_actions/hv_container_decryptor.h"
#include "ui/file_actions/program_file_actions.h"
#include "ui/file_tiles/program_file_tiles.h"
#include "ui/file_tiles/thumb_decoder.h"
#include "ui/home/home_screen.h"
#include "ui/media_gallery/media_gallery_screen.h"
#include "ui/media_viewers/program_media_viewers.h"
#include "ui/message_actions/forward_preview.h"
#include "ui/message_actions/reaction_picker_strip.h"
#include "ui/message_print/message_print.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/group_screens.h"
#include "ui/people/pick_contact_screen.h"
#include "ui/people/recipient_picker.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallpaper/chat_wallpaper.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

PelMessagePush& programPush() {
  // The banner chain when the registry holds it (it follows the window's focus itself).
  if (PelMessagePushImpl* chain = messagePush()) return *chain;
  static ForegroundChatPush push([](const QString& chatId) {
    if (!L::isRegistered<ChatRealtime>()) return;
    if (auto* handlers = dynamic_cast<RealtimeChatHandlers*>(&L::get<ChatRealtime>())) handlers->setForegroundChat(chatId);
  });
  static const bool wired = [] {
    // The window focus from the application's state.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
      programPush().desktopWindowFocused.set(state == Qt::ApplicationActive);
    });
    return true;
  }();
  (void)wired;
  return push;
}

// The outbox's length of a voice file: the voice player's measure.
QCoro::Task<std::optional<qint64>> measureVoiceMicros(QString path) {
  QCoro::Task<std::optional<std::chrono::milliseconds>> measuring = audioPlaybackProvider().measureFileDuration(path);
  const std::optional<std::chrono::milliseconds> measured = co_await std::move(measuring);
  if (!measured) co_return std::nullopt;
  co_return qint64(measured->count()) * 1000;
}


// Resumed from the application state; metrics from resizes of top-level windows.
class ProgramLifecycle : public AppLifecycleEvents {
 public:
  ProgramLifecycle() {
    setState(nameOf(qApp->applicationState()));
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      setState(nameOf(state));
      if (state == Qt::ApplicationActive) emit resumed();
    });
    qApp->installEventFilter(this);
  }
  static QString nameOf(Qt::ApplicationState state) {
    switch (state) {
      case Qt::ApplicationActive: return QStringLiteral("resumed");
      case Qt::ApplicationInactive: return QStringLiteral("inactive");
      case Qt::ApplicationHidden: return QStringLiteral("hidden");
      case Qt::ApplicationSuspended: return QStringLiteral("paused");
    }
    return QStringLiteral("inactive");
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
      emit metricsChanged();
    }
    return false;
  }
};

AppLifecycleEvents& programLifecycle() {
  static ProgramLifecycle lifecycle;
  return lifecycle;
}

QCoro::Task<std::optional<QDateTime>> programFetchLastActivity(QString userId) {
  if (!L::isRegistered<vcapp::VcAppApi>()) co_return std::nullopt;
  auto fetching = fetchLastActivityInfo(L::get<vcapp::VcAppApi>(), userId);
  const std::optional<LastActivityInfo> info = co_await fetching;
  if (!info || !info->date) co_return std::nullopt;
  co_return info->date->toQDateTime();
}

QCoro::Task<> quietTask() { co_return; }

QCoro::Task<std::optional<FoundUser>> programFindUser(QString userId) {
  if (!L::isRegistered<vcapp::VcAppApi>()) co_return std::nullopt;
  auto finding = L::get<vcapp::VcAppApi>().findUser(userId);
  const vcapp::FindUserResponse reply = co_await finding;
  const std::optional<vcapp::UserInfo> info = reply.userAskedFor();
  if (!info) co_return std::nullopt;
  co_return FoundUser{info->name.value_or(QString()), info->avatar.value_or(QString())};
}

// AddContact under the loading overlay, then the contacts anew; a user the
// member look-up knows to have no app goes to the invitation instead.
QCoro::Task<> programAddUserToContacts(QWidget* context, QString userId, std::function<void()> onUserWithoutApp) {
  if (const auto at = resolvedMemberCache().constFind(userId); at != resolvedMemberCache().constEnd() && at->noApp) {
    if (onUserWithoutApp) onUserWithoutApp();
    co_return;
  }
  if (!L::isRegistered<vcapp::VcAppApi>()) co_return;
  QPointer<QWidget> guard(context);
  auto adding = kit::runWithLoadingOverlay<vcapp::AddContactResponse>(context, [userId]() {
    return L::get<vcapp::VcAppApi>().addContact(userId, QString());
  });
  const vcapp::AddContactResponse reply = co_await adding;
  if (!guard) co_return;
  if (reply.result != 0) {
    auto describing = getApiErrorMessageByCode(int(reply.result));
    const QString message = co_await describing;
    if (!guard) co_return;
    auto showing = kit::showApiErrorBottomSheet(context, kit::ApiErrorSheetRequest{.message = message});
    co_await showing;
    co_return;
  }
  if (L::isRegistered<AppController>()) {
    auto loading = L::get<AppController>().loadPelorinContacts();
    co_await loading;
  }
}

AppBarPorts programAppBarPorts() {
  AppBarPorts p;
  p.callsAllowed = &CallPresenter::callsAllowedNotifier();
  p.presentOutgoingCall = [](QWidget* context, QString avatarUrl, QString title, QStringList memberIds, bool audioOnly) {
    return startOutgoingCall(context, std::move(avatarUrl), std::move(title), std::move(memberIds), audioOnly);
  };
  p.cachedLastActivity = [](const QString& userId) -> std::optional<std::optional<QDateTime>> {
    const auto& cache = lastActivityCache();
    const auto at = cache.constFind(userId);
    if (at == cache.constEnd()) return std::nullopt;
    if (!*at) return std::optional<QDateTime>();
    return std::optional<QDateTime>((*at)->toQDateTime());
  };
  p.fetchLastActivity = programFetchLastActivity;
  p.showHvLinkWizard = programShowHvLinkWizard;
  if (L::isRegistered<AppController>()) p.typerNameByInternalId = typerNameLookup(&L::get<AppController>());
  p.findUser = programFindUser;
  p.peerNoApp = [](const QString& userId) -> std::optional<bool> {
    const auto at = resolvedMemberCache().constFind(userId);
    if (at == resolvedMemberCache().constEnd()) return std::nullopt;
    return at->noApp;
  };
  p.addUserToContacts = programAddUserToContacts;
  p.openTitleSheet = [](QWidget* context, TitleSheetRequest request) {
    switch (request.kind) {
      case TitleSheetRequest::Kind::contactDetails:
        fireAndForget(people::showContactDetailsSheet(context, request.id), QStringLiteral("ChatDetail/user sheet"));
        break;
      case TitleSheetRequest::Kind::userSheet:
        fireAndForget(people::openUserSheet(context, request.id, {request.onUserWithoutApp}),
                      QStringLiteral("ChatDetail/user sheet"));
        break;
      case TitleSheetRequest::Kind::userSheetByInternalId:
        fireAndForget(people::openUserSheetByInternalId(context, request.id.toLongLong(), {request.onUserWithoutApp}),
                      QStringLiteral("ChatDetail/user sheet"));
        break;
      case TitleSheetRequest::Kind::groupDetails:
        fireAndForget(people::showGroupChatDetailsSheet(context, request.id), QStringLiteral("ChatDetail/group sheet"));
        break;
    }
  };
  p.openMenuArea = [](QWidget* context, QString item) {
    if (item == QStringLiteral("formatting")) {
      openMarkdownHelp(context);
      return;
    }
    if (item == QStringLiteral("wallpaper")) {
      fireAndForget(showChatWallpaperPicker(context), QStringLiteral("ChatDetail/wallpaper"));
      return;
    }
    qInfo().noquote() << "[ChatDetail] chat menu item not built yet:" << item;
  };
  return p;
}

ChatScreenPorts programPorts() {
  ChatScreenPorts p;
  p.clock = &L::get<Clock>();
  p.push = &programPush();
  p.hv = &programHv();
  p.lifecycle = &programLifecycle();
  p.joinChat = [](const QString& chatId) {
    if (L::isRegistered<SocketIoService>()) L::get<SocketIoService>().joinChat(chatId);
  };
  p.refreshPeerPresenceFor = [](const QString& chatId) {
    if (!L::isRegistered<ChatRealtime>()) return;
    auto* handlers = dynamic_cast<RealtimeChatHandlers*>(&L::get<ChatRealtime>());
    if (handlers && handlers->attached()) {
      fireAndForget(handlers->refreshPeerPresenceFor(chatId), QStringLiteral("refreshPeerPresenceFor"));
    }
  };
  p.appMenuRequestNotifier = &home::HomeSlots::appMenuRequest;
  p.hvTryOfferNotifier = &HvSlots::hvTryOfferNotifier;
  p.composerSystemMenuButton = &DebugFlags::composerSystemMenuButton;
  p.composerGeometryDebug = &DebugFlags::composerGeometryDebug;
  p.keepHvModeAcrossChats = [] { return HvPrefs::keepModeAcrossChats; };
  p.appBar = programAppBarPorts();
  return p;
}


QCoro::Task<bool> lookUpMember(QString userId) {
  if (!L::isRegistered<vcapp::VcAppApi>()) co_return false;
  auto finding = L::get<vcapp::VcAppApi>().findUser(userId);
  const vcapp::FindUserResponse reply = co_await finding;
  const std::optional<vcapp::UserInfo> info = reply.userAskedFor();
  ResolvedMember member;
  if (info) {
    member = ResolvedMember{info->name.value_or(QString()).trimmed(), info->avatar.value_or(QString()), !info->hasApp,
                            name_and_value_meta_lookup::hvAddress(info->meta).trimmed()};
  } else if (reply.result == 0) {
    member.noApp = true;
  }
  resolvedMemberCache().insert(userId, member);
  co_return true;
}

// The member cache as the chat store's companion bridge reads it.
MemberDirectory::Member memberOf(const QString& userId, const ResolvedMember& member) {
  return MemberDirectory::Member{userId, member.name, member.avatarUrl, member.hvAddress};
}
MemberDirectory programMembers() {
  MemberDirectory members;
  members.all = [] {
    QList<MemberDirectory::Member> list;
    for (auto at = resolvedMemberCache().cbegin(); at != resolvedMemberCache().cend(); ++at) list << memberOf(at.key(), *at);
    return list;
  };
  members.find = [](const QString& userId) -> std::optional<MemberDirectory::Member> {
    const auto at = resolvedMemberCache().constFind(userId);
    if (at == resolvedMemberCache().constEnd()) return std::nullopt;
    return memberOf(userId, *at);
  };
  members.resolve = [](QString userId) { return lookUpMember(userId); };
  return members;
}

// Printing: the state's data, the file bytes through the file actions' ports,
// the print kit's preview and the shared error sheet.
message_print::MessagePrintPorts programPrintPorts(QWidget* context, AppController* controller) {
  QPointer<AppController> app(controller);
  QPointer<QWidget> screen(context);
  message_print::MessagePrintPorts p;
  p.data = [app]() -> const AppData* { return app ? &app->data() : nullptr; };
  p.loadFileBytes = [screen](FileMessageMeta meta) {
    return loadMessageFileBytes(programFileActionPorts(screen).prep, std::move(meta));
  };
  p.present = [](QWidget* c, print::PrintRequest request) { return print::presentPrint(c, std::move(request)); };
  p.errorSheet = [](QWidget* c, QString message, QString error) {
    kit::ApiErrorSource source;
    source.kind = kit::ApiErrorSource::Kind::other;
    source.textForm = error;
    fireAndForget(kit::showApiErrorBottomSheet(c, {.message = message, .source = source}),
                  QStringLiteral("print/errorSheet"));
  };
  p.texts = [](QWidget* c) { return textsFor(c); };
  return p;
}

MessageActionServices programMessageActionServices() {
  MessageActionServices s;
  s.getChatMessageRecipientStates = [](QString messageId) {
    return L::get<vcapp::VcAppApi>().getChatMessageRecipientStates(messageId);
  };
  s.errorTextForCode = [](int code) { return getApiErrorMessageByCode(code); };
  s.resolvedMember = [](const QString& userId) -> std::optional<ResolvedMember> {
    const auto at = resolvedMemberCache().constFind(userId);
    if (at == resolvedMemberCache().constEnd()) return std::nullopt;
    return *at;
  };
  s.resolveMemberIntoCache = [](QString userId) { return lookUpMember(userId); };
  s.copyImageToClipboardFromMeta = programCopyImage;
  s.openFileFromMeta = programOpenFile;
  s.saveFileAsFromMeta = programSaveFileAs;
  s.shareFileFromMeta = programShareFile;
  s.saveMediaToGalleryFromMeta = programSaveToGallery;
  return s;
}

// The forward picker (the people screens' recipient picker) with the preview
// of the messages in its header; the chosen chats in picking order.
QCoro::Task<std::optional<QStringList>> programForwardPicker(QWidget* context, AppController* controller,
                                                             ForwardPickerRequest request) {
  QWidget* preview = request.messages.isEmpty() ? nullptr
                                                : buildForwardMessagesPreview(context, controller->data(), request.messages);
  auto picking = people::showForwardChatPicker(context, QSet<QString>(request.excludeChatIds.begin(), request.excludeChatIds.end()),
                                               QSet<QString>(request.excludeContactUserIds.begin(), request.excludeContactUserIds.end()),
                                               preview);
  const std::optional<QStringList> chosen = co_await picking;
  co_return chosen;
}

// The reaction strip reads and writes the recent emoji and opens the emoji picker.
void installEmojiChoice() {
  ReactionEmojiServices& reactions = ReactionEmojiServices::instance();
  reactions.loadRecent = [] { return RecentEmojisService::instance().load(); };
  reactions.pushRecent = [](const QString& emoji) {
    fireAndForget(RecentEmojisService::instance().push(emoji), QStringLiteral("[ReactionPicker] recent"));
  };
  reactions.pickEmoji = [](QWidget* context) { return showEmojiPickerScreen(context); };
}

// The message actions of the bubble whose file a viewer opens: the chat
// screen's record for the message with that upload id; none in a read-only
// chat or outside a chat screen.
std::optional<ChatMessageActions> viewerActionsFor(QWidget* screen, const FileMessageMeta& meta) {
  auto* chat = qobject_cast<ChatDetailScreen*>(screen);
  if (!chat || !chat->shownChat() || (*chat->shownChat())->readonly) return std::nullopt;
  for (const ChatMessage& message : chat->shownMessages()) {
    const std::optional<FileMessageMeta> file = effectiveFileMeta(message);
    if (file && file->uploadId == meta.uploadId) return chat->acting().actions()._buildMessageActionsFor(message, true);
  }
  return std::nullopt;
}

// The gallery of the chat screen's shown messages, on the bubble's file;
// false outside a chat screen or when the file is not among its items.
bool openChatGallery(QWidget* screen, const FileMessageMeta& meta, AppController& controller) {
  auto* chat = qobject_cast<ChatDetailScreen*>(screen);
  if (!chat || !chat->shownChat()) return false;
  const MediaGallerySenders senders =
      mediaGallerySendersOf(controller.data(), [](const QString& userId) -> std::optional<MediaGalleryMember> {
        const auto at = resolvedMemberCache().constFind(userId);
        if (at == resolvedMemberCache().constEnd()) return std::nullopt;
        return MediaGalleryMember{at->name, at->avatarUrl};
      });
  QList<MediaGalleryItem> items = buildMediaGalleryItems(chat->shownMessages(), senders);
  const int index = mediaGalleryIndexOf(items, meta.uploadId);
  if (index < 0) return false;
  MediaGalleryPorts ports;
  ports.viewer = programMediaViewerPorts(screen);
  ports.texts = mediaGalleryTextsOf(textsFor(screen));
  if (!(*chat->shownChat())->readonly) {
    QPointer<QWidget> chatScreen(screen);
    ports.actionsFor = [chatScreen](const FileMessageMeta& file) -> std::optional<ChatMessageActions> {
      if (!chatScreen) return std::nullopt;
      return viewerActionsFor(chatScreen, file);
    };
  }
  ports.pickEmoji = [](QWidget* context) -> QCoro::Task<QString> {
    auto picking = showEmojiPickerScreen(context);
    const std::optional<QString> emoji = co_await picking;
    co_return emoji.value_or(QString());
  };
  ports.openUserSheet = [](QWidget* context, QString userId) {
    fireAndForget(people::openUserSheet(context, std::move(userId)), QStringLiteral("MediaGallery/userSheet"));
  };
  // The shown item's reactions follow the app state; a chip toggles the account's own.
  const QString chatId = (*chat->shownChat())->id;
  QPointer<AppController> app(&controller);
  ports.reactions.message = [app, chatId](const QString& messageId) -> std::optional<ChatMessage> {
    if (!app) return std::nullopt;
    const MessageList& list = app->data().messages.chat(chatId);
    const auto at = list.indexOfId(messageId);
    return at ? std::optional<ChatMessage>(list.at(*at)) : std::nullopt;
  };
  ports.reactions.watch = [app](QObject* receiver, std::function<void()> changed) {
    if (app) QObject::connect(app, &AppController::stateChanged, receiver, std::move(changed));
  };
  ports.reactions.data = [app]() -> const AppData* { return app ? &app->data() : nullptr; };
  ports.reactions.toggle = [app](const ChatMessage& message, const QString& symbol) {
    if (app) toggleReactionUnwaited(*app, message->chatId, message->id, symbol);
  };
  openMediaGallery(screen, std::move(items), index, std::move(ports));
  return true;
}

}  // namespace

HvService& programHv() {
  // The registered link; before the registry is configured, one that is never linked.
  if (LegacyServiceLocator::isRegistered<HvService>()) return LegacyServiceLocator::get<HvService>();
  static UnlinkedHvService unlinked;
  return unlinked;
}

// The group call picker over the controller's state and the call presenter.
void installGroupCallPicker(AppController& controller) {
  QPointer<AppController> owner(&controller);
  GroupCallPickerPorts& p = GroupCallPickerPorts::installed();
  p.data = [owner] { return owner ? owner->data() : AppData{}; };
  p.onStateChanged = [owner](QObject* receiver, std::function<void()> changed) {
    if (owner) QObject::connect(owner.data(), &AppController::stateChanged, receiver, std::move(changed));
  };
  p.excludedFor = [owner](const QString& chatId) { return owner ? owner->groupCallExcludedFor(chatId) : QSet<QString>(); };
  p.setExcluded = [owner](QString chatId, QSet<QString> ids) -> QCoro::Task<> {
    if (!owner) return quietTask();
    return owner->setGroupCallExcluded(std::move(chatId), std::move(ids));
  };
  p.findUser = [](QString userId) { return L::get<vcapp::VcAppApi>().findUser(std::move(userId)); };
  p.callsAllowed = &CallPresenter::callsAllowedNotifier();
  p.showOutgoing = [](QWidget* context, bool audioOnly, QString avatarUrl, QString title, QStringList targets,
                      std::optional<QString> subtitle) {
    return CallPresenter::showOutgoing(context, audioOnly, std::move(avatarUrl), std::move(title), std::move(targets),
                                       std::move(subtitle));
  };
}

void installChatScreens(AppController& controller) {
  installGroupCallPicker(controller);
  ChatOpenServices s;
  s.app = &controller;
  s.ports = programPorts;
  s.showChatsTab = [] { home::HomeSlots::openHiddenTab.set(HomeTabId::chats); };
  s.callInProgress = [] { return VideoRoomBookkeeping::callInProgress(); };
  // What the chat's screen held (its rows, layouts, pictures) goes back to the system.
  s.chatClosed = [] { releaseFreedHeapSoon(); };
  installChatOpenServices(std::move(s));
  installMessageActionServices(programMessageActionServices());
  installHvLinkResume();
  emptyDecryptedFilesAtSignOut(controller);
  // A sent picture's bubble keeps the picture it showed while sending.
  QObject::connect(&controller, &AppController::sentPictureSeeded, &controller,
                   [](qint64 uploadId, const QString& path) { ThumbImageCache::instance().keepFileAsUpload(path, uploadId); });
  setProgramFileOpen([](QWidget* screen, const FileMessageMeta& meta) {
    fireAndForget(programOpenFile(screen, meta), QStringLiteral("FileTile/open"));
  });
  setProgramContainers([](QWidget* screen, HvService& hv) -> std::unique_ptr<ContainerDecryptor> {
    return std::make_unique<HvContainerDecryptor>(screen, hv, programFileActionPorts(screen).prep);
  });
  setProgramMediaViewers([&controller](QWidget* screen, const FileMessageMeta& meta, bool video) {
    // In a chat the bubble opens the chat's gallery on its file; elsewhere the single viewer.
    if (openChatGallery(screen, meta, controller)) return;
    if (video) {
      openFullscreenVideo(screen, meta, viewerActionsFor(screen, meta), programMediaViewerPorts(screen));
    } else {
      openFullscreenImage(screen, meta, viewerActionsFor(screen, meta), programMediaViewerPorts(screen));
    }
  });
  installEmojiChoice();
  Clock& clock = L::get<Clock>();
  installVoiceRecorder([&clock] { return std::make_unique<GstAudioRecorder>(clock); }, clock, kit::appTempDir);
  installAudioPlayback([&clock] {
    PreferenceStore* prefs = L::isRegistered<PreferenceStore>() ? &L::get<PreferenceStore>() : nullptr;
    return AudioPlaybackDeps{.makePlayer = makeMediaAudioPlayer, .clock = &clock, .preferences = prefs};
  });
  if (!L::isRegistered<AudioDurationMeasure>())
    L::registerSingleton(std::make_shared<AudioDurationMeasure>(AudioDurationMeasure{measureVoiceMicros}));
  if (!L::isRegistered<SendDonation>())
    L::registerSingleton(std::make_shared<SendDonation>(SendDonation{desktop::ShareDonation::donateAfterSend}));
  if (!L::isRegistered<MemberDirectory>()) L::registerSingleton(std::make_shared<MemberDirectory>(programMembers()));
  composer::ChatComposerServices composerServices;
  composerServices.clock = &L::get<Clock>();
  composerServices.geometryDebug = &DebugFlags::composerGeometryDebug;
  composerServices.systemMenuButton = &DebugFlags::composerSystemMenuButton;
  composerServices.emitTyping = [](const QString& chatId) {
    if (L::isRegistered<SocketIoService>()) L::get<SocketIoService>().emitTyping(chatId);
  };
  composerServices.pickEmojis = [](QWidget* context) { return showEmojiPickerScreenMultiple(context); };
  composerServices.attach.walletsAvailable = &DebugFlags::walletsAvailable;
  composerServices.attach.showMoneyActionsMenu = [](QWidget* context, QString avatar, QString title, QString peer,
                                                    QString chat) {
    return showMoneyActionsMenu(context, std::move(avatar), std::move(title), std::move(peer), std::move(chat));
  };
  composerServices.attach.stopVoicePlayback = [] { return audioPlaybackProvider().stop(); };
  composerServices.attach.preferences = []() -> PreferenceStore* {
    return L::isRegistered<PreferenceStore>() ? &L::get<PreferenceStore>() : nullptr;
  };
  composerServices.attach.pickContact = [](QWidget* context) { return people::showPickPelorinContactScreen(context); };
  composerServices.attach.editTable = [](QWidget* context) { return openTableEditor(context, std::nullopt); };
  composerServices.attach.capturePhoto = [](QWidget* context) { return captureDesktopPhoto(context); };
  composerServices.attach.ensureCameraConsent = [](QWidget* context) { return ensureWindowsCameraConsent(context); };
  composerServices.attach.captureVideo = [](QWidget* context) {
    return showCameraCaptureScreen(context, CameraCaptureMode::video);
  };
  composer::installChatComposer(std::move(composerServices));
  // After a layout conversion the format actions switch the input language of the window in front.
  MessageFormatActions::setLayoutConversionSeam({.selectInputSource = [](const KeyboardLayout& layout) {
    fireAndForget(KeyboardInputSource::select(layout, QApplication::activeWindow()), QStringLiteral("[KeyboardInputSource]"));
  }});
  MessageActionServices actions = messageActionServices();
  actions.showForwardChatPicker = [controller = &controller](QWidget* context, ForwardPickerRequest request) {
    return programForwardPicker(context, controller, std::move(request));
  };
  actions.printMessages = [controller = &controller](QWidget* context, QList<ChatMessage> messages, Chat chat) {
    return message_print::printMessages(context, programPrintPorts(context, controller), std::move(messages),
                                        std::move(chat));
  };
  actions.printPdfAttachment = [controller = &controller](QWidget* context, FileMessageMeta meta) {
    return message_print::printPdfAttachment(context, programPrintPorts(context, controller), std::move(meta));
  };
  installMessageActionServices(std::move(actions));
}

}  // namespace app
