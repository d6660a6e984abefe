// KeyboardInputSource.select in the program's own X11 connection: Qt on an
// Xvfb display of the test's own.
#include <QApplication>

#include "app_core_kit/fire_and_forget.h"
#include "services/keyboard_layout/keyboard_input_source.h"
// X11's headers last: they define Status, Bool and None.
#include "keyboard_input_source/x11_input_language.h"
#include "xvfb_display.h"

namespace app {
namespace {

QStringList* captured = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (captured) captured->append(message);
}

using xvfb_test::XvfbDisplay;

TEST_F(XvfbDisplay, TheConvertedTextsLayoutSwitchesTheGroupOfTheProgramsDisplay) {
  ASSERT_EQ(layouts("us,ru"), 0);
  qputenv("DISPLAY", QByteArray::fromStdString(name));
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char program[] = "keyboard_input_source_test";
  char* argv[] = {program, nullptr};
  auto* qt = new QApplication(argc, argv);
  QWidget window;
  QStringList lines;
  captured = &lines;
  qInstallMessageHandler(capture);

  const KeyboardLayoutConverter converter;
  const auto conversion = converter.autoConvert(QStringLiteral("Ghbdtn"));
  ASSERT_TRUE(conversion);
  fireAndForget(KeyboardInputSource::select(*conversion->target, &window), QStringLiteral("test"));
  EXPECT_EQ(currentXkbGroup(display), 1);
  const auto back = converter.autoConvert(conversion->text);
  ASSERT_TRUE(back);
  fireAndForget(KeyboardInputSource::select(*back->target, &window), QStringLiteral("test"));
  EXPECT_EQ(currentXkbGroup(display), 0);
  EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();

  // Without a Russian layout: the text is converted, the language stays, the line is written.
  ASSERT_EQ(layouts("us"), 0);
  const auto again = converter.autoConvert(QStringLiteral("Ghbdtn"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, QStringLiteral("Привет"));
  fireAndForget(KeyboardInputSource::select(*again->target, &window), QStringLiteral("test"));
  EXPECT_EQ(currentXkbGroup(display), 0);
  EXPECT_EQ(lines, QStringList{QString::fromUtf8("[KeyboardInputSource] no installed layout for lang=0x19 — skip switch")});

  qInstallMessageHandler(nullptr);
  captured = nullptr;
  delete qt;  // before the display goes
}

}  // namespace
}  // namespace app
