#pragma once
// The offer to replace the account's random name: at most three times, at
// least seven days apart, after the home's first frame. Also the one-field
// rename sheet and the account rename it opens.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/app_data.h"

namespace app {

struct AccountNameServices {
  std::function<AppData()> data;
  std::function<DateTime()> now;
  std::function<QCoro::Task<>(DateTime)> markAccountNameOffered;
  // Errors reach the caller.
  std::function<QCoro::Task<>(QString)> setAccountName;
};

struct RenameSheetOptions {
  QString label;
  QString initialValue;
  QString title;
  QString helperText;
  int minLength = 1;
  QString submitLabel;
};
// The entered text (trimmed), none when dismissed; submitting needs minLength characters.
QCoro::Task<std::optional<QString>> showRenameSheet(QWidget* context, RenameSheetOptions options);

// The account rename: a changed name of two or more characters is saved under
// the loading overlay with a toast; true when saved.
QCoro::Task<bool> renameAccount(QWidget* context, AccountNameServices services, QString currentName, QString title,
                                QString helperText);

QCoro::Task<> maybeOfferAccountName(QWidget* context, AccountNameServices services);

}  // namespace app
