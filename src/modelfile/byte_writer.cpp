/*
 * Encodes values as little-endian bytes into one block of 65,536 bytes and hands the block to the
 * stream when it has no room for more. All methods share used_, the number of bytes waiting in the
 * block, so the output keeps the order of the calls. The last bytes reach the stream only at Flush
 * or in the destructor.
 */
#include "modelfile/byte_writer.h"

#include <algorithm>
#include <cstring>

namespace talvorin {

void ByteWriter::Bytes(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // Raw bytes may be split between blocks: with 6 bytes free and n = 10, 6 are copied, the block
    // is flushed and the other 4 follow.
    if (used_ == buffer_.size()) Flush();
    const std::size_t chunk = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, p, chunk);
    used_ += chunk;
    p += chunk;
    n -= chunk;
  }
}

void ByteWriter::Vertices(const Vertex* vertices, std::size_t count) {
  while (count > 0) {
    // A vertex is never split. Flushing when fewer than 56 bytes are free keeps n at 1 or more, so
    // the loop ends; an empty block takes 1170 vertices and leaves 16 bytes unused.
    if (buffer_.size() - used_ < kVertexBytesOnFile) Flush();
    const std::size_t n = std::min(count, (buffer_.size() - used_) / kVertexBytesOnFile);
    unsigned char* p = buffer_.data() + used_;
    for (std::size_t i = 0; i < n; ++i, p += kVertexBytesOnFile) {
      const Vertex& v = vertices[i];
      const float entry[14] = {v.position.x,  v.position.y,  v.position.z,  v.normal.x,    v.normal.y,
                               v.normal.z,    v.auxiliary.x, v.auxiliary.y, v.auxiliary.z, v.auxiliary.x,
                               v.auxiliary.y, v.auxiliary.z, v.uv.x,        v.uv.y};
      for (std::size_t k = 0; k < 14; ++k) le::PutF32(p + 4 * k, entry[k]);
    }
    used_ += n * kVertexBytesOnFile;
    vertices += n;
    count -= n;
  }
}

void ByteWriter::I32s(const std::int32_t* values, std::size_t count) {
  while (count > 0) {
    if (buffer_.size() - used_ < 4) Flush();
    const std::size_t n = std::min(count, (buffer_.size() - used_) / 4);
    unsigned char* p = buffer_.data() + used_;
    for (std::size_t i = 0; i < n; ++i) le::PutI32(p + 4 * i, values[i]);
    used_ += 4 * n;
    values += n;
    count -= n;
  }
}

void ByteWriter::Text(const TextField& field) {
  unsigned char* p = Room(kTextBytesOnFile);
  for (std::size_t i = 0; i < kTextUnitsOnFile; ++i) le::PutU16(p + 2 * i, static_cast<std::uint16_t>(field[i]));
}

void ByteWriter::Flush() {
  if (used_ == 0) return;
  out_.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(used_));
  used_ = 0;
}

}  // namespace talvorin
