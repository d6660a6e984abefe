#pragma once
// The capture thread's per-frame work on the 32-bit RGB output: the byte
// order swap and row order into packed RGBA, and the average luma of about
// 32 x 32 samples for the log's statistics.

#include <cstdint>
#include <vector>

namespace host {

// Source pixels are B, G, R, X; each source row starts at `source + row x
// max(stride, width x 4)`; bottom-up sources give output row r from source row
// height - 1 - r. `out` must hold width x height x 4 bytes.
void ConvertBgrxToRgba(const uint8_t* source, int width, int height, int stride, bool top_down, uint8_t* out);

// The integer mean of the BT.601 luma of RGBA samples taken every width / 32
// columns and height / 32 rows (every one when 32 or fewer); 0 without samples.
int MeasureAverageLuma(const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace host
