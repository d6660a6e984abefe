// The QR sign-in page's hub, read as outside input: the input is the text of
// one WebSocket frame. Its records go through the hub message reader and each
// "message" through the page's push reader and its log forms; a refusal is
// none or a std::runtime_error, never a crash, and a pin read is the text the
// payload carries.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "signalr_protocol.h"
#include "ui/face_verification/qr_login_push.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string buffer(reinterpret_cast<const char*>(data), size);
  QString error;
  for (const std::string& record : signalr::takeRecords(buffer)) {
    const auto message = signalr::readHubMessage(record, &error);
    if (!message || message->type != 1) continue;
    (void)app::qrLoginPushArgumentsForLog(message->arguments, QStringLiteral("host-app-did-send-pin"));
    try {
      const auto push = app::readQrLoginPush(message->arguments);
      if (!push) continue;
      FUZZ_CHECK(!push->what || record.find("what") != std::string::npos);
      if (push->value.is_string()) {
        const QString text = app::qrLoginPushValueText(push->value);
        FUZZ_CHECK(text == QString::fromStdString(push->value.get<std::string>()));
      } else if (!push->value.is_null()) {
        FUZZ_CHECK(!app::qrLoginPushValueText(push->value).isEmpty());
      }
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
