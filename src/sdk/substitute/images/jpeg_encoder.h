// JPEG encoding a strip of rows at a time, through libjpeg-turbo's libjpeg interface: an image is
// never held whole to be encoded, and the file grows in a string under the memory budget. The
// settings are the texture files' (quality 95, 4:4:4, accurate DCT, baseline), and the bytes are
// those of TurboJPEG's tjCompress2 with the same settings (a test holds them so), without the
// environment variables through which TurboJPEG would let the caller's environment change them.
#pragma once

#include <memory>
#include <string>

#include "sdk/substitute/images/image_codec.h"

namespace substitute {

class JpegEncoder final : public RowSink {
 public:
  JpegEncoder();
  ~JpegEncoder() override;
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Each false when the encoder failed; it is of no more use then. Begin, then Rows until every row
  // is in (8-bit RGB, `width` pixels each, top to bottom), then Finish, after which Take hands out
  // the file. Throws std::bad_alloc where the memory budget refuses the file's growth.
  [[nodiscard]] bool Begin(int width, int height) override;
  [[nodiscard]] bool Rows(const unsigned char* rows, int count) override;
  [[nodiscard]] bool Finish();
  [[nodiscard]] std::string Take();
  // libjpeg refused what it was given (as opposed to the rows never coming).
  [[nodiscard]] bool Failed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace substitute
