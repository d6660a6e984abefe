/*
 * Builds 400 drafts keyed c0 to c399; the variant number appears in every text and reply id, so
 * two variants share their keys but differ in each entry.
 */
#pragma once
// The two drafts documents the drafts writer child alternates between.

#include <QMap>

#include "models/chat_draft.h"

namespace app::test {

inline QMap<QString, ChatDraft> killTestDrafts(int variant) {
  QMap<QString, ChatDraft> drafts;
  for (int i = 0; i < 400; ++i) {
    ChatDraft d{.text = QStringLiteral("draft %1 of chat %2, with enough text to take a while").arg(variant).arg(i)};
    // Draft 0 gets both a mention and a reply, 3 only the mention, 5 only the reply, 1 neither.
    if (i % 3 == 0) d.mentions = {ChatDraftMention{0, 5, QStringLiteral("u%1").arg(i), QStringLiteral("Name")}};
    if (i % 5 == 0) d.replyMessageId = QStringLiteral("m-%1-%2").arg(variant).arg(i);
    drafts.insert(QStringLiteral("c%1").arg(i), d);
  }
  return drafts;
}

}  // namespace app::test
