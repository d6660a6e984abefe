// The spell engine's controls over the composer's input, light and dark,
// written to $PELORIN_SCREENSHOT_DIR: the suggestion toolbar at a misspelled
// word and the revert chip after an autocorrection, typed into the input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "fake_spell_channel.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/composer/composer_bottom_input.h"
#include "ui/chat_detail_screen/composer/composer_input.h"
#include "ui/chat_detail_screen/composer/composer_spell_overlay.h"

namespace app::composer {
namespace {

using namespace std::chrono_literals;

// The input itself as the engine's text controller.
class InputText : public BasicSpellTextController {
 public:
  // Copies each new input value into _value before notifying, so a listener that reads the text
  // during the notification gets the current one.
  explicit InputText(ComposerInput* input) : _input(input) {
    QObject::connect(input, &ComposerInput::valueChanged, [this] {
      const TextEditValue v = _input->value();
      _value = {v.text, v.selectionStart, v.selectionEnd};
      notifyListeners();
    });
  }
  // Writes to the input alone. This class sets _value only in the valueChanged handler above, so
  // the input stays the one source of the text.
  void setValue(const SpellTextValue& v) override { _input->setValue({v.text, v.selectionStart, v.selectionEnd}); }

 private:
  ComposerInput* _input;
};

TEST(ComposerSpellScreenshots, ToolbarAndRevertChipLightAndDark) {
  kit::Motion::setReduced(true);
  const QString out = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/composer_screenshots");
  QDir().mkpath(out);
  const SpellKitL10n texts{QStringLiteral("Add to dictionary"), QStringLiteral("Esc"),
                           [](const QString& w) { return QString::fromUtf8("Revert “") + w + QString::fromUtf8("”"); }};
  for (const bool dark : {false, true}) {
    testing_support::FakeClock clock;
    auto channel = std::make_shared<spell_test::FakeSpellChannel>();
    // Six suggestions for the first word, one more than the toolbar is expected to show, so the
    // count of controls below also checks the limit.
    channel->misspelled = {{QStringLiteral("tomorow"), {QStringLiteral("tomorrow"), QStringLiteral("morrow"),
                                                        QStringLiteral("Tomorrow"), QStringLiteral("tomorrows"),
                                                        QStringLiteral("to-morrow"), QStringLiteral("tumorous")}},
                           {QStringLiteral("teh"), {QStringLiteral("the")}}};
    QWidget page;
    page.resize(480, 260);
    kit::ThemeData::install(&page, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    // The fill uses the palette's Window colour, set just below, so that each grab gets a backdrop
    // that fits its theme.
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, dark ? QColor(0x12, 0x12, 0x14) : QColor(0xf2, 0xf3, 0xf7));
    page.setPalette(pal);
    // The page is the view's parent and deletes it. The adapter, the engine and the overlay are
    // declared after the page and so are destroyed before it, while the input they point to still
    // exists.
    auto* view = new ComposerBottomInput(clock, &page);
    ComposerInput* input = view->input();
    InputText text(input);
    SpellComposerEngineDeps deps;
    deps.autocorrectEnabled = [] { return true; };
    deps.text = &text;
    deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    deps.channel = channel;
    deps.clock = &clock;
    SpellComposerEngine engine(std::move(deps));
    ComposerSpellOverlay overlay(input, &page, &engine, texts);
    // The engine's findings reach the screen through this handler: the spans become the input's
    // marked ranges, and then the overlay is refreshed.
    QObject::connect(&engine, &SpellComposerEngine::changed, [&] {
      QList<std::pair<int, int>> ranges;
      for (const SpellSpan& s : engine.spans()) ranges.append({s.start, s.end});
      input->setMisspelled(ranges);
      overlay.refresh();
    });
    page.show();
    const int h = view->sizeHint().height();
    view->setGeometry(0, page.height() - h, page.width(), h);
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    input->setFocus();
    // Window activation can arrive after activateWindow() returns, so the test waits up to five
    // seconds. The Tab and Escape steps below rely on the input holding the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 5000));

    QTest::keyClicks(input, QStringLiteral("see you tomorow"));
    // The engine is given the fake clock, so the pause after typing passes without a real wait.
    clock.advance(350ms);
    QCoreApplication::processEvents();
    ASSERT_TRUE(overlay.toolbar());
    EXPECT_TRUE(overlay.toolbar()->isVisible());
    // Five suggestions, the dictionary chip and the close chip; the lower edge 4 px below the caret's top.
    EXPECT_EQ(overlay.toolbar()->controls().size(), 7);
    // The cursor rectangle is in viewport coordinates and the toolbar's geometry in the page's,
    // hence the mapping. Top plus height is the edge just past the last pixel row, where
    // QRect::bottom() would give one less.
    const int caretTop = input->viewport()->mapTo(&page, input->cursorRect().topLeft()).y();
    EXPECT_EQ(overlay.toolbar()->geometry().top() + overlay.toolbar()->height(), caretTop + 4);
    EXPECT_EQ(overlay.toolbar()->x(), 8);
    // Under a strip above the input (a mention picker, the chips) the toolbar goes, and comes back after it.
    bool stripShown = true;
    overlay.hidden = [&stripShown] { return stripShown; };
    overlay.refresh();
    EXPECT_FALSE(overlay.toolbar());
    stripShown = false;
    overlay.refresh();
    ASSERT_TRUE(overlay.toolbar());
    // The predicate holds a reference to stripShown, which is declared after the overlay and ends
    // before it, so it is dropped while both still exist.
    overlay.hidden = nullptr;
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), overlay.toolbar()->controls().front());
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay.toolbar() && overlay.toolbar()->isVisible());  // the group's focus keeps it
    const QString name = dark ? "dark" : "light";
    EXPECT_TRUE(page.grab().save(QStringLiteral("%1/spell_toolbar_%2.png").arg(out, name)));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // back to the input
    QCoreApplication::processEvents();
    EXPECT_TRUE(input->hasFocus());
    input->setValue({QString(), 0, 0});
    // The trailing space ends the word. The correction is expected without moving the clock,
    // unlike the toolbar above.
    QTest::keyClicks(input, QStringLiteral("see teh "));
    QCoreApplication::processEvents();
    EXPECT_EQ(input->toPlainText(), QStringLiteral("see the "));
    ASSERT_TRUE(overlay.revertChip());
    EXPECT_EQ(overlay.revertChip()->text(), QString::fromUtf8("Revert “teh”  Ctrl+Z"));
    EXPECT_FALSE(overlay.toolbar());
    EXPECT_TRUE(page.grab().save(QStringLiteral("%1/spell_revert_chip_%2.png").arg(out, name)));
    // The revert puts back just the word: "see the " becomes "see teh " with its space kept, and
    // the chip goes once it has been used.
    QTest::mouseClick(overlay.revertChip(), Qt::LeftButton);
    EXPECT_EQ(input->toPlainText(), QStringLiteral("see teh "));
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay.revertChip());
  }
}

}  // namespace
}  // namespace app::composer
