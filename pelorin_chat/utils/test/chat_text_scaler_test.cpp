// The chat text scale over the application's: the composite scaler and when
// the chat subtree gets one.
#include <gtest/gtest.h>

#include <QApplication>

#include "models/app_data.h"
#include "utils/chat_text_scaler.h"

using namespace app;

namespace {
// The parent links make the test work: bubble sits in chat and chat in root, and bubble is never
// handed a scaler of its own, so whatever it reports was inherited. The two pointers are created
// with root as ancestor, so root must stay the first member, and it deletes both.
struct Tree {
  QWidget root;
  QWidget* chat = new QWidget(&root);
  QWidget* bubble = new QWidget(chat);
};

AppData settings(bool custom, double app, double chat) {
  AppData d;
  d.useCustomChatTextScale = custom;
  d.textScale = app;
  d.chatTextScale = chat;
  return d;
}
}  // namespace

TEST(ChatTextScale, ChatScaleOverTheApplicationScale) {
  int argc = 0;
  if (!qApp) new QApplication(argc, nullptr);
  Tree t;
  kit::installTextScaler(&t.root, appRootTextScaler(1.2));
  EXPECT_EQ(wrapWithChatTextScaler(&t.root, settings(true, 1.2, 1.5), t.chat), t.chat);
  EXPECT_DOUBLE_EQ(kit::textScalerOf(t.bubble)->scale(10), 15);  // chat text: 10 pt at 15
  EXPECT_DOUBLE_EQ(kit::textScalerOf(t.bubble)->textScaleFactor(), 1.5);
  EXPECT_DOUBLE_EQ(kit::textScalerOf(&t.root)->scale(10), 12);  // the rest of the app at 12
  // The composite holds the ratio of the two settings, not the chat scale itself: 1.5 / 1.2 =
  // 1.25, and over the root's 1.2 that gives 1.5 again.
  EXPECT_EQ(kit::ownTextScaler(t.chat)->toString(),
            "CompositeTextScaler(base: CompositeTextScaler(base: no scaling, factor: 1.2), factor: 1.25)");
}

TEST(ChatTextScale, CasesThatAddNothing) {
  int argc = 0;
  if (!qApp) new QApplication(argc, nullptr);
  struct Case {
    const char* name;
    AppData data;
  };
  // The third case differs by 1e-8, which is inside the tolerance. With an application scale of 0
  // or below there is no usable ratio to build.
  const Case cases[] = {
      {"switch off", settings(false, 1.2, 1.5)},
      {"equal scales", settings(true, 1.3, 1.3)},
      {"within 1e-6", settings(true, 1.3, 1.3 + 1e-8)},
      {"application scale 0", settings(true, 0, 1.5)},
      {"negative application scale", settings(true, -1, 1.5)},
  };
  for (const Case& c : cases) {
    Tree t;
    kit::installTextScaler(&t.root, appRootTextScaler(1.2));
    // An earlier composite goes again when the settings no longer ask for one.
    wrapWithChatTextScaler(&t.root, settings(true, 1.2, 2.0), t.chat);
    // Proves that a composite was there first; otherwise the check for its absence below could
    // pass on a chat that never had one.
    ASSERT_TRUE(kit::ownTextScaler(t.chat)) << c.name;
    EXPECT_EQ(wrapWithChatTextScaler(&t.root, c.data, t.chat), t.chat) << c.name;
    EXPECT_FALSE(kit::ownTextScaler(t.chat)) << c.name;
    EXPECT_DOUBLE_EQ(kit::textScalerOf(t.bubble)->scale(10), 12) << c.name;  // only the root's
  }
}

TEST(ChatTextScale, WithoutARootScalerTheRatioAppliesToNoScaling) {
  int argc = 0;
  if (!qApp) new QApplication(argc, nullptr);
  Tree t;
  // The ratio is 1.0 / 2.0 = 0.5. The 2.0 in the settings only enters this ratio and is not
  // applied to the text, so 10 becomes 5.
  wrapWithChatTextScaler(&t.root, settings(true, 2.0, 1.0), t.chat);
  EXPECT_DOUBLE_EQ(kit::textScalerOf(t.bubble)->scale(10), 5);
}

TEST(ChatTextScale, CompositeEqualityAndHash) {
  const auto base = appRootTextScaler(1.2);
  // b gets a base of its own with the same factor, so a and b are equal only if bases are compared
  // by value and not by pointer.
  const CompositeTextScaler a(base, 1.25), b(appRootTextScaler(1.2), 1.25), c(base, 1.5);
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.equals(c));
  // 1.2 * 1.25 is also 1.5, but a composite and a linear scaler stay unequal, and asking from
  // either side must agree.
  EXPECT_FALSE(a.equals(kit::LinearTextScaler(1.5)));
  EXPECT_FALSE(kit::LinearTextScaler(1.5).equals(a));
}
