#pragma once
// The offer to protect face sign-in with a password, after the home's first
// frame: once the account information has arrived (waited for at most 5 s),
// at least seven days apart while the account's password is not set. After a
// sign-in that went around an assigned password, the offer to set a new one
// comes instead.

#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/app_data.h"
#include "ui/sign_in/face_password_account.h"

namespace app {

struct AccountPasswordOfferServices {
  std::function<AppData()> data;
  Clock* clock = nullptr;  // now, and the wait for the account information
  // Completes when the last account-information fetch ends (also when it failed).
  std::function<QCoro::Task<>()> accountInfoSynced;
  // The one-shot flag of a sign-in without the password; taking it clears it.
  std::function<bool()> takePasswordResetOffer;
  std::function<QCoro::Task<>(DateTime)> markAccountPasswordOffered;
  FacePasswordAccount account;
};

QCoro::Task<> maybeOfferAccountPassword(QWidget* context, AccountPasswordOfferServices services);

}  // namespace app
