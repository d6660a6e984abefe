// Feedback and controls, offscreen: toasts on the fake clock, the loading
// overlay, buttons, badges, settings rows and the auto-close count-down.
#include <gtest/gtest.h>

#include <QHash>
#include <QTextLayout>

#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;
using namespace std::chrono_literals;

namespace {

class Controls : public ::testing::Test {
 protected:
  KitEnvironment env;
};

int toastCount(Overlay* overlay) {
  int n = 0;
  for (QWidget* e : overlay->entries()) n += e->findChild<AppToastPill*>() && e->isVisible() ? 1 : 0;
  return n;
}

QCoro::Task<> waitOnClock(std::chrono::milliseconds ms) { co_await kitClock().sleep(ms); }

QCoro::Task<int> valueAfter(std::chrono::milliseconds ms) {
  co_await kitClock().sleep(ms);
  co_return 1;
}

QCoro::Task<int> failingAction() {
  co_await kitClock().sleep(10ms);
  throw std::runtime_error("server down");
}

}  // namespace

// One icon on a widget of its own.
class IconCanvas : public QWidget {
 public:
  explicit IconCanvas(Icon icon) : _icon(icon) { resize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    paintIcon(p, _icon, QRectF(0, 0, 24, 24), Qt::black);
  }

 private:
  Icon _icon;
};

// Where the ink of the image lies across: its dark pixels' mean x.
double inkCentreX(const QImage& image) {
  double sum = 0, weight = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double ink = 255 - qGray(image.pixel(x, y));
      sum += ink * x;
      weight += ink;
    }
  }
  return weight > 0 ? sum / weight : -1;
}

// Every icon of the set draws something inside its box, and no two draw the
// same picture (an icon added to the enum without its drawing, or drawn as a
// copy of another, shows here).
TEST_F(Controls, EveryIconDrawsAPictureOfItsOwn) {
  QHash<QByteArray, int> pictures;
  for (int i = int(Icon::close); i <= int(Icon::cameraSwitch); ++i) {
    if (Icon(i) == Icon::keyboardArrowDown) continue;  // the chevron of expandMore under its other name
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      paintIcon(p, Icon(i), QRectF(0, 0, 48, 48), Qt::black);
    }
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20) << "icon " << i << " draws nothing";
    const QByteArray picture(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    const auto same = pictures.constFind(picture);
    EXPECT_TRUE(same == pictures.cend()) << "icon " << i << " draws the picture of icon " << *same;
    pictures.insert(picture, i);
  }
}

// A back arrow points the other way on a right-to-left widget: its head (the
// heavier end) is on the right; an icon that points nowhere stays as it is.
TEST_F(Controls, DirectionIconsMirrorOnRightToLeftWidgets) {
  IconCanvas back(Icon::arrowBack);
  const double leftToRight = inkCentreX(back.grab().toImage());
  back.setLayoutDirection(Qt::RightToLeft);
  const double rightToLeft = inkCentreX(back.grab().toImage());
  EXPECT_LT(leftToRight, 11.5);
  EXPECT_NEAR(rightToLeft, 23 - leftToRight, 0.5);
  IconCanvas password(Icon::key);
  const QImage plain = password.grab().toImage();
  password.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(password.grab().toImage(), plain);
}

// The runs of columns holding the white label's or icon's ink inside a
// pill-shaped button (its rounded ends left out), apart where more than
// `gap` columns hold none.
QList<std::pair<int, int>> inkRuns(const QImage& image, int gap) {
  QList<std::pair<int, int>> runs;
  const int end = image.height() / 2;
  for (int x = end; x < image.width() - end; ++x) {
    bool ink = false;
    for (int y = 4; y < image.height() - 4 && !ink; ++y) ink = qGray(image.pixel(x, y)) > 200;
    if (!ink) continue;
    if (!runs.isEmpty() && x - runs.last().second <= gap) {
      runs.last().second = x;
    } else {
      runs.append({x, x});
    }
  }
  return runs;
}

