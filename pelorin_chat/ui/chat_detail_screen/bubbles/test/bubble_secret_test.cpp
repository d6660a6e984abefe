// Armoured texts and container files in bubbles: what each shows in and out
// of secret mode, the particle placeholder (the same pattern in every bubble,
// moving with the clock), the lock mark before a decrypted text, the "Read"
// and "Decrypt" pills beside the time, and a message whose meta cannot be read.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "domain/hv/hv_helpers.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

const QString kArmored = QString::fromLatin1(kHvArmorHeader) + QStringLiteral("\nwcBMA0x8mBc1Ufs3AQgAq2r");
// The upload id 31 here is the one linkOf's fileDecrypted answers for. Change one without the
// other and the "decrypted copy" cases turn into "no copy" cases.
const QString kContainerMeta =
    QStringLiteral(R"({"upload_id":31,"content_type":"application/octet-stream","filename":"plan.pdf.hvf","filesize":5000})");

// Builds a link with fixed answers. Leaving out the plaintext stands for an armoured text that is
// not decrypted yet, and leaving out fileDecrypted for a container without a decrypted copy.
std::shared_ptr<BubbleHvLink> linkOf(bool linked, bool partnerKnown, std::optional<QString> plaintext = std::nullopt,
                                     bool fileDecrypted = false) {
  auto link = std::make_shared<BubbleHvLink>();
  link->linked = linked;
  link->partnerKnown = partnerKnown;
  // Only the trimmed form of kArmored gets the plaintext, and any other string gets nullopt. The
  // decrypted cases therefore also check which text the bubble asks about.
  link->plaintextOf = [plaintext](const QString& armored) {
    return armored == kArmored.trimmed() ? plaintext : std::nullopt;
  };
  link->fileDecrypted = [fileDecrypted](qint64 uploadId) { return fileDecrypted && uploadId == 31; };
  return link;
}

