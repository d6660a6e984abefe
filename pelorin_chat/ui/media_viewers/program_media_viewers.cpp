/*
 * Connects the full-screen viewers to the running program. programMediaViewerPorts gathers the
 * downloads, the clock, the file actions, the message menu and the texts into one
 * MediaViewerPorts. The two open functions copy a ports record into a builder that makes the
 * screen when openAppScreen asks for it. The downloads adapter is shared by all viewers, while the
 * menu services are put together anew for each menu.
 */
#include "ui/media_viewers/program_media_viewers.h"

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/file_helpers.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/file_actions/program_file_actions.h"
#include "ui/file_tiles/file_cache_helper.h"
#include "ui/media_viewers/fullscreen_image_screen.h"
#include "ui/media_viewers/fullscreen_video_screen.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// Null while no DownloadedFilesController is registered. The check comes before the static, so the
// adapter is first built by a call that finds the controller; later calls hand out that same
// object, and the pointer stays valid after the viewer that asked for it is gone.
TileDownloads* programViewerDownloads() {
  if (!L::isRegistered<DownloadedFilesController>()) return nullptr;
  static ControllerTileDownloads downloads(downloadedFilesProvider());
  return &downloads;
}

MessageMenuServices viewerMenuServices() {
  const MessageActionServices& actions = messageActionServices();
  MessageMenuServices s;
  s.copyImage = actions.copyImageToClipboardFromMeta;
  s.openFile = actions.openFileFromMeta;
  s.saveAs = actions.saveFileAsFromMeta;
  s.shareFile = actions.shareFileFromMeta;
  s.saveToGallery = actions.saveMediaToGalleryFromMeta;
  return s;
}

}  // namespace

// The texts are read once here, so a viewer keeps the language it was opened with.
// dismissWithError is not set, which by the ports' contract selects the kit's own error sheet.
MediaViewerPorts programMediaViewerPorts(QWidget* context) {
  const AppLocalizations t = textsFor(context);
  MediaViewerPorts p;
  p.downloads = programViewerDownloads();
  p.clock = L::isRegistered<Clock>() ? &L::get<Clock>() : nullptr;
  p.writeBytesToTemp = &FileCacheHelper::writeBytesToTemp;
  p.restoreOrientation = &kit::OrientationLock::restoreDefault;
  // Like the actions below, this uses the widget given at the call and does not capture `context`,
  // so the ports may outlive the widget they were made for.
  p.share = [](QWidget* c, ShareRequest request) { programFileActionPorts(c).share(c, std::move(request)); };
  p.saveAs = [](QWidget* c, FileMessageMeta meta, bool decrypted) {
    return programSaveFileAs(c, std::move(meta), decrypted);
  };
  p.openFile = [](QWidget* c, FileMessageMeta meta) { return programOpenFile(c, std::move(meta)); };
  p.showMessageMenu = [](QWidget* c, ChatMessageActions actions) {
    return showChatMessageActionsSheet(c, viewerMenuServices(), std::move(actions));
  };
  p.showSnackBar = [](QWidget* c, QString text) { kit::showApplicationToast(c, text); };
  p.texts = mediaViewerTextsOf(t);
  return p;
}

kit::Route* openFullscreenImage(QWidget* context, FileMessageMeta meta, std::optional<ChatMessageActions> actions,
                                MediaViewerPorts ports) {
  // The builder captures by value, because references to these parameters would dangle if it ran
  // after this function had returned.
  return kit::openAppScreen(
      context,
      [meta, actions, ports](QWidget*) -> QWidget* { return new FullscreenImageScreen(meta, actions, ports); },
      kit::ScreenPresentation::fullscreen, QStringLiteral("FullscreenImageScreen"));
}

kit::Route* openFullscreenVideo(QWidget* context, FileMessageMeta meta, std::optional<ChatMessageActions> actions,
                                MediaViewerPorts ports) {
  return kit::openAppScreen(
      context,
      [meta, actions, ports](QWidget*) -> QWidget* { return new FullscreenVideoScreen(meta, actions, ports); },
      kit::ScreenPresentation::fullscreen, QStringLiteral("FullscreenVideoScreen"));
}

}  // namespace app
