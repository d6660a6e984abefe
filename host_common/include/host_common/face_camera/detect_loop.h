#pragma once
// The detection thread's work on each frame in QR mode: the centred decoding
// region, at most one decoding per 100 ms, the log lines and the event of
// each decoding that finds codes. One QrStep lives for one run of the
// detection thread, so its memory starts afresh with every start.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host_common/host_clock.h"

namespace host {

// A region fraction in (0, 1]; anything else (0, negative, above 1, NaN) is 1.
double QrRoiFraction(double value);

// The part of a width x height frame that is decoded for fractions w x h
// (already in (0, 1]): the whole frame when both are at least 0.999, else a
// centred region of at least 1 x 1 pixels.
struct QrRegion {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  bool whole = true;
};
QrRegion QrDecodeRegion(int width, int height, double w, double h);

class QrStep {
 public:
  static constexpr std::chrono::milliseconds kInterval{100};
  using Decoder = std::function<std::vector<std::string>(const uint8_t* pixels, int width, int height)>;

  QrStep(HostClock& clock, std::function<void(std::string_view)> log,
         std::function<void(std::vector<std::string>)> queueCodes, Decoder decoder);

  // One frame (packed RGBA, sizes above 0) with the current region fractions.
  void OnFrame(const std::vector<uint8_t>& frame, int width, int height, double roiW, double roiH);

 private:
  HostClock& clock_;
  std::function<void(std::string_view)> log_;
  std::function<void(std::vector<std::string>)> queue_codes_;
  Decoder decoder_;
  std::chrono::nanoseconds last_time_;
  int last_width_ = -1;
  int last_height_ = -1;
  bool had_codes_ = false;
  std::vector<uint8_t> region_;  // the packed region, storage reused
};

}  // namespace host
