// The format rules over mode lists (native mode, output size, still
// candidates, the mode descriptions) and the per-frame conversion and luma.
#include <gtest/gtest.h>

#include "host_common/face_camera/camera_format.h"
#include "host_common/face_camera/frame_conversion.h"

namespace {

using host::CameraFrameSize;
using host::CaptureFormat;
using host::FourCc;
using host::NativeMode;

// Builds one entry of a camera's mode list. The defaults are 30 frames a second and NV12, so a
// case spells out just the values it turns on, such as the rate 15 or the MJPG code.
NativeMode Mode(uint32_t width, uint32_t height, double fps = 30, uint32_t code = FourCc("NV12")) {
  NativeMode mode;
  mode.width = width;
  mode.height = height;
  mode.fps = fps;
  mode.subtypeCode = code;
  return mode;
}

// The two kinds of start choose in opposite ways. A QR start wants at least 1280x720 and then the
// smallest area, or the largest mode when none reaches that. A face start drops 640x480 when 16:9
// modes are offered, takes the lowest height of at least 480 and scales the output to 480 lines:
// 1280 x 480 / 720 = 853.3, which becomes the even width 852.
TEST(CameraFormatRules, NativeModeAndOutputSize) {
  struct Case {
    const char* what;
    bool qr;
    std::vector<NativeMode> modes;
    // An index into `modes`, not a size: two entries can be equal in size, and the ties are
    // settled by rate or by position in the list.
    std::optional<size_t> chosen;
    CameraFrameSize output;
  } cases[] = {
      {"qr: both meet 1280x720, the smaller area wins", true,
       {Mode(1920, 1080), Mode(1280, 720, 30, FourCc("MJPG"))}, 1, {1280, 720}},
      {"qr: only 640x480", true, {Mode(640, 480)}, 0, {640, 480}},
      {"qr: same size, 30 beats 15", true, {Mode(1280, 720, 15), Mode(1280, 720, 30)}, 1, {1280, 720}},
      {"qr: same size, 30 beats 15 (other order)", true, {Mode(1280, 720, 30), Mode(1280, 720, 15)}, 0, {1280, 720}},
      {"qr: same size and rate, the earlier", true, {Mode(1280, 720), Mode(1280, 720)}, 0, {1280, 720}},
      {"qr: none meets, the largest", true, {Mode(320, 240), Mode(800, 600), Mode(640, 480)}, 1, {800, 600}},
      {"qr: no modes", true, {}, std::nullopt, {1280, 720}},
      {"face: 16:9 set, lowest of at least 480", false, {Mode(640, 480), Mode(1280, 720), Mode(1920, 1080)}, 1,
       {852, 480}},
      {"face: 4:3 set", false, {Mode(640, 480), Mode(1600, 1200)}, 0, {640, 480}},
      {"face: all below 480, the tallest", false, {Mode(640, 360), Mode(424, 240)}, 0, {640, 360}},
      {"face: equal heights, the earlier", false, {Mode(1280, 720, 15), Mode(1280, 720, 30)}, 0, {852, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const host::NativeModeChoice choice = host::SelectNativeMode(c.modes, c.qr);
    EXPECT_EQ(choice.index, c.chosen);
    EXPECT_EQ(choice.output, c.output);
  }
  // An empty list gives a QR start the fixed output 1280x720. A face start gets no index either,
  // but a flag that the size has to come from the type the camera currently has.
  const host::NativeModeChoice none = host::SelectNativeMode({}, false);
  EXPECT_FALSE(none.index);
  EXPECT_TRUE(none.sizeFromCurrentType);
}

// Both 16:9 sizes come to 853.3 columns and end at 852, since the width is brought down to an even
// number. A picture lower than the target is returned as it is, so 320x240 is not enlarged.
TEST(CameraFormatRules, ScaleToHeightKeepsEvenSizes) {
  EXPECT_EQ(host::ScaleToHeight(1280, 720, 480), (CameraFrameSize{852, 480}));
  EXPECT_EQ(host::ScaleToHeight(1920, 1080, 480), (CameraFrameSize{852, 480}));
  EXPECT_EQ(host::ScaleToHeight(640, 480, 480), (CameraFrameSize{640, 480}));
  EXPECT_EQ(host::ScaleToHeight(320, 240, 480), (CameraFrameSize{320, 240}));
  EXPECT_EQ(host::ScaleToHeight(1, 1, 480), (CameraFrameSize{1, 1}));  // rounds to 0: unchanged
  EXPECT_EQ(host::ScaleToHeight(0, 720, 480), (CameraFrameSize{0, 720}));
}

// A candidate needs nearly the current picture's aspect (852/480 = 1.775 still matches 1920/1080 =
// 1.778) and an output height above the current one. Heights are capped at 1440, so 3840x2160
// gives 2560x1440. The tallest output comes first, the smaller native area wins a tie, and the
// list ends after three.
TEST(CameraFormatRules, StillCandidates) {
  const CaptureFormat current{852, 480, 852 * 4, true};
  struct Case {
    const char* what;
    CaptureFormat current;
    std::vector<NativeMode> modes;
    std::vector<std::array<uint32_t, 4>> expected;  // mode w, h, out w, h
  } cases[] = {
      {"three 16:9 modes, the 1440 cap", current, {Mode(1280, 720), Mode(1920, 1080), Mode(3840, 2160)},
       {{3840, 2160, 2560, 1440}, {1920, 1080, 1920, 1080}, {1280, 720, 1280, 720}}},
      {"a capped height equal to the current one", CaptureFormat{640, 480, 2560, true}, {Mode(640, 480)}, {}},
      {"other aspects are skipped", current, {Mode(640, 480), Mode(1600, 1200), Mode(1920, 1080)},
       {{1920, 1080, 1920, 1080}}},
      {"four qualifying: the three tallest, smaller area first", current,
       {Mode(1280, 720), Mode(3840, 2160), Mode(1920, 1080), Mode(2560, 1440)},
       {{2560, 1440, 2560, 1440}, {3840, 2160, 2560, 1440}, {1920, 1080, 1920, 1080}}},
      {"no current size", CaptureFormat{}, {Mode(1920, 1080)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::array<uint32_t, 4>> got;
    for (const auto& s : host::StillCandidatesFor(c.modes, c.current))
      got.push_back({s.mode_width, s.mode_height, s.out_width, s.out_height});
    EXPECT_EQ(got, c.expected);
  }
}

// The rate is rounded to a whole number: 30000/1001 = 29.97 prints as 30 and 14.4 as 14. A code
// whose four bytes are not all printable is written in hexadecimal instead of as letters.
TEST(CameraFormatRules, ModeDescriptions) {
  EXPECT_EQ(host::DescribeMode(Mode(1920, 1080, 30)), "NV12 1920x1080@30");
  EXPECT_EQ(host::DescribeMode(Mode(1280, 720, 30000.0 / 1001, FourCc("MJPG"))), "MJPG 1280x720@30");
  EXPECT_EQ(host::DescribeMode(Mode(640, 480, 14.4, host::kRgb32SubtypeCode)), "0x16 640x480@14");
  EXPECT_EQ(host::DescribeMode(Mode(640, 480, 0, 0)), "0x0 640x480@0");
  EXPECT_EQ(host::SubtypeCodeText(0x7F323159), "0x7F323159");  // one byte not printable
}

// BGRX rows of an 11x2 image (one block of eight pixels and three more):
// pixel (x, y) is B = 10x + y, G = 100 + y, R = 200 + x.
constexpr int kW = 11;
// Padding bytes hold 0xEE, so a conversion that walks into the padding gives visibly wrong pixels.
// With `bottomUp` the picture's row 1 is stored first in memory, while the values in a pixel still
// follow its place in the picture.
std::vector<uint8_t> Source(int pitch, bool bottomUp) {
  std::vector<uint8_t> bytes(size_t(pitch) * 2, 0xEE);
  for (int row = 0; row < 2; ++row) {
    const int y = bottomUp ? 1 - row : row;
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = bytes.data() + row * pitch + x * 4;
      p[0] = uint8_t(10 * x + y);
      p[1] = uint8_t(100 + y);
      p[2] = uint8_t(200 + x);
      // The unused fourth byte is 0, so the 255 expected in the result must be written by the
      // conversion and cannot be a copied value.
      p[3] = 0;
    }
  }
  return bytes;
}

TEST(FrameConversion, BgrxBecomesPackedRgbaTopRowFirst) {
  std::vector<uint8_t> expected;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < kW; ++x)
      expected.insert(expected.end(), {uint8_t(200 + x), uint8_t(100 + y), uint8_t(10 * x + y), 255});
  struct Case {
    const char* what;
    int pitch;  // of the source rows
    // The stride handed to the conversion, which can differ from the real pitch. In the last row
    // it is 44 - 8 = 36 for rows of 44 bytes, and the conversion has to step by 44.
    int stride;
    bool topDown;
  } cases[] = {
      {"packed", kW * 4, kW * 4, true},
      {"bottom-up", kW * 4, kW * 4, false},
      {"padded rows", kW * 4 + 4, kW * 4 + 4, true},
      {"padded and bottom-up", kW * 4 + 8, kW * 4 + 8, false},
      {"a stride below width x 4 counts as width x 4", kW * 4, kW * 4 - 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The source pointer is the first byte in memory in both directions, and the stride stays
    // positive; `topDown` alone tells which picture row lies there.
    const std::vector<uint8_t> source = Source(c.pitch, !c.topDown);
    std::vector<uint8_t> out(kW * 2 * 4, 0);
    host::ConvertBgrxToRgba(source.data(), kW, 2, c.stride, c.topDown, out.data());
    EXPECT_EQ(out, expected);
  }
}

// The step is width / 32 and at least 1. For 640 columns it is 20, so 32 columns are read and 16
// of them are white: 16 x 255 / 32 = 127.5, cut to 127. Reading all 640 columns would give a mean
// of about 6. For 63 columns the step is 1 and 32 x 255 / 63 = 129.5 gives 129.
TEST(FrameConversion, LumaSamplesEveryWidthThirtySecondColumn) {
  // White columns every `white` pixels: the mean tells which columns were sampled.
  struct Case {
    int width;
    int white;
    int mean;
  } cases[] = {
      {63, 2, 129},   // step 1: 32 of 63 white
      {64, 4, 127},   // step 2: 16 of 32 white
      {640, 40, 127}, // step 20: 16 of 32 white
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<uint8_t> rgba(size_t(c.width) * 4, 0);
    for (int x = 0; x < c.width; x += c.white) {
      uint8_t* p = rgba.data() + x * 4;
      p[0] = p[1] = p[2] = 255;
    }
    EXPECT_EQ(host::MeasureAverageLuma(rgba, c.width, 1), c.mean);
  }
  std::vector<uint8_t> gray(size_t(640) * 480 * 4, 100);
  EXPECT_EQ(host::MeasureAverageLuma(gray, 640, 480), 100);
  // An empty picture has no samples to divide by, and its result is defined as 0.
  EXPECT_EQ(host::MeasureAverageLuma({}, 0, 0), 0);
}

}  // namespace
