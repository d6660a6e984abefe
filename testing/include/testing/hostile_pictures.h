#pragma once
// Pictures that declare more than they hold, made by the tests, and a child
// process with a bounded address space to decode them in.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <cstring>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support {

// A JPEG of its headers and `scans` DC scans of a few zero bytes (libjpeg
// fills the rest with zeros): `components` 1 (grey), 3 (YCbCr) or 4 (CMYK,
// with the Adobe marker), progressive or sequential.
inline QByteArray craftedJpeg(int width, int height, int components, bool progressive, int scans = 1) {
  QByteArray j;
  const auto u8 = [&j](int v) { j.append(char(v & 0xff)); };
  const auto u16 = [&](int v) {
    u8(v >> 8);
    u8(v);
  };
  u16(0xffd8);
  if (components == 4) {
    u16(0xffee);
    u16(14);
    j.append("Adobe", 5);
    u16(100), u16(0), u16(0), u8(0);
  }
  u16(0xffdb), u16(67), u8(0);
  for (int i = 0; i < 64; ++i) u8(1);
  u16(progressive ? 0xffc2 : 0xffc0), u16(8 + 3 * components), u8(8), u16(height), u16(width), u8(components);
  for (int c = 1; c <= components; ++c) u8(c), u8(0x11), u8(0);
  // One code of one bit for symbol 0, as DC table 0 and AC table 0 (the end of a block).
  for (int table : {0x00, 0x10}) {
    u16(0xffc4), u16(20), u8(table), u8(1);
    for (int i = 1; i < 16; ++i) u8(0);
    u8(0);
  }
  for (int s = 0; s < scans; ++s) {
    u16(0xffda), u16(6 + 2 * components), u8(components);
    for (int c = 1; c <= components; ++c) u8(c), u8(0);
    u8(0), u8(progressive ? 0 : 63), u8(0);
    for (int i = 0; i < 8; ++i) u8(0);
  }
  u16(0xffd9);
  return j;
}

struct HostilePicture {
  const char* name;
  QByteArray bytes;
};
// Pictures of a few hundred bytes that would make a decoder allocate
// hundreds of megabytes to gigabytes.
inline std::vector<HostilePicture> hostileJpegs() {
  return {
      {"progressive CMYK 16000x16000", craftedJpeg(16000, 16000, 4, true)},
      {"progressive grey 16000x16000", craftedJpeg(16000, 16000, 1, true)},
      // 49 megapixels, within the size limit, but 374 MiB of coefficients.
      {"progressive CMYK 7000x7000", craftedJpeg(7000, 7000, 4, true)},
      {"progressive YCbCr 65500x65500", craftedJpeg(65500, 65500, 3, true)},
      {"sequential YCbCr 65500x65500", craftedJpeg(65500, 65500, 3, false)},
  };
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitWorks = false;  // the sanitizer reserves terabytes of shadow
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimitWorks = false;
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// A field of /proc/self/status in bytes ("VmSize", "VmRSS", "VmHWM").
inline qint64 procStatusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray name = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(name)) return line.mid(name.size()).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}

// How much the resident memory grew past its size at construction (the peak
// is reset then).
class RssGrowth {
 public:
  RssGrowth() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    _start = procStatusBytes("VmRSS");
  }
  qint64 bytes() const { return procStatusBytes("VmHWM") - _start; }

 private:
  qint64 _start = 0;
};

// Runs `body` in a child process whose address space may grow by
// `extraBytes` past its size when the body starts; its text, or nothing
// when the child died. The child is this test program running the current
// test alone, up to the same call of it (a fork could inherit a lock
// another thread holds); the calls before it return nothing there.
inline std::optional<std::string> runUnderAddressSpaceLimit(qint64 extraBytes, const std::function<std::string()>& body) {
  static const char* const kCase = "PELORIN_ADDRESS_LIMIT_CASE";
  static const char* const kMark = "address-limit-report:";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The calls of a test counted from 1.
  static std::string counted;
  static int calls = 0;
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  if (name != counted) counted = name, calls = 0;
  const std::string id = std::to_string(++calls);
  if (qEnvironmentVariableIsSet(kCase)) {
    if (qEnvironmentVariable(kCase).toStdString() != id) return std::nullopt;
    const rlim_t limit = rlim_t(procStatusBytes("VmSize") + extraBytes);
    const rlimit bound{limit, limit};
    setrlimit(RLIMIT_AS, &bound);
    const std::string text = kMark + body() + "\n";
    (void)!write(STDOUT_FILENO, text.data(), text.size());
    _exit(0);
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kCase), QString::fromStdString(id));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=") + QString::fromStdString(name)});
  if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return std::nullopt;
  const QByteArray out = child.readAllStandardOutput();
  const qsizetype at = out.indexOf(kMark);
  if (at < 0) return std::nullopt;
  const qsizetype from = at + qsizetype(std::strlen(kMark));
  return out.mid(from, out.indexOf('\n', from) - from).toStdString();
}

}  // namespace testing_support
