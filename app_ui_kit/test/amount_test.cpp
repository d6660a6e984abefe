// The amount typing filter and helpers as tables, and the amount field
// offscreen: grouping while typing, padding on leave, the caret at the end.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>

#include "app_ui_kit/amount_field.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

// Types the text one character at a time through the filter, as a field would.
QString typeInto(const AmountInputFormatter& f, const QString& typed, QString start = {}) {
  QString text = start;
  for (QChar c : typed) text = f.formatEditUpdate(text, text + c).text;
  return text;
}

}  // namespace

TEST(AmountInputFormatter, TypedTexts) {
  const AmountInputFormatter f;
  struct Case {
    const char16_t* typed;
    const char16_t* shown;
  } cases[] = {
      {u"0", u"0."}, {u"05", u"0.5"}, {u"1,5", u"1.5"}, {u".5", u"0.5"}, {u"1.2.3", u"1.23"},
      {u"1.999", u"1.99"}, {u"abc", u"0."}, {u"007", u"0.07"}, {u"12,3,4", u"12.34"},
  };
  for (const auto& c : cases) EXPECT_EQ(typeInto(f, QString::fromUtf16(c.typed)), QString::fromUtf16(c.shown)) << QString::fromUtf16(c.typed).toStdString();
  EXPECT_EQ(typeInto(AmountInputFormatter(2, 3), "12345"), "123");
}

TEST(AmountInputFormatter, PastedTextsAndDeletes) {
  const AmountInputFormatter f;
  struct Case {
    const char16_t* pasted;
    const char16_t* shown;
  } cases[] = {
      // Space-like group separators are dropped, so the pasted value survives.
      {u"1 234,56", u"1234.56"},
      {u"1\u00A0234,56", u"1234.56"},
      {u"1\u2009234.5", u"1234.5"},
      {u"12 345 678", u"12345678"},
      {u"$1,234", u"0.12"},  // the first non-digit opens the fraction
      {u"", u""},
  };
  for (const auto& c : cases) {
    const EditingValue v = f.formatEditUpdate({}, QString::fromUtf16(c.pasted));
    EXPECT_EQ(v.text, QString::fromUtf16(c.shown)) << QString::fromUtf16(c.pasted).toStdString();
    EXPECT_EQ(v.caret, v.text.size());
  }
  EXPECT_EQ(f.formatEditUpdate("0.5", "0.").text, "0.");
  EXPECT_EQ(f.formatEditUpdate("0.", "0").text, "");  // deleting back over "0." empties the field
  const EditingValue mid = f.formatEditUpdate("12.5", "192.5");
  EXPECT_EQ(mid, (EditingValue{"192.5", 5}));  // the caret goes to the end
}

TEST(AmountHelpers, GroupPadAndComplete) {
  EXPECT_EQ(groupAmount("1234567"), u"1\u2009234\u2009567");
  EXPECT_EQ(groupAmount("123"), "123");
  EXPECT_EQ(groupAmount("1234.5"), u"1\u2009234.5");
  EXPECT_EQ(groupAmount(""), "");
  EXPECT_EQ(rawAmount(u"1\u2009234.50"_qs), "1234.50");
  EXPECT_EQ(padAmountDecimals("5"), "5.00");
  EXPECT_EQ(padAmountDecimals("5."), "5.00");
  EXPECT_EQ(padAmountDecimals("5.1"), "5.10");
  EXPECT_EQ(padAmountDecimals("5.12"), "5.12");
  EXPECT_EQ(padAmountDecimals(""), "");
  EXPECT_TRUE(amountFullyTyped("12.50"));
  EXPECT_FALSE(amountFullyTyped("0.00"));
  EXPECT_FALSE(amountFullyTyped("12.5"));
  EXPECT_FALSE(amountFullyTyped(".50"));
  EXPECT_TRUE(amountFullyTyped("0.01"));
}

class AmountField : public ::testing::Test {
 protected:
  KitEnvironment env;
};

namespace {

struct Harness {
  TestWindow win;
  QStringList changes;
  int completes = 0;
  AppAmountField* field = nullptr;
  QLineEdit* other = nullptr;
  explicit Harness(std::optional<int> maxDigits = std::nullopt) {
    AppAmountField::Options o;
    o.maxIntegerDigits = maxDigits;
    o.onChanged = [this](const QString& raw) { changes << raw; };
    o.onAmountComplete = [this] { ++completes; };
    field = new AppAmountField(o, win.home);
    field->setGeometry(10, 10, 300, 48);
    other = new QLineEdit(win.home);
    other->setGeometry(10, 80, 100, 30);
    field->show();
    other->show();
    field->input()->setFocus();
    QApplication::processEvents();
  }
  void type(const QString& s) { QTest::keyClicks(field->input(), s); }
  void leave() {
    other->setFocus();
    QApplication::processEvents();
  }
};

}  // namespace