// A labelled button's icon comes before its label in reading order: at the
// label's left left to right, at its right right to left.
TEST_F(Controls, AButtonsIconStandsBeforeItsLabelInEitherDirection) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    PrimaryButton::Options options;
    options.label = QStringLiteral("Sign");
    options.icon = Icon::person;
    options.applicationCopy = true;
    PrimaryButton button(options);
    button.setOnPressed([] {});  // enabled: white on the accent
    button.setLayoutDirection(direction);
    button.resize(240, 48);
    const QList<std::pair<int, int>> runs = inkRuns(button.grab().toImage(), 7);
    ASSERT_EQ(runs.size(), 2);
    const auto width = [](const std::pair<int, int>& r) { return r.second - r.first + 1; };
    // The icon is the narrower run, at most its 26 px box.
    const std::pair<int, int> icon = direction == Qt::RightToLeft ? runs.last() : runs.first();
    const std::pair<int, int> label = direction == Qt::RightToLeft ? runs.first() : runs.last();
    EXPECT_LE(width(icon), 26);
    EXPECT_GT(width(label), width(icon));
  }
}

TEST_F(Controls, TwoToastsEachGoAfterTwoPointTwoSeconds) {
  TestWindow win;
  Overlay* overlay = win.nav->overlay();
  showApplicationToast(win.home, "first");
  env.clock.advance(500ms);
  showApplicationToast(win.home, "second");
  EXPECT_EQ(toastCount(overlay), 2);
  env.clock.advance(1699ms);  // 2.199 s after the first
  EXPECT_EQ(toastCount(overlay), 2);
  env.clock.advance(1ms);
  EXPECT_EQ(toastCount(overlay), 1);
  env.clock.advance(499ms);
  EXPECT_EQ(toastCount(overlay), 1);
  env.clock.advance(1ms);
  EXPECT_EQ(toastCount(overlay), 0);
}

// The pill at the size it asks for paints its text whole: a short text on one
// line, a long one wrapped within the window's width, with or without an icon.
TEST_F(Controls, AToastPillHoldsItsWholeText) {
  const QString longText = QString("Secret and session spoiled. The next API call will trigger re-activation. ").repeated(3);
  const struct {
    QString text;
    Icon icon;
    int lines;
  } cases[] = {{"Failed to subscribe to push. Check the log.", Icon::none, 1},
               {"Copied", Icon::check, 1},
               {longText, Icon::none, 3}};
  for (const auto& c : cases) {
    AppToastPill pill(c.text, c.icon, true);
    pill.resize(pill.sizeFor(480));
    const QRectF text = pill.textRect();
    const TextStyle style = ThemeData::of(&pill).text.bodySmall.withSize(13);
    SCOPED_TRACE(c.text.toStdString());
    if (c.lines == 1) {
      EXPECT_GE(text.width(), textWidth(c.text, style));
    }
    const qreal needed = textHeight(c.text, style, text.width(), 0);
    EXPECT_GE(text.height() + 0.5, needed);
    EXPECT_GE(needed, c.lines * textHeight("A", style, text.width()) - 0.5);
  }
}

TEST_F(Controls, KitToastFadesOnAPressThatStillReachesTheControl) {
  TestWindow win;
  auto* button = new QPushButton("below", win.home);
  button->setGeometry(10, 10, 100, 30);
  button->show();
  QSignalSpy clicked(button, &QPushButton::clicked);
  showAppToast(win.home, "copied");
  click(button);
  EXPECT_EQ(clicked.count(), 1);
  env.clock.advance(199ms);
  EXPECT_EQ(toastCount(win.nav->overlay()), 1);
  env.clock.advance(1ms);
  EXPECT_EQ(toastCount(win.nav->overlay()), 0);
  // The application's toast ignores presses.
  showApplicationToast(win.home, "app");
  click(button);
  env.clock.advance(1000ms);
  EXPECT_EQ(toastCount(win.nav->overlay()), 1);
}

