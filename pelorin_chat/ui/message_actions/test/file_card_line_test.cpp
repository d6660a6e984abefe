// The one-line file card's text and its size format.
#include <QApplication>
#include <gtest/gtest.h>

#include "ui/message_actions/file_card_line.h"
#include "widgets_app.h"

namespace app {
namespace {

TEST(FileCardLine, NameAndSize) {
  test::ensureWidgetsApp();
  struct Row {
    qint64 bytes;
    const char* text;
  };
  // The pairs sit around the change of unit and of precision: 1023 stays in bytes, 1024 gets one
  // decimal, and 15 KB has none. The 3LL makes the last product 64 bits wide, as it would overflow
  // an int.
  for (const Row& r : {Row{0, "0 B"}, Row{1023, "1023 B"}, Row{1024, "1.0 KB"}, Row{15 * 1024, "15 KB"},
                       Row{1258291, "1.2 MB"}, Row{3LL * 1024 * 1024 * 1024, "3.0 GB"}}) {
    EXPECT_EQ(formatFileSize(r.bytes), r.text) << r.bytes;
  }
  FileMessageMeta meta;
  meta.filename = "report.pdf";
  meta.filesize = 1258291;
  EXPECT_EQ(FileCardLine(meta).lineText(), "report.pdf · 1.2 MB");
}

}  // namespace
}  // namespace app
