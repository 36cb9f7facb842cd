#include "sdk/substitute/images/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <new>

#include <jpeglib.h>

namespace substitute {

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the
// setjmp of the method that called libjpeg (each method has its own: a setjmp is only good in the
// frame that made it, so the few lines around it cannot move into a shared function). Those methods hold no object with a destructor between
// the two, and what the encoder owns lives in this state, released by its destructor.
struct JpegEncoder::State {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  jpeg_destination_mgr destination{};
  bool refused = false;  // the memory budget refused the file's growth
  bool failed = false;
  int width = 0;
  std::string file;
  unsigned char chunk[64 * 1024];

  static State& Of(j_compress_ptr info) { return *static_cast<State*>(info->client_data); }

  [[noreturn]] static void Fail(j_common_ptr info) {
    std::longjmp(static_cast<State*>(info->client_data)->jump, 1);
  }

  static void StartFile(j_compress_ptr info) {
    State& self = Of(info);
    self.destination.next_output_byte = self.chunk;
    self.destination.free_in_buffer = sizeof self.chunk;
  }

  // Appends to the file. Its growth may be refused by the memory budget: that becomes a libjpeg
  // error here (no exception may cross the C library, and the jump is made outside the handler),
  // and std::bad_alloc again once back in C++.
  static void Append(j_compress_ptr info, std::size_t bytes) {
    State& self = Of(info);
    try {
      self.file.append(reinterpret_cast<const char*>(self.chunk), bytes);
    } catch (const std::bad_alloc&) {
      self.refused = true;
    }
    if (self.refused) Fail(reinterpret_cast<j_common_ptr>(info));
  }

  static boolean Flush(j_compress_ptr info) {
    Append(info, sizeof Of(info).chunk);
    StartFile(info);
    return TRUE;
  }

  static void EndFile(j_compress_ptr info) { Append(info, sizeof Of(info).chunk - Of(info).destination.free_in_buffer); }
};

JpegEncoder::JpegEncoder() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.info.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = State::Fail;
  s.errors.output_message = [](j_common_ptr) {};
  s.info.client_data = &s;
  s.destination.init_destination = State::StartFile;
  s.destination.empty_output_buffer = State::Flush;
  s.destination.term_destination = State::EndFile;
  if (setjmp(s.jump)) {
    s.failed = true;
    return;
  }
  jpeg_create_compress(&s.info);
}

JpegEncoder::~JpegEncoder() { jpeg_destroy_compress(&state_->info); }

bool JpegEncoder::Begin(int width, int height) {
  State& s = *state_;
  if (s.failed || width <= 0 || height <= 0) {
    s.failed = true;
    return false;
  }
  if (setjmp(s.jump)) {
    s.failed = true;
    if (s.refused) throw std::bad_alloc();
    return false;
  }
  s.info.dest = &s.destination;
  s.info.image_width = static_cast<JDIMENSION>(width);
  s.info.image_height = static_cast<JDIMENSION>(height);
  s.info.input_components = 3;
  s.info.in_color_space = JCS_EXT_RGB;
  // As tjCompress2 sets them for quality 95, 4:4:4 and an accurate DCT.
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, kJpegQuality, TRUE);
  s.info.dct_method = JDCT_ISLOW;
  jpeg_set_colorspace(&s.info, JCS_YCbCr);
  for (int c = 0; c < 3; ++c) {
    s.info.comp_info[c].h_samp_factor = 1;
    s.info.comp_info[c].v_samp_factor = 1;
  }
  // A byte a pixel holds a photograph at this quality, mostly: the file then grows in place
  // instead of being copied at each doubling. Only so far: a large image of one colour takes a
  // few kilobytes, and reserving 256 MB for a 16384² one could have the memory budget refuse it.
  constexpr std::size_t kMostReserved = std::size_t{16} << 20;
  s.file.reserve(std::min(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kMostReserved));
  jpeg_start_compress(&s.info, TRUE);
  s.width = width;
  return true;
}

bool JpegEncoder::Rows(const unsigned char* rows, int count) {
  State& s = *state_;
  if (s.failed) return false;
  if (setjmp(s.jump)) {
    s.failed = true;
    if (s.refused) throw std::bad_alloc();
    return false;
  }
  for (int y = 0; y < count; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(rows + std::size_t{3} * static_cast<std::size_t>(s.width) * y);
    if (jpeg_write_scanlines(&s.info, &row, 1) != 1) {
      s.failed = true;
      return false;
    }
  }
  return true;
}

bool JpegEncoder::Finish() {
  State& s = *state_;
  if (s.failed) return false;
  if (setjmp(s.jump)) {
    s.failed = true;
    if (s.refused) throw std::bad_alloc();
    return false;
  }
  jpeg_finish_compress(&s.info);
  return true;
}

std::string JpegEncoder::Take() { return std::move(state_->file); }

bool JpegEncoder::Failed() const { return state_->failed; }

}  // namespace substitute