TEST_F(Controls, LoadingOverlayBlocksInputAndTheBackAction) {
  TestWindow win;
  auto* page = win.nav->push(new PageRoute([](QWidget*) { return new QWidget; }));
  auto* button = new QPushButton("under", page->view());
  button->setGeometry(10, 10, 100, 30);
  button->show();
  QSignalSpy clicked(button, &QPushButton::clicked);
  LoadingOverlay::show(page->view(), "Saving", false);
  LoadingOverlay::show(page->view(), "again", true);
  EXPECT_TRUE(LoadingOverlay::shownText().isEmpty());  // spinner alone: showText was false
  QTest::mouseClick(win.window.get(), Qt::LeftButton, {}, QPoint(50, 25));
  EXPECT_EQ(QApplication::widgetAt(win.window->mapToGlobal(QPoint(50, 25))), LoadingOverlay::entry());
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_FALSE(win.nav->maybePop());
  LoadingOverlay::hide();  // the second show still holds it
  EXPECT_TRUE(LoadingOverlay::isShown());
  EXPECT_FALSE(win.nav->maybePop());
  LoadingOverlay::hide();
  QApplication::processEvents();
  EXPECT_FALSE(LoadingOverlay::isShown());
  EXPECT_EQ(LoadingOverlay::blockedRoute(), nullptr);
  EXPECT_TRUE(win.nav->maybePop());
}

TEST_F(Controls, RunWithLoadingOverlayHidesAndRethrows) {
  TestWindow win;
  auto task = watch(runWithLoadingOverlay<int>(win.home, [] { return failingAction(); }));
  EXPECT_TRUE(LoadingOverlay::isShown());
  env.clock.advance(10ms);
  ASSERT_TRUE(task->done);
  EXPECT_FALSE(LoadingOverlay::isShown());
  EXPECT_THROW(std::rethrow_exception(task->error), std::runtime_error);
}

// Two tasks share the overlay: the first to finish leaves input blocked for
// the one still running.
TEST_F(Controls, LoadingOverlayStaysUntilTheLastTaskEnds) {
  TestWindow win;
  auto shortTask = watch(runWithLoadingOverlay<int>(win.home, [] { return valueAfter(10ms); }));
  auto longTask = watch(runWithLoadingOverlay<int>(win.home, [] { return valueAfter(50ms); }));
  env.clock.advance(20ms);
  ASSERT_TRUE(shortTask->done);
  EXPECT_FALSE(longTask->done);
  EXPECT_TRUE(LoadingOverlay::isShown());
  EXPECT_NE(LoadingOverlay::blockedRoute(), nullptr);
  env.clock.advance(40ms);
  ASSERT_TRUE(longTask->done);
  EXPECT_FALSE(LoadingOverlay::isShown());
  EXPECT_EQ(LoadingOverlay::blockedRoute(), nullptr);
}

TEST_F(Controls, BadgeCounts) {
  EXPECT_EQ(BadgeCapsule::textFor(100), "99+");
  EXPECT_EQ(BadgeCapsule::textFor(99), "99");
  EXPECT_FALSE(BadgeCapsule::textFor(0).has_value());
  EXPECT_FALSE(BadgeCapsule::textFor(-3).has_value());
  TestWindow win;
  auto* icon = new QWidget(win.home);
  icon->setGeometry(0, 0, 40, 40);
  auto* badge = new BadgeWidget(icon, 0, 4);
  EXPECT_EQ(badge->size(), QSize(0, 0));
  EXPECT_FALSE(badge->isVisibleTo(icon));
  badge->setCount(120);
  EXPECT_TRUE(badge->isVisibleTo(icon));
  EXPECT_EQ(badge->geometry().right(), 40 - 4 - 1);
}

