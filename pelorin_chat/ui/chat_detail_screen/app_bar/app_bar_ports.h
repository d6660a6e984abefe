#pragma once
// What the chat screen's app bar and chat menu use of the rest of the
// application: the last-seen cache and its request, the user look-up before a
// call, the call screens and whether calls are allowed, the owner's
// confirmation, the people sheets behind the title and "Add to contacts".
// Empty entries fall back to the program's own (the call entry points, the
// PIN screens) or are skipped.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"

namespace app {

struct FoundUser {
  QString name;
  QString avatarUrl;
};

// What a tap on the title opens.
struct TitleSheetRequest {
  enum class Kind { groupDetails, contactDetails, userSheet, userSheetByInternalId };
  Kind kind;
  QString id;  // chat id, contact id, user id or internal user id (decimal)
  std::function<void()> onUserWithoutApp;
};

struct AppBarPorts {
  // The process-wide last-seen cache: none without an entry; an entry of none: the server gave no date.
  std::function<std::optional<std::optional<QDateTime>>(const QString& userId)> cachedLastActivity;
  // GetLastActivityDate for the user (it fills the cache); none: no date or a failure.
  std::function<QCoro::Task<std::optional<QDateTime>>(QString userId)> fetchLastActivity;
  // FindUser: the user asked for, none when the reply holds no user or the call failed.
  std::function<QCoro::Task<std::optional<FoundUser>>(QString userId)> findUser;
  // No call in progress and no call card shown; none: always.
  Observable<bool>* callsAllowed = nullptr;
  std::function<QCoro::Task<>(QWidget* context, QString avatarUrl, QString title, QStringList memberIds, bool audioOnly)>
      presentOutgoingCall;
  std::function<QCoro::Task<>(QWidget* context, bool audioOnly, QString chatId)> showGroupCallPicker;
  std::function<QCoro::Task<bool>(QWidget* context)> ensurePinConfigured;
  std::function<QCoro::Task<bool>(QWidget* context, QString reason)> confirmOwner;
  std::function<void(QWidget* context, TitleSheetRequest request)> openTitleSheet;
  // AddContact for the user; calls onUserWithoutApp when the user has no app.
  std::function<QCoro::Task<>(QWidget* context, QString userId, std::function<void()> onUserWithoutApp)>
      addUserToContacts;
  // The menu items that open other areas (text size, emoji mode, formatting,
  // wallpaper, settings); the name of the item, for the areas that are not built.
  std::function<void(QWidget* context, QString item)> openMenuArea;
  // The resolved-member cache: the entry's no-app flag (none without an entry).
  std::function<std::optional<bool>(const QString& userId)> peerNoApp;
  // The companion link wizard for the chat (none: not built here, nothing opens).
  std::function<QCoro::Task<>(QWidget* context, QString chatId)> showHvLinkWizard;
  // A typer's name by internal user id, empty while it is looked up; `arrived`
  // runs when the look-up ends. None: typers by internal id show their "#" tail.
  std::function<QString(qint64 internalId, std::function<void()> arrived)> typerNameByInternalId;
  // A transient message over the screen; none: the application's toast.
  std::function<void(QWidget* context, QString text)> showNotice;
};

}  // namespace app
