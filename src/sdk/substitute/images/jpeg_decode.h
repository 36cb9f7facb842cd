// JPEG decoding through libjpeg-turbo's libjpeg interface, a strip of rows at a time: the image is
// never held whole, and libjpeg's own memory is held to what the memory budget let it have. A
// progressive or multi-scan file needs a buffer of all its coefficients (two bytes a sample, some
// 1.5 GB for a 16 384² colour image); that buffer is counted under the budget before decoding
// starts, and libjpeg may allocate no more than it, so a file that asks for more fails with
// std::bad_alloc like any allocation past the budget. Warnings fail the image, and a progressive
// file may have at most 500 scans (each a pass over every coefficient).
#pragma once

#include <span>

#include "sdk/substitute/images/image_codec.h"

namespace substitute {

// The pixels are those of TurboJPEG's tjDecompress2 into RGB with its accurate DCT, at 1 /
// `scaleDenominator` of the image's size (1, 2, 4 or 8): a check of the whole data decodes it at an
// eighth, under the same counting.
[[nodiscard]] ImageDecode DecodeJpegRows(std::span<const unsigned char> bytes, RowSink& sink, int scaleDenominator = 1);
[[nodiscard]] ImageDecode DecodeJpeg(std::span<const unsigned char> bytes, RgbImage& out);

}  // namespace substitute
