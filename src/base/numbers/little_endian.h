// Little-endian numbers and text, whatever the host's byte order: the model file's, glTF's headers
// and SketchUp files.
#pragma once

#include <cstdint>
#include <cstring>

namespace talvorin::le {

// Shifting the value instead of copying its memory keeps the result independent of the host:
// 0x11223344 is stored as 44 33 22 11. The caller provides four writable bytes, at any alignment.
inline void PutU32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline void PutI32(unsigned char* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

inline void PutF32(unsigned char* p, float v) {
  // The bits go through memcpy because reading a float through an integer pointer is undefined;
  // 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(p, bits);
}

inline void PutU16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline std::uint32_t GetU32(const unsigned char* p) {
  // Each byte is widened before its shift: left alone it promotes to int, where a top byte of 0x80
  // or more shifted by 24 would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::int32_t GetI32(const unsigned char* p) { return static_cast<std::int32_t>(GetU32(p)); }

inline std::uint64_t GetU64(const unsigned char* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | static_cast<std::uint64_t>(GetU32(p + 4)) << 32;
}

inline float GetF32(const unsigned char* p) {
  const std::uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline double GetF64(const unsigned char* p) {
  const std::uint64_t bits = GetU64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline std::uint16_t GetU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace talvorin::le
