// Expected pixels for the decoders' tests, written as colours.
#pragma once

#include <vector>

namespace substitute::test {

struct Rgb {
  unsigned char r, g, b;
};

// The colours as an RgbImage holds them: r, g, b, pixel after pixel.
inline std::vector<unsigned char> Flat(const std::vector<Rgb>& colours) {
  std::vector<unsigned char> flat;
  for (const Rgb& c : colours) flat.insert(flat.end(), {c.r, c.g, c.b});
  return flat;
}

}  // namespace substitute::test