TEST_F(AmountField, GroupsWhileTypingAndReportsTheRawAmount) {
  Harness h;
  h.type("1234567");
  EXPECT_EQ(h.field->shownText(), u"1\u2009234\u2009567");
  EXPECT_EQ(h.changes.last(), "1234567");
  h.type(",3");
  EXPECT_EQ(h.field->shownText(), u"1\u2009234\u2009567.3");
  h.type(",45");  // second separator and third decimal dropped
  EXPECT_EQ(h.field->shownText(), u"1\u2009234\u2009567.34");
  EXPECT_EQ(h.completes, 2);  // after the 4, and after the dropped 5: every edit of a complete amount
}

TEST_F(AmountField, LeadingZeroPaddingOnLeaveAndBackspace) {
  Harness h;
  h.type("0");
  EXPECT_EQ(h.field->shownText(), "0.");
  QTest::keyClick(h.field->input(), Qt::Key_Backspace);
  EXPECT_EQ(h.field->shownText(), "");
  h.type("05");
  EXPECT_EQ(h.field->shownText(), "0.5");
  EXPECT_EQ(h.completes, 0);
  h.leave();
  EXPECT_EQ(h.field->shownText(), "0.50");
  EXPECT_EQ(h.changes.last(), "0.50");
  h.completes = 0;
  h.field->setAmount({});
  h.field->input()->setFocus();
  h.leave();
  EXPECT_EQ(h.field->shownText(), "");  // an empty field stays empty
}

TEST_F(AmountField, IntegerLimitPasteAndCaretAtTheEnd) {
  Harness h(12);
  h.type("1234567890123");
  EXPECT_EQ(h.field->amount(), "123456789012");
  h.field->setAmount({});
  h.field->input()->insert(u"1 234,56"_qs);  // a paste
  EXPECT_EQ(h.field->amount(), "1234.56");
  EXPECT_EQ(h.changes.last(), "1234.56");
  QTest::mouseClick(h.field->input(), Qt::LeftButton, {}, QPoint(4, 10));
  EXPECT_EQ(h.field->input()->cursorPosition(), h.field->shownText().size());
  QTest::keyClick(h.field->input(), Qt::Key_Left);
  EXPECT_EQ(h.field->input()->cursorPosition(), h.field->shownText().size());
}

TEST(AmountFieldFont, DigitsAreSetInTabularFigures) {
  kit_test::app();
  for (AppAmountFieldStyle style : {AppAmountFieldStyle::cell, AppAmountFieldStyle::inlineStyle, AppAmountFieldStyle::hero}) {
    AppAmountField field({style});
    EXPECT_TRUE(hasTabularDigits(field.input()->font())) << int(style);
    EXPECT_EQ(field.input()->font().weight(), QFont::DemiBold);
  }
  {
    // The empty field paints its hint itself (Qt's placeholder would be semibold), in the secondary colour.
    TestWindow win(QSize(300, 120));
    auto* field = new AppAmountField({AppAmountFieldStyle::inlineStyle});
    field->setParent(win.home);
    field->setGeometry(10, 10, 240, 48);
    field->show();
    QApplication::processEvents();
    EXPECT_EQ(field->hint(), "0.00");
    EXPECT_TRUE(field->input()->placeholderText().isEmpty());
    field->update();
    QApplication::processEvents();
    const QImage shot = field->grab().toImage();
    const QColor ground = shot.pixelColor(shot.width() / 2, 3);
    auto ink = [&ground](const QImage& img) {
      int n = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += std::abs(img.pixelColor(x, y).lightness() - ground.lightness()) > 60;
      return n;
    };
    // The same hint drawn in both weights: the field's ink matches the regular one.
    auto drawn = [&](QFont::Weight w) {
      QImage img(shot.size(), QImage::Format_ARGB32);
      img.fill(ground);
      QPainter p(&img);
      QFont f = field->input()->font();
      f.setWeight(w);
      p.setFont(f);
      p.setPen(ListColors::secondary(field));
      p.drawText(img.rect(), Qt::AlignCenter, "0.00");
      return ink(img);
    };
    const int regular = drawn(QFont::Normal), semibold = drawn(QFont::DemiBold);
    ASSERT_LT(regular, semibold);
    EXPECT_LT(std::abs(ink(shot) - regular), std::abs(ink(shot) - semibold)) << ink(shot) << " " << regular << " " << semibold;
  }
  // A font whose digits differ in width gives way to the fixed-pitch font at the same size and weight.
  QFont proportional(QStringLiteral("D050000L"));
  proportional.setPixelSize(22);
  proportional.setWeight(QFont::DemiBold);
  if (hasTabularDigits(proportional)) GTEST_SKIP() << "no font with proportional digits installed";
  const QFont chosen = tabularFiguresFont(proportional);
  EXPECT_TRUE(hasTabularDigits(chosen));
  EXPECT_EQ(chosen.pixelSize(), 22);
  EXPECT_EQ(chosen.weight(), QFont::DemiBold);
}