TEST_F(Controls, SettingsRowValueInlineOnlyWhenItFits) {
  TestWindow win;
  EXPECT_TRUE(SettingsListRow::valueFitsInline(100, 47.5, 160));
  EXPECT_FALSE(SettingsListRow::valueFitsInline(100, 48, 160));
  SettingsListRow::Options o;
  o.title = "Language";
  o.trailingText = "English (United Kingdom)";
  o.icon = Icon::settings;
  o.showChevron = true;
  auto* row = new SettingsListRow(o);
  row->setParent(win.home);
  EXPECT_EQ(row->availableTextWidth(360), 360 - 32 - 36 - 32);
  EXPECT_TRUE(row->valueInlineAt(600));
  EXPECT_FALSE(row->valueInlineAt(200));
  EXPECT_GT(row->heightForWidth(200), row->heightForWidth(600));
  EXPECT_GE(row->heightForWidth(600), 48);
  o.subtitle = "shown below";
  auto* withSubtitle = new SettingsListRow(o);
  EXPECT_FALSE(withSubtitle->valueInlineAt(2000));
  delete withSubtitle;
  SettingsListRow::Options danger;
  danger.title = "Delete account";
  danger.subtitle = "Cannot be undone";
  danger.danger = true;
  SettingsListRow dangerRow(danger);
  EXPECT_EQ(dangerRow.titleColor().rgba(), kDangerRed);
  EXPECT_NEAR(dangerRow.subtitleColor().alphaF(), 0.65, 0.01);
}

// The kept text measurements follow the application's font: each equals a
// fresh measurement with the font in use, also when a family comes back.
TEST_F(Controls, TextMeasurementsFollowTheApplicationFont) {
  const QFont original = QApplication::font();
  const TextStyle style{.size = 15, .weight = 400};
  const QString text = QStringLiteral("Measured twice, wrapped once in a narrow box");
  QList<qreal> widths;
  for (const char* family : {"DejaVu Sans Mono", "DejaVu Serif", "DejaVu Sans Mono"}) {
    QApplication::setFont(QFont(QString::fromLatin1(family)));
    const QFont font = style.font();
    EXPECT_EQ(textWidth(text, style), QFontMetricsF(font).horizontalAdvance(text)) << family;
    widths << textWidth(text, style);
  }
  QApplication::setFont(original);
  EXPECT_NE(widths[0], widths[1]);
}

// A row keeps its last layouts: a larger text theme or the other direction
// lays it out anew.
TEST_F(Controls, SettingsRowLaysOutAgainForANewTextThemeOrDirection) {
  TestWindow win;
  SettingsListRow::Options o;
  o.title = "A title long enough to wrap onto a second line of a narrow row";
  o.trailing = new SettingsSwitch(false);
  o.splitTrailing = true;
  o.icon = Icon::settings;
  auto* row = new SettingsListRow(o);
  row->setParent(win.home);
  row->setGeometry(0, 0, 240, row->heightForWidth(240));
  const int before = row->heightForWidth(240);
  const QRect leftToRight = row->trailingAreaRect();
  row->setLayoutDirection(Qt::RightToLeft);
  EXPECT_NE(row->trailingAreaRect(), leftToRight);
  row->setLayoutDirection(Qt::LeftToRight);
  ThemeData larger = ThemeData::of(win.home);
  larger.text.titleMedium = larger.text.titleMedium.withSize(larger.text.titleMedium.size * 2);
  ThemeData::install(win.home, larger);
  EXPECT_GT(row->heightForWidth(240), before);
}

TEST_F(Controls, SplitRowSendsTrailingTapsToItsOwnHandler) {
  TestWindow win;
  int main = 0, trailing = 0;
  auto* sw = new SettingsSwitch(false);
  SettingsListRow::Options o;
  o.title = "Notifications";
  o.trailing = sw;
  o.splitTrailing = true;
  o.onTap = [&] { ++main; };
  o.onTrailingTap = [&] { ++trailing; };
  auto* row = new SettingsListRow(o);
  row->setParent(win.home);
  row->setGeometry(0, 0, 360, row->heightForWidth(360));
  row->show();
  QApplication::processEvents();
  click(row, row->trailingAreaRect().center());
  click(row, QPoint(40, row->height() / 2));
  EXPECT_EQ(trailing, 1);
  EXPECT_EQ(main, 1);
  EXPECT_FALSE(sw->isChecked());  // the switch's own handler is never reached
}