class BubbleSecretTest : public app::test::BubbleTestBase {
 protected:
  using Laid = app::test::LaidBubble;
  // 100000 is just an end far beyond the longest body here (the table's 60 words of 5 characters
  // make about 300), so the whole body is read.
  static QString bodyOf(const Laid& laid) { return laid.row->bodyTextBetween(0, 100000, *laid.layout); }
  // Builds a row and lays it out in the fixture's environment. The two are returned together
  // because hit tests, painting and body text all need the row with its own layout. The row gets
  // the address of the fixture's clock, which outlives everything local to a test body.
  Laid lay(const ChatMessage& m, bool secretMode, std::shared_ptr<BubbleHvLink> link) {
    MessageBubbleInputs in;
    in.chatInSecretMode = secretMode;
    in.hvLink = std::move(link);
    in.clock = &clock;
    Laid out;
    out.row = std::make_unique<MessageBubbleRow>(m, in, texts);
    out.layout = out.row->computeLayout(env);
    return out;
  }
  QImage paint(const Laid& laid) {
    // int() cuts the fraction off the height, so one more pixel line is added: a row 57.6 px high
    // gets 58 lines instead of 57.
    QImage image(int(env.width), int(laid.layout->height) + 1, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without this fill, comparing two painted patterns would
    // also compare leftover memory.
    image.fill(Qt::transparent);
    QPainter p(&image);
    laid.row->paint(p, QRectF(0, 0, env.width, laid.layout->height), *laid.layout, env);
    return image;
  }
  // The body reads as the text, line by line (markdown may set its lines apart).
  static bool shows(const Laid& laid, const QString& text) {
    // Both sides drop their empty lines before the comparison, so "a\n\nb" counts as showing
    // "a\nb", while a changed or missing line still fails.
    return bodyOf(laid).split(u'\n', Qt::SkipEmptyParts) == text.split(u'\n', Qt::SkipEmptyParts);
  }
  testing_support::FakeClock clock;
};

TEST_F(BubbleSecretTest, WhatAnArmouredTextOrAContainerFileShowsInAndOutOfSecretMode) {
  const ChatMessage armored = bubbleMessage("a", kArmored);
  const ChatMessage container = bubbleMessage("f", "", false, [](auto& f) { f.meta = kContainerMeta; });
  const ChatMessage plain = bubbleMessage("p", "hello");
  const ChatMessage deleted = bubbleMessage("d", kArmored, false, [](auto& f) { f.status = ChatMessageStatus::deleted; });
  struct Case {
    const char* name;
    ChatMessage message;
    bool secretMode;
    std::shared_ptr<BubbleHvLink> link;
    BubbleSecretLook look;
  };
  // An expected look of {} is a value-initialised BubbleSecretLook. The two rows after the first
  // differ from it in one link flag each: hiding needs both the pairing and the known partner, and
  // losing either gives the default look.
  const QList<Case> cases = {
      {"paired, partner known: hidden", armored, false, linkOf(true, true), {ArmoredBody::placeholder}},
      {"paired, no partner address", armored, false, linkOf(true, false), {}},
      {"not paired", armored, false, linkOf(false, true), {}},
      {"secret, decrypted", armored, true, linkOf(true, true, "meet at 6"), {ArmoredBody::plaintext, "meet at 6"}},
      {"secret, not decrypted yet", armored, true, linkOf(true, true), {ArmoredBody::text, {}, true, false, true}},
      {"secret, not paired", armored, true, linkOf(false, true), {}},
      {"container, no copy", container, true, linkOf(true, true), {ArmoredBody::text, {}, false, true, false}},
      {"container, decrypted copy", container, true, linkOf(true, true, std::nullopt, true), {}},
      {"container outside secret mode", container, false, linkOf(true, true), {}},
      {"plain text", plain, true, linkOf(true, true), {}},
      {"deleted", deleted, false, linkOf(true, true), {}},
  };
  for (const Case& c : cases) {
    // The facts are derived with the same secretMode as the case, since the look is worked out
    // from the message, these facts and the link together.
    const MessageBubbleFacts facts = deriveBubbleFacts(c.message, c.secretMode);
    EXPECT_EQ(bubbleSecretLookOf(c.message, facts, *c.link), c.look) << c.name;
  }
}

TEST_F(BubbleSecretTest, TheBodyIsThePlaceholderTheArmouredTextOrTheLockMarkAndThePlaintext) {
  const ChatMessage m = bubbleMessage("a", kArmored);

  const Laid hidden = lay(m, false, linkOf(true, true));
  EXPECT_EQ(hidden.g().hvPlaceholder.size(), QSizeF(200, 30));
  EXPECT_TRUE(hidden.g().bubble.contains(hidden.g().hvPlaceholder));
  EXPECT_EQ(bodyOf(hidden), "");
  EXPECT_EQ(hidden.row->nextFrameInMs(*hidden.layout), 16);  // the particles move
  EXPECT_TRUE(hidden.g().hvPill.isEmpty());

  // The partner is unknown here, so the same message outside secret mode shows its armour. Nothing
  // moves in it, hence the -1 below where the placeholder asked for a frame every 16 ms.
  const Laid shown = lay(m, false, linkOf(true, false));
  EXPECT_TRUE(shown.g().hvPlaceholder.isEmpty());
  EXPECT_TRUE(shows(shown, kArmored)) << bodyOf(shown).toStdString();
  EXPECT_EQ(shown.row->nextFrameInMs(*shown.layout), -1);

  // The lock mark stands before the plaintext and reads as nothing.
  const Laid decrypted = lay(m, true, linkOf(true, true, "meet at **6**"));
  EXPECT_EQ(bodyOf(decrypted), "meet at 6");
  EXPECT_TRUE(decrypted.g().hvPill.isEmpty());
  // The same markdown as a plain message, also in secret mode and with a paired link, so that the
  // lock mark is what accounts for the 17 px between the two widths.
  const Laid bare = lay(bubbleMessage("b", "meet at **6**"), true, linkOf(true, true));
  EXPECT_NEAR(decrypted.g().bubble.width(), bare.g().bubble.width() + 17, 1.5);
  // A pipe table in the plaintext takes the table width.
  const QString table = "| name | value |\n|---|---|\n| " + QString("word ").repeated(60) + " | 1 |";
  EXPECT_GT(lay(m, true, linkOf(true, true, table)).g().bubble.width(), 480.0);
}

TEST_F(BubbleSecretTest, TheReadAndDecryptPillsStandBeforeTheTime) {
  // Secret mode, a paired link and no plaintext: the state in which an armoured text offers the
  // "Read" pill while its armour stays visible.
  const Laid waiting = lay(bubbleMessage("a", kArmored), true, linkOf(true, true));
  const MessageBubbleGeometry& g = waiting.g();
  ASSERT_FALSE(g.hvPill.isEmpty());
  EXPECT_TRUE(shows(waiting, kArmored)) << bodyOf(waiting).toStdString();
  EXPECT_NEAR(g.hvPill.left(), g.bubble.left() + 12, 0.01);
  EXPECT_NEAR(g.hvPill.height(), 24, 0.01);  // 3 + the 18 px picture + 3
  // The pill and its gap must end before the time row begins. The 0.01 absorbs floating-point
  // error only, so an overlap of even a tenth of a pixel fails.
  EXPECT_LE(g.hvPill.right() + kHvPillGapAfter, g.timeRow.left() + 0.01);
  EXPECT_NEAR(g.hvPill.center().y(), g.timeRow.center().y(), 0.5);
  EXPECT_EQ(waiting.row->hitAt(g.hvPill.center(), *waiting.layout).part, BubbleHitPart::hvRead);
  // The time beside the pill still answers as the bubble, so the pill's hit area must not spread
  // over the whole bottom line.
  EXPECT_EQ(waiting.row->hitAt(g.timeRow.center(), *waiting.layout).part, BubbleHitPart::bubble);

  // A container without a decrypted copy gets its pill in the same place, although it has a file
  // tile instead of a body text.
  const Laid file = lay(bubbleMessage("f", "", false, [](auto& f) { f.meta = kContainerMeta; }), true, linkOf(true, true));
  ASSERT_FALSE(file.g().hvPill.isEmpty());
  EXPECT_LE(file.g().hvPill.right() + kHvPillGapAfter, file.g().timeRow.left() + 0.01);
  // Decrypted: the plain time row.
  const Laid opened = lay(bubbleMessage("f", "", false, [](auto& f) { f.meta = kContainerMeta; }), true,
                          linkOf(true, true, std::nullopt, true));
  EXPECT_TRUE(opened.g().hvPill.isEmpty());
}

TEST_F(BubbleSecretTest, EveryPlaceholderPaintsTheSamePatternMovingWithTheClock) {
  int total = 0;
  // Only the sum over the buckets is fixed, 1044 points. How the points are shared out among the
  // buckets is left open.
  for (const QPolygonF& bucket : hvPlaceholderBuckets()) total += int(bucket.size());
  EXPECT_EQ(total, 600 + 444);
  // Lays out and paints a new bubble on each call, so the pattern is the one for the clock's
  // current time. Cropping to the placeholder keeps the rest of the bubble out of the comparison.
  const auto patternOf = [this](const QString& id) {
    const Laid laid = lay(bubbleMessage(id, kArmored), false, linkOf(true, true));
    return paint(laid).copy(laid.g().hvPlaceholder.toAlignedRect());
  };
  const QImage first = patternOf("a");
  const QImage second = patternOf("b");
  // Two message ids at one clock time must give identical pixels, so the pattern may not be seeded
  // from the message.
  EXPECT_EQ(first, second);
  clock.advance(std::chrono::milliseconds(450));
  const QImage later = patternOf("a");
  EXPECT_NE(later, first);
  // Both bubbles must have moved by the same amount. A start time kept per bubble would pass the
  // check before this one but could fail here.
  EXPECT_EQ(later, patternOf("b"));
}

TEST_F(BubbleSecretTest, AMessageWithAnUnreadableMetaIsDrawnAsItsText) {
  // The row is also given a null link here, so building and laying out a bubble must work without
  // one.
  const Laid broken = lay(bubbleMessage("m", "hello there", false, [](auto& f) { f.meta = "{not json"; }), false, nullptr);
  EXPECT_EQ(broken.row->form(), BubbleForm::regular);
  EXPECT_EQ(bodyOf(broken), "hello there");
  EXPECT_TRUE(broken.g().fileTile.isEmpty());
  EXPECT_TRUE(broken.g().contactTile.isEmpty());
  EXPECT_TRUE(broken.g().locationMap.isEmpty());
}

}  // namespace
