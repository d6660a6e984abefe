#include "ui/face_verification/windows_face_camera.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <qcorofuture.h>
#include <stdexcept>

#include "app_core_kit/console_line.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "ui/people/qr_camera.h"

namespace app {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

struct ChannelReply {
  EncodableValue value;
  std::optional<std::string> error;
};

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

QCoro::Task<EncodableValue> invokeChannelMethod(engine::MethodChannel& channel, std::string method,
                                                EncodableValue arguments) {
  auto promise = std::make_shared<QPromise<ChannelReply>>();
  promise->start();
  QFuture<ChannelReply> answered = promise->future();
  const auto finish = [promise](ChannelReply reply) {
    promise->addResult(std::move(reply));
    promise->finish();
  };
  channel.InvokeMethod(
      method, arguments,
      std::make_unique<engine::MethodResultFunctions>(
          [finish](const EncodableValue& value) { finish({value, std::nullopt}); },
          [finish](const std::string& code, const std::string& message, const EncodableValue&) {
            finish({EncodableValue(), "PlatformException(" + code + ", " + message + ")"});
          },
          [finish, method] { finish({EncodableValue(), "MissingPluginException(" + method + ")"}); }));
  ChannelReply reply = co_await answered;
  if (reply.error) throw std::runtime_error(*reply.error);
  co_return std::move(reply.value);
}

// ---- WindowsCameraClient ----------------------------------------------------------

WindowsCameraClient::WindowsCameraClient(engine::BinaryMessenger& messenger, QString tag, QString streamError,
                                         QObject* parent)
    : QObject(parent),
      _tag(std::move(tag)),
      _streamError(std::move(streamError)),
      _channel(std::make_unique<engine::MethodChannel>(messenger, kFaceCameraMethodChannel)),
      _events(std::make_unique<engine::EventStreamListener>(messenger, kFaceCameraEventChannel)) {}

WindowsCameraClient::~WindowsCameraClient() { dispose(); }

void WindowsCameraClient::dispose() {
  _disposed = true;
  if (_events->listening()) _events->Cancel();
}

bool WindowsCameraClient::listening() const { return _events->listening(); }

QCoro::Task<std::optional<EncodableValue>> WindowsCameraClient::call(std::string method, EncodableValue arguments,
                                                                     QString what) {
  QPointer<WindowsCameraClient> self(this);
  const QString line = QStringLiteral("[%1] %2 error: ").arg(_tag, what);
  std::optional<EncodableValue> reply;
  try {
    QCoro::Task<EncodableValue> calling = invokeChannelMethod(*_channel, std::move(method), std::move(arguments));
    reply = co_await std::move(calling);
  } catch (const std::exception& e) {
    printConsoleLine(line + errorText(e));
    reply.reset();
  } catch (...) {
    printConsoleLine(line + QStringLiteral("unknown error"));
    reply.reset();
  }
  if (!self) reply.reset();  // the object went while the host answered
  co_return reply;
}

void WindowsCameraClient::listenOnce() {
  if (_disposed || _events->listening()) return;
  _events->Listen(
      EncodableValue(),
      [this](const EncodableValue& event) {
        const auto* map = event.Get<EncodableMap>();
        if (!map || _disposed) return;
        if (const std::optional<bool> value = noStreamOfEvent(*map)) {
          emit noStream(*value);
          return;
        }
        onEvent(*map);
      },
      [this](const std::string& code, const std::string& message) {
        printConsoleLine(_streamError + QString::fromStdString(code + ": " + message));
      });
}

QCoro::Task<> WindowsCameraClient::stopCamera() {
  if (_events->listening()) _events->Cancel();
  QCoro::Task<std::optional<EncodableValue>> stopping = call("stop", EncodableValue(), QStringLiteral("stop"));
  co_await std::move(stopping);
}

// ---- WindowsFaceCamera ----------------------------------------------------------------

WindowsFaceCamera::WindowsFaceCamera(engine::BinaryMessenger& messenger, QObject* parent)
    : WindowsCameraClient(messenger, QStringLiteral("WindowsFaceCamera"),
                          QStringLiteral("[WindowsFaceCamera] detection stream error: "), parent) {}

QCoro::Task<std::optional<WinCameraInfo>> WindowsFaceCamera::start(std::optional<QString> deviceId) {
  QPointer<WindowsFaceCamera> self(this);
  EncodableMap args;
  if (deviceId && !deviceId->isEmpty()) args[EncodableValue("deviceId")] = EncodableValue(deviceId->toStdString());
  QCoro::Task<std::optional<EncodableValue>> starting = call("start", EncodableValue(args), QStringLiteral("start"));
  const std::optional<EncodableValue> reply = co_await std::move(starting);
  std::optional<WinCameraInfo> info;
  if (!self || !reply || reply->IsNull()) co_return info;
  const auto* map = reply->Get<EncodableMap>();
  info = map ? parseFaceStartReply(*map) : std::nullopt;
  if (!info) {
    printConsoleLine(QStringLiteral("[WindowsFaceCamera] start error: a reply without textureId, width and height"));
    co_return info;
  }
  listenOnce();
  co_return info;
}

QCoro::Task<> WindowsFaceCamera::stop() {
  QCoro::Task<> stopping = stopCamera();
  co_await std::move(stopping);
}

QCoro::Task<std::optional<WinPicture>> WindowsFaceCamera::takePicture() {
  QCoro::Task<std::optional<EncodableValue>> taking =
      call("takePicture", EncodableValue(), QStringLiteral("takePicture"));
  const std::optional<EncodableValue> reply = co_await std::move(taking);
  std::optional<WinPicture> picture;
  if (reply) picture = parsePictureReply(*reply);
  co_return picture;
}

QCoro::Task<bool> WindowsFaceCamera::requestEmbedding() {
  QCoro::Task<std::optional<EncodableValue>> asking =
      call("requestEmbedding", EncodableValue(), QStringLiteral("requestEmbedding"));
  const std::optional<EncodableValue> reply = co_await std::move(asking);
  const bool* armed = reply ? reply->Get<bool>() : nullptr;
  if (reply && !reply->IsNull() && !armed) {
    printConsoleLine(QStringLiteral("[WindowsFaceCamera] requestEmbedding error: a reply that is not a bool"));
  }
  co_return armed && *armed;
}

QCoro::Task<> WindowsFaceCamera::setActiveModels(bool emotion, bool eye, bool hand) {
  const EncodableMap args{{EncodableValue("eye"), EncodableValue(eye)},
                          {EncodableValue("emotion"), EncodableValue(emotion)},
                          {EncodableValue("hand"), EncodableValue(hand)}};
  QCoro::Task<std::optional<EncodableValue>> setting =
      call("setActiveModels", EncodableValue(args), QStringLiteral("setActiveModels"));
  co_await std::move(setting);
}

void WindowsFaceCamera::onEvent(const EncodableMap& event) {
  const FaceDetectionResult result = parseFaceDetection(event, _smoothing);
  emit detections(result);
}

// ---- WindowsQrScanner ----------------------------------------------------------------

WindowsQrScanner::WindowsQrScanner(engine::BinaryMessenger& messenger, QObject* parent)
    : WindowsCameraClient(messenger, QStringLiteral("WindowsQrScanner"),
                          QStringLiteral("[WindowsQrScanner] scan stream error: "), parent) {}

QCoro::Task<bool> WindowsQrScanner::start(std::optional<QString> deviceId) {
  QPointer<WindowsQrScanner> self(this);
  EncodableMap args{{EncodableValue("mode"), EncodableValue("qr")}};
  if (deviceId && !deviceId->isEmpty()) args[EncodableValue("deviceId")] = EncodableValue(deviceId->toStdString());
  QCoro::Task<std::optional<EncodableValue>> starting = call("start", EncodableValue(args), QStringLiteral("start"));
  const std::optional<EncodableValue> reply = co_await std::move(starting);
  if (!self || !reply || reply->IsNull()) co_return false;
  const auto* map = reply->Get<EncodableMap>();
  if (!map) {
    printConsoleLine(QStringLiteral("[WindowsQrScanner] start error: a reply that is not a map"));
    co_return false;
  }
  _textureId = int(channelNumber(engine::FindValue(*map, "textureId")).value_or(-1));
  _width = int(channelNumber(engine::FindValue(*map, "width")).value_or(0));
  _height = int(channelNumber(engine::FindValue(*map, "height")).value_or(0));
  const EncodableValue* device = engine::FindValue(*map, "deviceId");
  const std::string* text = device ? device->Get<std::string>() : nullptr;
  _deviceId = text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
  listenOnce();
  co_return _textureId >= 0 && _width >= 1 && _height >= 1;
}

QCoro::Task<> WindowsQrScanner::stop() {
  QCoro::Task<> stopping = stopCamera();
  co_await std::move(stopping);
}

QCoro::Task<> WindowsQrScanner::setRoi(double w, double h) {
  const EncodableMap args{{EncodableValue("w"), EncodableValue(w)}, {EncodableValue("h"), EncodableValue(h)}};
  QCoro::Task<std::optional<EncodableValue>> setting =
      call("setQrRoi", EncodableValue(args), QStringLiteral("setRoi"));
  co_await std::move(setting);
}

void WindowsQrScanner::onEvent(const EncodableMap& event) {
  const QStringList texts = qrCodesOfEvent(event);
  QPointer<WindowsQrScanner> self(this);
  for (const QString& text : texts) {
    if (!self || disposed()) return;  // a listener may dispose the scanner on a code
    emit codes(text);
  }
}

// ---- WindowsCamera ----------------------------------------------------------------------

QCoro::Task<QList<WindowsCameraDevice>> WindowsCamera::listDevices(engine::BinaryMessenger& messenger) {
  QList<WindowsCameraDevice> devices;
  try {
    engine::MethodChannel channel(messenger, kFaceCameraMethodChannel);
    QCoro::Task<EncodableValue> listing = invokeChannelMethod(channel, "listDevices", EncodableValue());
    const EncodableValue reply = co_await std::move(listing);
    if (!reply.IsNull() && !reply.Get<engine::EncodableList>()) throw std::runtime_error("a reply that is not a list");
    devices = parseCameraList(reply);
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[WindowsCamera] listDevices error: ") + errorText(e));
    devices.clear();
  }
  co_return devices;
}

QCoro::Task<QString> WindowsCamera::getLog(engine::BinaryMessenger& messenger) {
  QString log;
  try {
    engine::MethodChannel channel(messenger, kFaceCameraMethodChannel);
    QCoro::Task<EncodableValue> reading = invokeChannelMethod(channel, "getLog", EncodableValue());
    const EncodableValue reply = co_await std::move(reading);
    const auto* text = reply.Get<std::string>();
    if (!reply.IsNull() && !text) throw std::runtime_error("a reply that is not a text");
    if (text) log = QString::fromStdString(*text);
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[WindowsCamera] getLog error: ") + errorText(e));
    log.clear();
  }
  co_return log;
}

QCoro::Task<> WindowsCamera::saveDeviceId(PreferenceStore& preferences, std::optional<QString> id) {
  try {
    QCoro::Task<> saving = people::saveQrCameraId(preferences, std::move(id));
    co_await std::move(saving);
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[WindowsCamera] saveDeviceId error: ") + errorText(e));
  } catch (...) {
    printConsoleLine(QStringLiteral("[WindowsCamera] saveDeviceId error: unknown error"));
  }
}

std::optional<QString> WindowsCamera::savedDeviceId(const PreferenceStore& preferences) {
  return people::savedQrCameraId(preferences);
}

}  // namespace app