TEST_F(Controls, BusyButtonIgnoresPressesUntilItsTaskEnds) {
  TestWindow win;
  auto* button = new PrimaryButton("Send", win.home);
  button->setGeometry(0, 0, 200, 48);
  button->show();
  int presses = 0;
  button->setOnPressedAsync([&]() -> QCoro::Task<> {
    ++presses;
    return waitOnClock(100ms);
  });
  click(button);
  EXPECT_TRUE(button->isBusy());
  click(button);
  EXPECT_EQ(presses, 1);
  env.clock.advance(100ms);
  EXPECT_FALSE(button->isBusy());
  auto* plain = new SecondaryButton("Plain", win.home);
  plain->setOnPressed([&] { ++presses; });
  plain->click();
  EXPECT_FALSE(plain->isBusy());
  EXPECT_EQ(presses, 2);
  // Narrow: only the spinner; wide: spinner before the label (after it right to left).
  EXPECT_FALSE(spinnerSlotFor(90, 100, 26, false).labelVisible);
  EXPECT_EQ(spinnerSlotFor(50, 200, 26, false).labelShift, 17);
  EXPECT_GT(spinnerSlotFor(50, 200, 26, true).spinnerX, 50);
  EXPECT_EQ(SelectedPill::measureWidth(win.home, false, QString()), 40);
  EXPECT_EQ(SelectedPill::measureHeight(win.home), 32);
}

