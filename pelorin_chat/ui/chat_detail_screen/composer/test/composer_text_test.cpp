// The formatters, the composer targets' cancel table and the Up-to-edit choice.

#include <gtest/gtest.h>

#include "models/message_meta.h"
#include "ui/chat_detail_screen/composer/composer_banner_model.h"
#include "ui/chat_detail_screen/composer/composer_formatters.h"
#include "ui/chat_detail_screen/composer/composer_targets.h"

namespace app::composer {
namespace {

// One typed character: the old text is the new one without the character
// before the caret.
struct Typed {
  // Must hold at least the typed character, because the old value is made by cutting one off and
  // putting the caret one place back.
  QString before;  // text before the caret, the typed character last
  QString after = {};
};
TextEditValue typedValue(const Typed& t) { return TextEditValue::caretAt(t.before + t.after, int(t.before.size())); }
// The value before the key press. For {"word  ", "tail"} the new text is "word  tail" with the
// caret at 6, and the old one is "word tail" with the caret at 5.
TextEditValue oldValueOf(const Typed& t) {
  return TextEditValue::caretAt(t.before.chopped(1) + t.after, int(t.before.size()) - 1);
}

TEST(ComposerFormatters, DoubleSpaceBecomesAFullStopOnlyAfterAWordOrDigit) {
  const struct {
    Typed typed;
    QString expected;
  } cases[] = {
      {{"word  "}, "word. "},
      {{"  "}, "  "},  // fewer than three characters before the caret
      {{"7  "}, "7. "},
      {{"a7  "}, "a7. "},
      {{"word.  "}, "word.  "},  // after a full stop two spaces stay
      {{"word,  "}, "word,  "},
      {{"слово  "}, "слово. "},
      {{"word  ", "tail"}, "word. tail"},
      {{" "}, " "},
  };
  for (const auto& c : cases) {
    const TextEditValue out = doubleSpacePeriod(oldValueOf(c.typed), typedValue(c.typed));
    EXPECT_EQ(out.text, c.expected) << c.typed.before.toStdString();
    // The full stop replaces the first of the two spaces, so the length does not change: "word  "
    // and "word. " both end at 6. The same check covers the cases that stay as typed.
    EXPECT_EQ(out.selectionEnd, c.typed.before.size()) << "the caret stays behind the space";
  }
}

// What stands before the typed letter decides: nothing at all, a full stop, a question or
// exclamation mark, or a line break, with spaces in between skipped. A character without a
// one-character upper case stays as it is.
TEST(ComposerFormatters, SentenceCaseCapitalisesTheFirstLetterOfASentence) {
  const struct {
    Typed typed;
    QString expected;
  } cases[] = {
      {{"a"}, "A"},
      {{"Done. n"}, "Done. N"},
      {{"Done.n"}, "Done.N"},  // no space after the full stop
      {{"Why? s"}, "Why? S"},
      {{"Yes!  w"}, "Yes!  W"},
      {{"line\nx"}, "line\nX"},
      {{"one, t"}, "one, t"},  // after a comma it stays
      {{"ß"}, "ß"},            // its upper case is two characters
      {{"Done. 1"}, "Done. 1"},
      {{"word n"}, "word n"},
      {{"é"}, "É"},
  };
  for (const auto& c : cases) {
    const TextEditValue out = sentenceCase(oldValueOf(c.typed), typedValue(c.typed));
    EXPECT_EQ(out.text, c.expected) << c.typed.before.toStdString();
  }
}

TEST(ComposerFormatters, OnlySingleCharacterInsertionsAreFormatted) {
  // Both formatters are on, so a text that stays unchanged below was held back by the shape of the
  // edit and not by a setting. The two pasted spaces after "word" would otherwise match the full
  // stop rule, and "ab" in an empty input the capital rule.
  const ComposerFormatterSettings both{.doubleSpacePeriod = true, .autoCapitalize = true};
  // A paste of two characters.
  EXPECT_EQ(applyComposerFormatters(both, TextEditValue::caretAt("word", 4), TextEditValue::caretAt("word  ", 6)).text,
            "word  ");
  EXPECT_EQ(applyComposerFormatters(both, TextEditValue::caretAt("", 0), TextEditValue::caretAt("ab", 2)).text, "ab");
  // A selection after the insertion (not a caret).
  EXPECT_EQ(applyComposerFormatters(both, TextEditValue::caretAt("", 0), TextEditValue{"a", 0, 1}).text, "a");
  // Both switched on, in order: the full stop first, then the next letter capitalised.
  const TextEditValue stop =
      applyComposerFormatters(both, TextEditValue::caretAt("Hi ", 3), TextEditValue::caretAt("Hi  ", 4));
  EXPECT_EQ(stop.text, "Hi. ");
  // The first result is passed on as the old value, so the second call starts from the text and
  // caret that the full stop left behind: "Hi. " with the caret at 4, then "t" at 5.
  EXPECT_EQ(applyComposerFormatters(both, stop, TextEditValue::caretAt("Hi. t", 5)).text, "Hi. T");
  // Switched off, nothing changes.
  EXPECT_EQ(applyComposerFormatters({}, TextEditValue::caretAt("", 0), TextEditValue::caretAt("a", 1)).text, "a");
}

// ---- targets ----------------------------------------------------------------------------

ChatMessage message(const QString& id, bool isMe, const QString& text = QStringLiteral("hi"),
                    std::optional<QString> meta = std::nullopt,
                    ChatMessageStatus status = ChatMessageStatus::undefined) {
  // All test messages belong to chat c1. A plain text is one without meta and with the undefined
  // status; the tests pass one or the other to make a file, a place, a contact or a deleted
  // message.
  ChatMessageFields f;
  f.id = id;
  f.chatId = QStringLiteral("c1");
  f.isMe = isMe;
  f.text = text;
  f.meta = std::move(meta);
  f.status = status;
  return ChatMessage(f);
}

// Seven states that can be dismissed, all set at once, which shows their order of precedence. The
// contact's extra is not a state of its own and has to go together with the contact.
ComposerTargets allTargets() {
  ComposerTargets t;
  t.editingMessageId = QStringLiteral("m1");
  t.replyTo = message("m2", false);
  t.shareContact = PelorinContact{.id = QStringLiteral("u9"), .name = QStringLiteral("Nine")};
  t.shareContactExtra = QStringLiteral("extra");
  t.attachFile = QStringLiteral("/tmp/a.pdf");
  t.attachLocation = PickedLocation{.latitude = 1, .longitude = 2};
  t.forwardSource = ForwardSource{.messages = {message("m3", false)}};
  t.shareSource = ShareSource{.files = {QStringLiteral("/tmp/s.png")}};
  return t;
}

TEST(ComposerTargetsTest, EachDismissalDropsTheStateTheBannerShows) {
  ComposerTargets t = allTargets();
  QList<ComposerCancel> order;
  QList<bool> textCleared;
  // Each round cancels the state that firstDismissible names, and the loop ends when it names
  // none. It therefore relies on each cancel really clearing its own target.
  while (const auto which = firstDismissible(t)) {
    // Taken before the cancel, which changes t in place, so that the two banner identities can be
    // compared.
    const BannerChoice shown = chooseComposerBanner(t);
    order << *which;
    textCleared << cancelComposerTarget(t, *which).clearsText;
    // Every Esc changes what the banner shows (a reply under a share banner is not dropped unseen).
    EXPECT_NE(chooseComposerBanner(t).identity, shown.identity) << int(*which);
  }
  // The share comes before the reply because its banner covers the reply's. Cancelling the reply
  // first would leave the banner as it was and fail the check in the loop.
  EXPECT_EQ(order, (QList<ComposerCancel>{ComposerCancel::edit, ComposerCancel::share, ComposerCancel::reply,
                                          ComposerCancel::contact, ComposerCancel::file, ComposerCancel::location,
                                          ComposerCancel::forward}));
  // Cancelling the reply, the contact or the forward keeps the typed text.
  EXPECT_EQ(textCleared, (QList<bool>{true, true, false, false, true, true, false}));
  EXPECT_FALSE(t.hasBanner());
  EXPECT_FALSE(t.shareContactExtra) << "cleared with the contact";
}

TEST(ComposerTargetsTest, CancelsOfEmptyTargetsDoNothingButTheEditCancelAlwaysRuns) {
  ComposerTargets t;
  for (ComposerCancel c : {ComposerCancel::reply, ComposerCancel::contact, ComposerCancel::file,
                           ComposerCancel::location, ComposerCancel::forward, ComposerCancel::share}) {
    EXPECT_FALSE(cancelComposerTarget(t, c).ran) << int(c);
  }
  // With nothing being edited, the edit cancel still reports that it ran, and asks for the text to
  // be cleared and the input to be focused.
  const CancelOutcome edit = cancelComposerTarget(t, ComposerCancel::edit);
  EXPECT_TRUE(edit.ran && edit.clearsText && edit.focusInput);
}

TEST(ComposerTargetsTest, RemovingTheLastSharedFileCancelsTheShare) {
  ComposerTargets t;
  t.shareSource = ShareSource{.files = {"/a.png", "/b.png"}, .recipientChatIds = QStringList{"c1", "c2"},
                              .text = QStringLiteral("look")};
  // Taking out one of two files keeps the share with its recipients and its text. Taking out the
  // last one ends the share and clears the typed text, and a further call finds no share and
  // reports that it did not run.
  CancelOutcome one = removeShareFile(t, "/a.png");
  ASSERT_TRUE(t.shareSource);
  EXPECT_EQ(t.shareSource->files, QStringList{"/b.png"});
  EXPECT_EQ(t.shareSource->recipientChatIds, (QStringList{"c1", "c2"}));
  EXPECT_EQ(t.shareSource->text, "look");
  EXPECT_FALSE(one.clearsText);
  CancelOutcome last = removeShareFile(t, "/b.png");
  EXPECT_FALSE(t.shareSource);
  EXPECT_TRUE(last.clearsText);
  EXPECT_FALSE(removeShareFile(t, "/b.png").ran);
}

TEST(ComposerTargetsTest, UpEditsTheNewestPlainOwnTextUnlessAStateBlocksIt) {
  // The two leading spaces check that the header is recognised behind white space.
  const QString armored = QStringLiteral("  -----BEGIN SECRET MESSAGE V1-----\nxyz");
  // Oldest first. Going back from the end, the armored text, the card, the place, the file, the
  // deleted message and the other person's message are passed over, which leaves "target".
  // "old-own" would qualify too, but it is older.
  const QList<ChatMessage> timeline = {
      message("old-own", true, "first"),
      message("target", true, "edit me"),
      message("theirs", false),
      message("deleted", true, "gone", std::nullopt, ChatMessageStatus::deleted),
      message("file", true, "", FileMessageMeta::buildOptimisticMetaJson("image/png", 0, "a.png", 3, 1, "/a.png", 1)),
      message("place", true, "", LocationMessageMeta::buildMetaJson(5, 1, 2, "Park")),
      message("card", true, "", ContactMessageMeta::buildMetaJson("Nine")),
      message("secret", true, armored),
  };
  const auto picked = messageToEditByUp({}, 0, false, timeline, {});
  ASSERT_TRUE(picked);
  EXPECT_EQ((*picked)->id, "target");

  const struct {
    const char* name;
    std::function<void(ComposerTargets&)> set;
    bool blocks;
  } cases[] = {
      {"reply", [](ComposerTargets& t) { t.replyTo = message("r", false); }, true},
      {"attachment", [](ComposerTargets& t) { t.attachFile = "/f"; }, true},
      {"contact", [](ComposerTargets& t) { t.shareContact = PelorinContact{.id = "u"}; }, true},
      {"location", [](ComposerTargets& t) { t.attachLocation = PickedLocation{}; }, true},
      {"forward", [](ComposerTargets& t) { t.forwardSource = ForwardSource{.messages = {message("f", false)}}; },
       true},
      {"edit", [](ComposerTargets& t) { t.editingMessageId = "x"; }, true},
      {"share", [](ComposerTargets& t) { t.shareSource = ShareSource{.files = {"/s"}}; }, false},
  };
  // Each case starts from empty targets and uses the timeline that gave "target" above, so an
  // empty answer can come only from the one state set. A share does not block the edit.
  for (const auto& c : cases) {
    ComposerTargets t;
    c.set(t);
    EXPECT_EQ(!messageToEditByUp(t, 0, false, timeline, {}), c.blocks) << c.name;
  }
  EXPECT_FALSE(messageToEditByUp({}, 0, true, timeline, {})) << "read-only chat";
  EXPECT_FALSE(messageToEditByUp({}, 1, false, timeline, {})) << "text in the input";
  EXPECT_FALSE(messageToEditByUp({}, 0, false, {message("theirs", false)}, {}));
}

}  // namespace
}  // namespace app::composer

