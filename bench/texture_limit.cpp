// texture_limit THREADS IMAGE...: the limit of texture conversion on this machine: decodes each
// image (libjpeg-turbo for JPEG, libpng for PNG, whole images as the converter decodes them),
// encodes it as the converter's texture files are encoded (libjpeg-turbo, quality 95, 4:4:4,
// accurate DCT) and writes it to a file, as any converter must (IMAGE.limit.jpg), THREADS images
// at a time.
#include <png.h>
#include <turbojpeg.h>

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// As the converter asks libpng for 8-bit RGB: 16-bit samples cut, palettes and grey spread, alpha
// dropped; the whole image at once.
bool DecodePng(const std::string& bytes, std::vector<unsigned char>& pixels, int& width, int& height) {
  struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
  } reader{&bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep into, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (r->bytes->size() - r->at < length) png_error(p, "short");
    std::memcpy(into, r->bytes->data() + r->at, length);
    r->at += length;
  });
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  pixels.resize(std::size_t{3} * width * height);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = pixels.data() + std::size_t{3} * width * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool Convert(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::vector<unsigned char> pixels;
  int width = 0, height = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() > 3 && data[0] == 0xFF && data[1] == 0xD8) {
    tjhandle d = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(d, data, bytes.size(), &width, &height, &subsampling, &colourspace) == 0;
    if (ok) {
      pixels.resize(std::size_t{3} * width * height);
      ok = tjDecompress2(d, data, bytes.size(), pixels.data(), width, 0, height, TJPF_RGB, TJFLAG_ACCURATEDCT) == 0;
    }
    tjDestroy(d);
    if (!ok) return false;
  } else if (!DecodePng(bytes, pixels, width, height)) {
    return false;
  }
  tjhandle c = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool ok = tjCompress2(c, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95,
                              TJFLAG_ACCURATEDCT) == 0;
  if (ok) {
    std::ofstream(file + ".limit.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
  }
  tjFree(jpeg);
  tjDestroy(c);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: texture_limit THREADS IMAGE...\n");
    return 2;
  }
  const int threads = std::stoi(argv[1]);
  std::vector<std::string> files(argv + 2, argv + argc);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < files.size();) {
        if (!Convert(files[i])) failed = true;
      }
    });
  }
  for (auto& thread : pool) thread.join();
  return failed ? 1 : 0;
}
