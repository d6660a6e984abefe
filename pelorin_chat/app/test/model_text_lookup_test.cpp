// The model's texts without a screen come from the global localizations once
// the lookup is installed.

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

#include "app/model_text_lookup.h"
#include "models/model_texts.h"
#include "models/wire_mapping.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/history_tab.h"

namespace {

// No message text is set here, and the chat id matches the chat built in the test, so the expected
// preview has to come from the deleted status.
app::ChatMessage deletedMessage() {
  app::ChatMessageFields f;
  f.id = "m1";
  f.chatId = "c1";
  f.status = app::ChatMessageStatus::deleted;
  return app::ChatMessage(f);
}

TEST(ModelTextLookup, ModelTextsFollowTheGlobalLocalizations) {
  const app::AppLocalizations ru = app::lookupAppLocalizations(app::AppLocale::fromName(u"ru"));
  // If the Russian text also read "Message deleted", the preview check below could not tell a
  // translated text from an English one.
  ASSERT_NE(ru.messageDeleted(), "Message deleted");
  auto root = std::make_unique<QObject>();
  new app::AppLocalizationsScope(root.get(), ru);
  app::setGlobalL10nContext(root.get());
  app::installModelTextLookup();

  app::ChatFields chat;
  chat.id = "c1";
  const std::optional<app::ChatMessage> last = deletedMessage();
  EXPECT_EQ(app::chatWithLastMessagePreview(app::Chat(chat), last)->lastMessage, ru.messageDeleted());
  EXPECT_EQ(app::historyBakedSubtitle(app::HistorySubtitleKind::busyCall), ru.busyCall());
  EXPECT_EQ(app::localizedTextOr(u"sentInvitation", "x"), ru.sentInvitation());
  // Keys outside the model's set keep the caller's fallback.
  EXPECT_EQ(app::localizedTextOr(u"cancel", "fallback"), "fallback");

  // The context and the lookup are global, while root dies at the end of this test. Clearing both
  // keeps later tests from reading a destroyed object or Russian texts.
  app::setGlobalL10nContext(nullptr);
  app::setLocalizedTextLookup({});
}

}  // namespace
