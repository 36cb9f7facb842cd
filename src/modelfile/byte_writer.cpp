#include "modelfile/byte_writer.h"

#include <cstring>

namespace talvorin {

void ByteWriter::Bytes(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (used_ == buffer_.size()) Flush();
    const std::size_t chunk = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, p, chunk);
    used_ += chunk;
    p += chunk;
    n -= chunk;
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
