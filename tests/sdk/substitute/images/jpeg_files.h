// JPEG files for the tests, written through libjpeg: baseline or progressive, of any subsampling.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace substitute::test {

// A JPEG of a pattern, written through libjpeg: progressive or not, with `sampling` luma factors
// (2 x 2 is 4:2:0, 1 x 1 is 4:4:4), in colour or grey; a busy pattern, or a smooth one whose
// file (and the texture file made from it) is small.
inline std::vector<unsigned char> Jpeg(int width, int height, bool progressive, int sampling, bool grey = false,
                                       bool smooth = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  if (!grey) {
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = sampling;
  }
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width * info.input_components));
  while (info.next_scanline < info.image_height) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = static_cast<unsigned char>(smooth ? (i / 3 + info.next_scanline) / 32 % 256
                                                 : (i * 7 + info.next_scanline * 13) % 251);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> bytes(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace substitute::test
