/*
 * Checks that `AppState` behaves as an immutable value: `copyWith` returns a new state with the
 * named fields replaced and leaves its source untouched. Fields that aren't replaced are shared,
 * not duplicated. The typing queries read the short and the long typing maps together.
 */
#include <gtest/gtest.h>

#include "state/app_state.h"

using namespace app;

namespace {

TEST(AppStateTest, InitialIsEmptyAndCopyWithOfOneFieldSharesTheRest) {
  const AppState initial = AppState::initial();
  EXPECT_FALSE(initial.authBootstrapped() || initial.appUnlocked() || initial.pinConfigured());
  EXPECT_FALSE(initial.data().isLoggedIn);
  EXPECT_TRUE(initial.typingByChat().isEmpty() && initial.longTypingByChat().isEmpty());

  AppData data;
  data.accountName = "Ann";
  const AppState before = initial.copyWith({.data = data,
                                            .pinConfigured = true,
                                            .typingByChat = TypingByChat{{"c1", {"u1"}}},
                                            .longTypingByChat = TypingByChat{{"c2", {"u2"}}}});
  const AppState after = before.copyWith({.appUnlocked = true});
  EXPECT_TRUE(after.appUnlocked());
  EXPECT_FALSE(before.appUnlocked());
  EXPECT_TRUE(after.pinConfigured());
  // Equal addresses prove that both states hold the same `AppData` object; comparing values would
  // also accept a copy.
  EXPECT_EQ(&after.data(), &before.data());
  // `isSharedWith` is true while two Qt containers use one buffer, so a detached but equal map
  // would fail.
  EXPECT_TRUE(after.typingByChat().isSharedWith(before.typingByChat()));
  EXPECT_TRUE(after.longTypingByChat().isSharedWith(before.longTypingByChat()));

  const AppState replaced = after.copyWith({.data = AppData::empty()});
  EXPECT_NE(&replaced.data(), &after.data());
  EXPECT_EQ(after.data().accountName, "Ann");
  EXPECT_TRUE(replaced.data().accountName.isEmpty());
}

TEST(AppStateTest, TypingQueriesJoinShortAndLongTyping) {
  const AppState state = AppState::initial().copyWith(
      {.typingByChat = TypingByChat{{"c1", {"u1"}}, {"c3", {}}},
       .longTypingByChat = TypingByChat{{"c1", {"u2"}}, {"c2", {"u3"}}}});
  EXPECT_TRUE(state.isAnyoneTypingIn("c1"));
  EXPECT_TRUE(state.isAnyoneTypingIn("c2"));
  EXPECT_FALSE(state.isAnyoneTypingIn("c3"));
  EXPECT_FALSE(state.isAnyoneTypingIn("c4"));
  EXPECT_EQ(state.typingUserIdsIn("c1"), QSet<QString>({"u1", "u2"}));
  EXPECT_TRUE(state.typingUserIdsIn("c4").isEmpty());
  // "c3" has an entry with an empty set: nobody types there, yet it is listed, because this query
  // goes by the maps' keys.
  EXPECT_EQ(state.chatIdsWithAnyTyping(), QSet<QString>({"c1", "c2", "c3"}));
}

}  // namespace
