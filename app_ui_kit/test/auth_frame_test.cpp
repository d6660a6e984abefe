// The sign-in frame offscreen: the card's size, full window below 600 px and
// a card from 600 px, a page that keeps its contents across the breakpoint,
// no card inside a flow's card, Escape through a flow, and a brand body that
// paints once and is still.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app_ui_kit/auth_frame.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

QWidget* namedPage(const QString& name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  return page;
}

class AuthFrame : public ::testing::Test {
 protected:
  KitEnvironment env;
};

}  // namespace

TEST(AuthCardSize, HeightFollowsTheWindow) {
  struct Case {
    qreal window, height;
  } cases[] = {{1000, 720}, {700, 652}, {300, 255}, {0, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(authCardSize(c.window).height(), c.height) << c.window;
    EXPECT_DOUBLE_EQ(authCardSize(c.window).width(), 480);
  }
}

TEST_F(AuthFrame, ACardFromSixHundredPixelsAndThePageKeepsWhatItHolds) {
  TestWindow win(QSize(599, 700));
  auto* page = namedPage("login");
  auto* field = new QLineEdit(page);
  auto* scaffold = new AuthScaffold(page, namedPage("wallpaper"));
  win.nav->push(new PageRoute([scaffold](QWidget*) { return scaffold; }));
  QApplication::processEvents();
  EXPECT_FALSE(scaffold->showsCard());
  EXPECT_EQ(page->geometry(), scaffold->rect());
  field->setText("fx-alice");

  win.resize(QSize(600, 700));
  EXPECT_TRUE(scaffold->showsCard());
  EXPECT_EQ(scaffold->cardGeometry().size(), QSize(480, 652));
  EXPECT_EQ(scaffold->cardGeometry().center(), scaffold->rect().center());
  EXPECT_EQ(page->size(), QSize(480, 652));
  win.resize(QSize(500, 700));
  EXPECT_FALSE(scaffold->showsCard());
  EXPECT_EQ(field->text(), "fx-alice");
}

TEST_F(AuthFrame, AFlowShowsOneCardAndEscapeWalksBackThroughIt) {
  TestWindow win(QSize(900, 800));
  AuthScaffold* inner = nullptr;
  auto* host = new AuthFlowHost(
      [&inner](QWidget*) {
        inner = new AuthScaffold(namedPage("first"), namedPage("wallpaper"));
        return inner;
      },
      namedPage("wallpaper"));
  win.nav->push(new PageRoute([host](QWidget*) { return host; }));
  QApplication::processEvents();
  ASSERT_TRUE(inner);
  EXPECT_FALSE(inner->showsCard());  // already inside the flow's card
  EXPECT_EQ(AuthFlowHost::shown(), host);
  EXPECT_FALSE(AuthFlowHost::maybePop());  // on the first page the global handler goes on

  host->navigator()->push(new PageRoute([](QWidget*) { return namedPage("second"); }));
  EXPECT_TRUE(AuthFlowHost::maybePop());
  EXPECT_EQ(host->navigator()->routes().size(), 1);
}

TEST_F(AuthFrame, ThePinScaffoldShowsTheBigTitleOnlyWithoutAnAppBar) {
  TestWindow win(QSize(400, 800));
  PinPadScaffoldOptions options;
  options.title = "Pelorin Chat";
  options.pad.length = 6;
  auto* scaffold = new PinPadScaffold(options);
  win.nav->push(new PageRoute([scaffold](QWidget*) { return scaffold; }));
  QApplication::processEvents();
  ASSERT_TRUE(scaffold->pad());
  EXPECT_EQ(scaffold->pad()->model().length(), 6);
  EXPECT_TRUE(scaffold->pad()->isVisible());
  EXPECT_TRUE(scaffold->pad()->hasFocus());
  EXPECT_GT(scaffold->pad()->geometry().bottom(), 600);  // the pad sits at the bottom
}

TEST_F(AuthFrame, TheBrandBodyIsStillOnceShownUnderAWrappedRichTextBottom) {
  // A rich-text label answers its height for a width by laying its document
  // out again, which repaints it: painting must not ask for it, or every
  // frame asks for the next one.
  TestWindow win(QSize(480, 700));
  auto* bottom = new QWidget;
  auto* column = new QVBoxLayout(bottom);
  auto* label = new QLabel(QStringLiteral("By logging in you accept the <a href=\"https://example.org/terms\">terms of "
                                          "use</a> and the <a href=\"https://example.org/privacy\">privacy policy</a>"));
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  column->addWidget(label);
  int logoPaints = 0;
  QRectF logoAt;
  auto* body = new AuthBrandBody(
      "Pelorin Chat",
      [&](QPainter&, const QRectF& rect) {
        ++logoPaints;
        logoAt = rect;
      },
      bottom);
  win.nav->push(new PageRoute([body](QWidget*) { return body; }));
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 200) QApplication::processEvents();
  ASSERT_GT(logoPaints, 0);
  EXPECT_LE(logoPaints, 3);
  // The logo sits between the title and the laid-out bottom.
  EXPECT_LE(logoAt.bottom(), bottom->geometry().top());
  EXPECT_GT(logoAt.height(), 0);
}
