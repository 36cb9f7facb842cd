// make_texture_models FOLDER: the benchmark's textured models, with photo-like images (smooth
// shapes, edges and fine grain, so that they compress as photographs do rather than to nothing):
//   tex40png.json   40 materials, each its own 2048 x 2048 PNG (png/NN.png)
//   tex10jpg.json   10 materials, each its own 8192 x 8192 baseline JPEG (jpg/NN.jpg)
//   tex16k.json     three materials on one 16384 x 16384 PNG (big.png)
// Each material colours one face, so that every texture is written. The same bytes on every run.
#include <png.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Image `seed`, 8-bit RGB, a row at a time: waves made of per-column and per-row tables (cheap
// enough for 16384 x 16384), a disc with a hard edge, and grain from a hash.
class Photo {
 public:
  Photo(int seed, int side) : seed_(seed), side_(side) {
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < side; ++i) {
        const double f = double(i) / side;
        waveX_[c].push_back(std::sin(6.0 * f + 2.0 * c + seed));
        waveY_[c].push_back(std::cos(4.0 * f - c));
        fineX_[c].push_back(std::sin(90.0 * f + c));
        fineY_[c].push_back(std::cos(70.0 * f * (1 + c)));
      }
    }
  }

  void Row(int y, unsigned char* row) const {
    const double fy = double(y) / side_;
    for (int x = 0; x < side_; ++x) {
      const double fx = double(x) / side_;
      std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                        static_cast<std::uint32_t>(seed_) * 83492791u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      const int grain = static_cast<int>(h % 13) - 6;
      const double dx = fx - 0.3 - 0.05 * (seed_ % 5);
      const double dy = fy - 0.6;
      const bool inDisc = dx * dx + dy * dy < 0.04;
      for (int c = 0; c < 3; ++c) {
        const double wave = 110 + 70 * waveX_[c][x] * waveY_[c][y] + 30 * fineX_[c][x] * fineY_[c][y];
        const double disc = inDisc ? (c == seed_ % 3 ? 60.0 : -30.0) : 0.0;
        const int v = static_cast<int>(wave + disc) + grain;
        row[3 * x + c] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }

 private:
  int seed_;
  int side_;
  std::vector<double> waveX_[3], waveY_[3], fineX_[3], fineY_[3];
};

bool WritePng(const std::filesystem::path& file, int seed, int side) {
  FILE* out = std::fopen(file.string().c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_compression_level(png, 3);  // quick to make; decoding costs the same
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(std::size_t{3} * side);
  const Photo photo(seed, side);
  for (int y = 0; y < side; ++y) {
    photo.Row(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

// As a camera writes it: baseline, quality 90, 4:2:0.
bool WriteJpeg(const std::filesystem::path& file, int seed, int side) {
  std::vector<unsigned char> pixels(std::size_t{3} * side * side);
  const Photo photo(seed, side);
  for (int y = 0; y < side; ++y) photo.Row(y, pixels.data() + std::size_t{3} * side * y);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool made = tjCompress2(handle, pixels.data(), side, 0, side, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0;
  tjDestroy(handle);
  if (!made) return false;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
  tjFree(jpeg);
  return true;
}

// A scene whose materials each colour one square face, side by side.
void WriteScene(const std::filesystem::path& file, const std::vector<std::string>& images) {
  std::string json = R"({"materials": [)";
  for (std::size_t i = 0; i < images.size(); ++i) {
    json += (i ? "," : "") + std::string(R"({"name": "m)") + std::to_string(i) + R"(", "texture": {"file": ")" +
            images[i] + R"("}})";
  }
  json += R"(], "entities": {"faces": [)";
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string x0 = std::to_string(i * 12);
    const std::string x1 = std::to_string(i * 12 + 10);
    json += (i ? "," : "") + std::string(R"({"outer": [[)") + x0 + ",0,0],[" + x1 + ",0,0],[" + x1 + ",10,0],[" + x0 +
            R"(,10,0]], "front": {"material": "m)" + std::to_string(i) + R"("}})";
  }
  json += "]}}\n";
  std::ofstream(file) << json;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_texture_models FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder / "png");
  std::filesystem::create_directories(folder / "jpg");
  std::vector<std::string> pngs, jpgs;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "png/%02d.png", i);
    if (!WritePng(folder / name, i, 2048)) return 1;
    pngs.push_back(name);
  }
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "jpg/%02d.jpg", i);
    if (!WriteJpeg(folder / name, 100 + i, 8192)) return 1;
    jpgs.push_back(name);
  }
  if (!WritePng(folder / "big.png", 7, 16384)) return 1;
  WriteScene(folder / "tex40png.json", pngs);
  WriteScene(folder / "tex10jpg.json", jpgs);
  WriteScene(folder / "tex16k.json", {"big.png", "big.png", "big.png"});
  return 0;
}
