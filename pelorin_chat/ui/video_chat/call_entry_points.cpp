/*
 * Opens the outgoing call screen or the group picker sheet from coroutines that finish when the
 * screen's own task or the sheet's route does, and allows calls by the inverse of the presenter's
 * busy state.
 */
#include "ui/video_chat/call_entry_points.h"

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/group_call_picker_sheet.h"
#include "ui/video_chat/outgoing_call_screen.h"

namespace app {

bool CallEntryPoints::callsAllowed() { return !CallPresenter::busy(); }

QCoro::Task<> presentOutgoingCallScreen(QWidget* context, QString avatarUrl, QString title, QStringList memberUserIds,
                                        bool audioOnly, QString subtitle) {
  std::optional<QString> shownSubtitle;
  // An empty subtitle is passed on as no value, not as an empty text.
  if (!subtitle.isEmpty()) shownSubtitle = subtitle;
  QCoro::Task<> presenting =
      OutgoingCallScreen::present(context, std::move(avatarUrl), std::move(title), std::move(memberUserIds), audioOnly, shownSubtitle);
  co_await std::move(presenting);
}

QCoro::Task<> showGroupCallPickerSheet(QWidget* context, bool audioOnly, QString chatId) {
  // The builder holds its own copy of chatId, so it does not depend on this coroutine's
  // parameters.
  kit::Route* route = kit::openAppBottomSheet(
      context, [audioOnly, chatId](QWidget*) { return new GroupCallPickerSheet(audioOnly, chatId); }, kit::AppSheetOptions{});
  QCoro::Task<> closing = kit::awaitRouteDone(route);
  co_await std::move(closing);
}

QCoro::Task<bool> ensureCallNotificationPermission(QWidget*) { co_return true; }

}  // namespace app
