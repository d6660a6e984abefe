// The upload size check against the devserver: the limit comes from the
// server's upload ticket (asked for by the controller through the real
// upload service), real files in a temporary folder are measured, and the
// too-large sheet opens in the caller's navigator.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "alice_on_devserver.h"
#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/sheet_parts.h"
#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/transfer_support.h"
#include "ui/file_actions/upload_size_check.h"
#include "server_settings.h"

namespace app::test {
namespace {

using devrt::spinUntil;

class UploadLimitDevserver : public AliceOnDevserver {
 protected:
  QString file(const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    return path;
  }
  // The next upload ticket carries this limit (0: none).
  void ticketLimit(qint64 maxBytes) {
    const nlohmann::json rule = {{"operation", "CreateUploadTicket"}, {"ticket", {{"maxBytes", maxBytes}}}};
    server.control(QStringLiteral("script"), {}, &rule);
  }
  bool fits(const QString& path) { return devtest::await(ensureFileFitsLimit(page, *controller, path)); }
  bool logged(const QString& line) {
    for (const LogEntry& entry : appLogger().store().entries()) {
      if (entry.formatLine().contains(line)) return true;
    }
    return false;
  }
  // The texts shown by the sheet on top of the page.
  QStringList sheetTexts() {
    QStringList texts;
    kit::Route* top = navigator->current();
    if (!top || navigator->routes().size() < 2 || !top->view()) return texts;
    for (const kit::StyledLabel* label : top->view()->findChildren<kit::StyledLabel*>()) texts << label->text();
    return texts;
  }

  QTemporaryDir dir;
  QWidget* page = nullptr;
};

TEST_F(UploadLimitDevserver, TheTicketsLimitLetsExactlyItThroughAndRefusesOneByteMore) {
  ASSERT_TRUE(dir.isValid());
  FileUploaderService uploader(api, *clock, sslTrusting(qEnvironmentVariable("PELORIN_CA_FILE")));
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server, &uploader));
  window = std::make_unique<QWidget>();
  window->resize(600, 700);
  navigator = new kit::Navigator(window.get());
  navigator->setGeometry(0, 0, 600, 700);
  navigator->push(new kit::PageRoute([this](QWidget* parent) { return page = new QWidget(parent); }));
  window->show();
  ASSERT_TRUE(page);

  // A ticket without a limit: any non-empty file passes, and the limit is asked again next time.
  ticketLimit(0);
  const int ticketsBefore = callsOf("CreateUploadTicket");
  EXPECT_TRUE(fits(file("big.bin", 5000)));
  EXPECT_EQ(callsOf("CreateUploadTicket"), ticketsBefore + 1);
  EXPECT_TRUE(logged(QStringLiteral("upload pre-flight: limit unknown, skip name=\"big.bin\" bytes=5000")));
  EXPECT_EQ(navigator->routes().size(), 1);

  // A ticket of 1,000 bytes: exactly that passes; the limit is kept for the next check.
  ticketLimit(1000);
  EXPECT_TRUE(fits(file("exact.bin", 1000)));
  EXPECT_EQ(callsOf("CreateUploadTicket"), ticketsBefore + 2);
  EXPECT_EQ(uploader.maxBytes(), 1000);
  EXPECT_EQ(navigator->routes().size(), 1);

  // One byte more is refused with the too-large sheet, without another ticket.
  EXPECT_FALSE(fits(file("over.bin", 1001)));
  EXPECT_EQ(callsOf("CreateUploadTicket"), ticketsBefore + 2);
  EXPECT_TRUE(logged(QStringLiteral("upload TOO-LARGE pre-flight name=\"over.bin\" bytes=1001 limit=1000")));
  ASSERT_TRUE(spinUntil([&] { return navigator->routes().size() == 2; }));
  EXPECT_TRUE(sheetTexts().contains(QStringLiteral("Maximum file size is 1000 B"))) << sheetTexts().join('|').toStdString();
  navigator->pop();
  // No upload was made by the checks.
  EXPECT_EQ(callsOf("FileUpload"), 0);
}

}  // namespace
}  // namespace app::test