TEST_F(Controls, AutoCloseCountDown) {
  TestWindow win;
  kit::Motion::setReduced(false);
  int closed = 0;
  auto* scope = new AutoCloseScope(new QWidget, 2000ms, [&] { ++closed; }, false, true);
  scope->setParent(win.home);
  scope->setGeometry(0, 0, 200, 100);
  AppLifecycle::instance().setState(LifecycleState::resumed);
  scope->show();
  EXPECT_TRUE(scope->isCountingDown());
  env.clock.advance(1000ms);
  EXPECT_NEAR(*scope->progress(), 0.5, 0.01);
  AppLifecycle::instance().setState(LifecycleState::paused);
  env.clock.advance(5000ms);
  EXPECT_NEAR(*scope->progress(), 0.5, 0.01);
  AppLifecycle::instance().setState(LifecycleState::resumed);
  env.clock.advance(1000ms);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(scope->progress().has_value());

  auto* hovered = new AutoCloseScope(new QWidget, 2000ms, [&] { ++closed; }, true, true);
  hovered->setParent(win.home);
  hovered->show();
  QTest::mouseMove(hovered, QPoint(5, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(hovered, &move);
  EXPECT_TRUE(hovered->isCancelled());
  env.clock.advance(3000ms);
  EXPECT_EQ(closed, 1);

  kit::Motion::setReduced(true);
  auto* reduced = new AutoCloseScope(new QWidget, 2000ms, [&] { ++closed; }, false, true);
  reduced->setParent(win.home);
  reduced->show();
  env.clock.advance(3000ms);
  EXPECT_EQ(closed, 1);
  AppLifecycle::instance().setState(LifecycleState::unknown);
}

TEST_F(Controls, OfflineBannerFollowsTheFlag) {
  class Source : public OnlineStatusSource {
   public:
    bool isOnline = false;
    bool online() const override { return isOnline; }
    std::optional<OfflineDiagnostics> offlineDiagnostics() const override {
      if (isOnline) return std::nullopt;
      return OfflineDiagnostics{OfflineDiagnostics::Trigger::system};
    }
  } source;
  TestWindow win;
  auto* without = new NoInternetBanner(new QWidget);
  EXPECT_FALSE(without->stripShown());
  delete without;
  OnlineStatusSource::registerSource(&source);
  auto* banner = new NoInternetBanner(new QWidget);
  banner->setParent(win.home);
  EXPECT_TRUE(banner->stripShown());
  source.isOnline = true;
  emit source.onlineChanged(true);
  EXPECT_FALSE(banner->stripShown());
  OnlineStatusSource::registerSource(nullptr);
}

// The cached nine-part shadow must give the pixels of the layers drawn one by
// one: every size (the stretched middle), offsets, radii, a top-only shape,
// a translucent fill (the middle part drawn) and a coloured page below.
TEST_F(Controls, CachedSurfaceShadowMatchesTheLayersDrawnOneByOne) {
  struct Case {
    QRect surface;
    qreal radius;
    int elevation;
    bool topOnly;
    QColor fill;
    QColor page;
  };
  const Case cases[] = {
      {QRect(16, 16, 480, 612), 14, 6, false, QColor(0xF7F2FA), Qt::transparent},
      {QRect(21, 9, 97, 143), 14, 6, false, QColor(0xF7F2FA), Qt::transparent},
      {QRect(30, 30, 300, 90), 16, 3, false, QColor(0x6750A4), QColor(0xFFFFFF)},
      {QRect(12, 14, 260, 180), 16, 6, true, QColor(0xFFFFFF), Qt::transparent},
      {QRect(18, 18, 240, 160), 18, 4, false, QColor(255, 255, 255, 200), Qt::transparent},
      {QRect(18, 18, 240, 160), 12.5, 6, false, QColor(0x202020), QColor(0x4060A0)},
      // Too small to cut: a round button and a chip, shadowed whole.
      {QRect(20, 20, 48, 48), 24, 6, false, QColor(0xFFFFFF), Qt::transparent},
      {QRect(25, 17, 44, 32), 14, 4, false, QColor(255, 255, 255, 180), QColor(0x4060A0)},
  };
  for (const Case& c : cases) {
    const QSize size(c.surface.right() + 40, c.surface.bottom() + 50);
    QImage cached(size, QImage::Format_ARGB32_Premultiplied), layers(size, QImage::Format_ARGB32_Premultiplied);
    cached.fill(c.page);
    layers.fill(c.page);
    {
      QPainter p(&cached);
      paintSurface(p, QRectF(c.surface), c.radius, c.fill, c.elevation, c.topOnly);
    }
    {
      QPainter p(&layers);
      paintSurfaceLayers(p, QRectF(c.surface), c.radius, c.fill, c.elevation, c.topOnly);
    }
    int worst = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = cached.pixel(x, y), b = layers.pixel(x, y);
        worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                          std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    }
    // Blending the layers as one picture may round a channel on a page below.
    EXPECT_LE(worst, c.page.alpha() == 0 ? 0 : 2) << c.surface.width() << "x" << c.surface.height();
  }
}

// Buttons that look the same share one rendered picture: each input of the look
// (label, size, margins, icon and its mirroring, hover, enabled, colours) must
// give the picture a fresh paint gives, whatever was drawn before.
TEST_F(Controls, ASecondaryButtonDrawsItsOwnLookWhateverButtonsDrewBefore) {
  TestWindow win;
  struct Case {
    const char* name;
    SecondaryButton::Options options;
    QSize size{120, 48};
    bool mirrored = false, hover = false, enabled = true;
  };
  const SecondaryButton::Options base{.label = "Copy", .icon = Icon::reply, .fillColor = QColor(0xF2F4F7)};
  auto with = [&](auto change) {
    SecondaryButton::Options o = base;
    change(o);
    return o;
  };
  const QList<Case> cases = {
      {"base", base},
      {"label", with([](auto& o) { o.label = "Copz"; })},
      {"width", base, QSize(121, 48)},
      {"margins", with([](auto& o) { o.margin = QMargins(16, 0, 16, 0); })},
      {"icon", with([](auto& o) { o.icon = Icon::copy; })},
      {"mirrored", base, QSize(120, 48), true},
      {"hover", base, QSize(120, 48), false, true},
      {"disabled", base, QSize(120, 48), false, false, false},
      {"colour", with([](auto& o) { o.color = QColor(kDangerRed); })},
      {"fill", with([](auto& o) { o.fillColor = QColor(0xFFFFFF); })},
      {"on dark", with([](auto& o) { o.onDark = true; })},
  };
  auto draw = [&](const Case& c) {
    SecondaryButton b(c.options, win.home);
    b.setIconMirrored(c.mirrored);
    if (c.enabled) b.setOnPressed([] {});
    b.setGeometry(QRect(QPoint(0, 0), c.size));
    b.show();
    b.setAttribute(Qt::WA_UnderMouse, c.hover);
    return b.grab().toImage();
  };
  // Each case drawn after all the cases before it, then each alone.
  QPixmapCache::clear();
  QList<QImage> afterOthers;
  for (const Case& c : cases) afterOthers.append(draw(c));
  for (qsizetype k = 0; k < cases.size(); ++k) {
    QPixmapCache::clear();
    const QImage fresh = draw(cases[k]);
    EXPECT_EQ(afterOthers[k], fresh) << cases[k].name;
    for (qsizetype i = 0; i < k; ++i) EXPECT_NE(fresh, afterOthers[i]) << cases[k].name << " draws like " << cases[i].name;
  }
}

// Right-to-left: a split row's trailing area sits at the left and still takes
// its own taps; the mirroring helpers reflect boxes and swap alignments.
TEST_F(Controls, SettingsRowMirrorsInRightToLeft) {
  EXPECT_EQ(mirroredIn(QRectF(16, 0, 24, 24), 360, Qt::RightToLeft), QRectF(320, 0, 24, 24));
  EXPECT_EQ(mirroredIn(QRectF(16, 0, 24, 24), 360, Qt::LeftToRight), QRectF(16, 0, 24, 24));
  EXPECT_EQ(mirroredAlign(Qt::AlignLeft | Qt::AlignTop, Qt::RightToLeft), Qt::AlignRight | Qt::AlignTop);
  EXPECT_EQ(mirroredAlign(Qt::AlignHCenter, Qt::RightToLeft), Qt::AlignHCenter);
  TestWindow win;
  int rowTaps = 0, trailingTaps = 0;
  SettingsListRow::Options o{"Notifications"};
  o.icon = Icon::bell;
  o.trailing = new SettingsSwitch(true);
  o.splitTrailing = true;
  o.onTap = [&] { ++rowTaps; };
  o.onTrailingTap = [&] { ++trailingTaps; };
  auto* row = new SettingsListRow(o);
  row->setParent(win.home);
  row->setLayoutDirection(Qt::RightToLeft);
  row->setGeometry(0, 0, 360, row->heightForWidth(360));
  row->show();
  QApplication::processEvents();
  const QRect trailing = row->trailingAreaRect();
  EXPECT_EQ(trailing.left(), 0);
  EXPECT_LT(o.trailing->geometry().right(), 120);
  click(row, trailing.center());
  EXPECT_EQ(trailingTaps, 1);
  click(row, QPoint(300, row->height() / 2));
  EXPECT_EQ(rowTaps, 1);
}

// A label aligned left starts at the leading edge: the right one right to left.
TEST_F(Controls, StyledLabelAlignedLeftStartsAtTheRightInRightToLeft) {
  auto inkSpan = [](Qt::LayoutDirection direction, Qt::Alignment align) {
    StyledLabel label("Day", StyledLabel::Role::titleMedium, align, 1);
    label.setLayoutDirection(direction);
    label.resize(300, 40);
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) > 0) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    return std::pair(left, right);
  };
  const auto [ltrLeft, ltrRight] = inkSpan(Qt::LeftToRight, Qt::AlignLeft);
  const auto [rtlLeft, rtlRight] = inkSpan(Qt::RightToLeft, Qt::AlignLeft);
  EXPECT_LT(ltrLeft, 10);
  EXPECT_GT(rtlRight, 290);
  EXPECT_GT(rtlLeft, 200);
  // An absolute alignment stays where it is.
  EXPECT_LT(inkSpan(Qt::RightToLeft, Qt::AlignLeft | Qt::AlignAbsolute).first, 10);
}