#include "ui/chat_detail_screen/composer/tap_outside.h"

namespace app::composer {
namespace {

TEST(TapOutsideTest, ATouchUnfocusesWhenItLiftsWithin18PixelsAndAMouseAtOnce) {
  using D = TapOutsideTracker::Device;
  TapOutsideTracker t;
  // A true result means that the input loses its focus now. A mouse press gives it at once; a
  // touch gives it at the earliest on its up.
  EXPECT_TRUE(t.down(D::mouse, 0, {0, 0}));
  EXPECT_FALSE(t.down(D::touch, 1, {100, 100}));
  // The distance is measured in a straight line from the press: 10 across and 14 down give the
  // root of 296, about 17.2, which is still inside the 18 px.
  t.move(1, {110, 114});  // 17.2 px
  EXPECT_FALSE(t.down(D::touch, 2, {0, 0})) << "a second pointer is ignored";
  // A far move of the ignored pointer must not end the first one's tap, so up(1) still answers
  // true.
  t.move(2, {500, 500});
  EXPECT_TRUE(t.up(1));
  EXPECT_FALSE(t.down(D::touch, 3, {100, 100}));
  t.move(3, {100, 119});  // 19 px: a scroll
  // Passing the limit ends the following during the move itself, so the later up has nothing left
  // to complete.
  EXPECT_FALSE(t.followed());
  EXPECT_FALSE(t.up(3));
  EXPECT_FALSE(t.down(D::touch, 4, {0, 0}));
  t.cancel(4);
  EXPECT_FALSE(t.up(4));
  EXPECT_FALSE(t.down(D::touch, 5, {0, 0}));
  EXPECT_FALSE(t.finish(false)) << "the tear-down stops following without unfocusing";
}

}  // namespace
}  // namespace app::composer

#include "ui/chat_detail_screen/composer/composer_geometry_log.h"

namespace app::composer {
namespace {

TEST(ComposerGeometryLogTest, TheLineNamesEachBoxOrNaAndTheInputFacts) {
  ComposerGeometry g;
  // The rectangles are set as left, top, width and height but printed as edges: 8 + 884 gives the
  // right edge 892, and 600.25 + 56 gives the bottom 656.25. Both .25 values are exact halves at
  // one decimal and are expected to round up, to 600.3 and 656.3; rounding halves to even would
  // print 600.2. The row is not set and prints n/a.
  g.pill = QRectF(8, 600.25, 884, 56);
  g.field = QRectF(56, 604, 780, 48);
  g.window = QSize(900, 700);
  g.length = 12;
  g.multiline = true;
  EXPECT_EQ(composerGeometryLine(g),
            "pill=LTRB(8.0,600.3,892.0,656.3) row=n/a field=LTRB(56.0,604.0,836.0,652.0) scaler=1 system=1 "
            "insets=0.0 size=900x700 len=12 multiline=true");
}

}  // namespace
}  // namespace app::composer
