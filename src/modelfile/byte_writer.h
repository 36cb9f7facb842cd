// Buffered little-endian output to a stream: values are encoded into a block that goes to the
// stream whole, so large meshes cost a few hundred writes, not one per number.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "base/numbers/little_endian.h"
#include "modelfile/model_records.h"

namespace talvorin {

class ByteWriter {
 public:
  explicit ByteWriter(std::ostream& out) : out_(out) {}
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ~ByteWriter() { Flush(); }

  void Bytes(const void* data, std::size_t n);
  void U32(std::uint32_t v) { le::PutU32(Room(4), v); }
  void I32(std::int32_t v) { le::PutI32(Room(4), v); }
  void F32(float v) { le::PutF32(Room(4), v); }
  // Vertices as the file holds them: position, normal, the auxiliary vector twice, texture
  // coordinates, 56 bytes in all.
  void Vertices(const Vertex* vertices, std::size_t count);
  void I32s(const std::int32_t* values, std::size_t count);
  // The first 512 code units of a text field: the file holds 1024 bytes of each.
  void Text(const TextField& field);
  void Flush();

 private:
  unsigned char* Room(std::size_t n) {
    if (used_ + n > buffer_.size()) Flush();
    unsigned char* p = buffer_.data() + used_;
    used_ += n;
    return p;
  }

  std::ostream& out_;
  std::array<unsigned char, 1 << 16> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace talvorin
