#include "sdk/substitute/images/jpeg_decode.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "base/memory/memory_budget.h"

namespace substitute {
namespace {

constexpr int kMaxScans = 500;
// Rows decoded and handed over at a time.
constexpr int kStripRows = 16;
// libjpeg's working memory beside the coefficient buffer: its tables and a few rows.
constexpr std::size_t kWorkingBytes = std::size_t{32} << 20;

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the
// setjmp in DecodeJpegRows. What changes after that setjmp and is used after the jump lives here,
// on the heap (a local variable changed between the two would be indeterminate after it).
struct Decoder {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  std::size_t counted = 0;  // bytes counted under the budget for libjpeg
  std::vector<unsigned char> strip;
  std::vector<JSAMPROW> rows = std::vector<JSAMPROW>(kStripRows);

  ~Decoder() {
    jpeg_destroy_decompress(&info);  // safe before jpeg_create_decompress too: nothing is freed
    talvorin::UncountBytes(counted);
  }

  [[noreturn]] static void Fail(j_common_ptr info) { std::longjmp(static_cast<Decoder*>(info->client_data)->jump, 1); }

  // A warning (data that ends early would be filled with grey) fails the image.
  static void Message(j_common_ptr info, int level) {
    if (level < 0) Fail(info);
  }

  static void Progress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) Fail(info);
  }
};

// The coefficient buffer of a file decoded in several scans: each component's blocks, rounded up
// to its sampling factors, 64 samples of two bytes each; none for a file of one scan.
std::size_t CoefficientBytes(j_decompress_ptr info) {
  if (!jpeg_has_multiple_scans(info)) return 0;
  std::size_t bytes = 0;
  for (int c = 0; c < info->num_components; ++c) {
    const jpeg_component_info& component = info->comp_info[c];
    const auto round = [](std::size_t n, int factor) {
      const auto f = static_cast<std::size_t>(factor > 0 ? factor : 1);
      return (n + f - 1) / f * f;
    };
    bytes += round(component.width_in_blocks, component.h_samp_factor) *
             round(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
  }
  return bytes;
}

class ImageCollector final : public RowSink {
 public:
  explicit ImageCollector(RgbImage& out) : out_(out) {}
  bool Begin(int width, int height) override {
    out_.width = width;
    out_.height = height;
    out_.pixels.clear();
    out_.pixels.reserve(std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return true;
  }
  bool Rows(const unsigned char* rows, int count) override {
    out_.pixels.insert(out_.pixels.end(), rows, rows + std::size_t{3} * static_cast<std::size_t>(out_.width) * count);
    return true;
  }

 private:
  RgbImage& out_;
};

}  // namespace

ImageDecode DecodeJpegRows(std::span<const unsigned char> bytes, RowSink& sink, int scaleDenominator) {
  if (bytes.size() > ULONG_MAX) return ImageDecode::NotAnImage;
  const auto decoder = std::make_unique<Decoder>();
  Decoder& d = *decoder;
  d.info.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = Decoder::Fail;
  d.errors.emit_message = Decoder::Message;
  d.errors.output_message = [](j_common_ptr) {};
  d.info.client_data = &d;
  d.progress.progress_monitor = Decoder::Progress;
  if (setjmp(d.jump)) return ImageDecode::NotAnImage;
  jpeg_create_decompress(&d.info);
  d.info.progress = &d.progress;
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return ImageDecode::NotAnImage;
  if (d.info.image_width == 0 || d.info.image_height == 0) return ImageDecode::NotAnImage;
  if (d.info.image_width > static_cast<JDIMENSION>(kMaxImageSide) ||
      d.info.image_height > static_cast<JDIMENSION>(kMaxImageSide)) {
    return ImageDecode::TooLarge;
  }
  d.info.out_color_space = JCS_RGB;
  d.info.dct_method = JDCT_ISLOW;
  d.info.scale_num = 1;
  d.info.scale_denom = static_cast<unsigned>(scaleDenominator);
  // Counted first (std::bad_alloc past the budget, before libjpeg takes any of it), then the most
  // libjpeg may have: past it, it fails rather than allocating more.
  const std::size_t coefficients = CoefficientBytes(&d.info);
  talvorin::CountBytes(coefficients);
  d.counted = coefficients;
  d.info.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(coefficients + kWorkingBytes, LONG_MAX));
  if (!jpeg_start_decompress(&d.info)) return ImageDecode::NotAnImage;
  const auto width = static_cast<std::size_t>(d.info.output_width);
  d.strip.resize(3 * width * kStripRows);
  for (int r = 0; r < kStripRows; ++r) d.rows[r] = d.strip.data() + 3 * width * r;
  if (!sink.Begin(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height))) {
    return ImageDecode::NotAnImage;
  }
  while (d.info.output_scanline < d.info.output_height) {
    JDIMENSION got = 0;
    while (got < kStripRows && d.info.output_scanline < d.info.output_height) {
      const JDIMENSION n = jpeg_read_scanlines(&d.info, d.rows.data() + got, kStripRows - got);
      if (n == 0) return ImageDecode::NotAnImage;
      got += n;
    }
    if (!sink.Rows(d.strip.data(), static_cast<int>(got))) return ImageDecode::NotAnImage;
  }
  (void)jpeg_finish_decompress(&d.info);
  return ImageDecode::Decoded;
}

ImageDecode DecodeJpeg(std::span<const unsigned char> bytes, RgbImage& out) {
  ImageCollector collector(out);
  return DecodeJpegRows(bytes, collector);
}

}  // namespace substitute
