/*
 * Packs numbers into one memory block and passes it to the stream when the next value no longer
 * fits. The first such hand-over starts a writing thread; from then on two blocks trade places,
 * one being filled while the other is written. The stream has one user at a time: the encoding
 * thread writes to it only when no thread could be started or after waiting for the writer to go
 * idle. Bytes therefore leave in the order they were encoded, and an exception from the stream
 * surfaces at a later hand-over or flush.
 */
#include "modelfile/byte_writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

namespace talvorin {
namespace {

// On a little-endian host the file's numbers are the memory's bytes.
constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;
// The little-endian path of Vertices copies raw memory by these offsets: bytes 0 to 35 in one
// piece, then 12 from offset 24 and 8 from offset 36. Padding or reordered fields would shift what
// lands in the file.
static_assert(sizeof(Vertex) == 44 && offsetof(Vertex, auxiliary) == 24 && offsetof(Vertex, uv) == 36,
              "a vertex is eleven floats without padding");

}  // namespace

ByteWriter::ByteWriter(std::ostream& out) : out_(out), block_(new unsigned char[kBlockBytes]) {}

ByteWriter::~ByteWriter() {
  try {
    Flush();
  } catch (...) {
    // A stream that throws on the last block cannot say so from a destructor; the writing thread
    // is joined all the same.
  }
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }
}

void ByteWriter::Bytes(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // A full block is handed on only when more bytes follow, so output of exactly 262144 bytes
    // never starts the thread.
    if (used_ == kBlockBytes) Hand();
    const std::size_t chunk = std::min(n, kBlockBytes - used_);
    std::memcpy(block_.get() + used_, p, chunk);
    used_ += chunk;
    p += chunk;
    n -= chunk;
  }
}

void ByteWriter::Vertices(const Vertex* vertices, std::size_t count) {
  while (count > 0) {
    // A vertex is never split across blocks. An empty block takes 262144 / 56 = 4681 vertices, and
    // its last 8 bytes stay unused unless smaller values follow.
    if (kBlockBytes - used_ < kVertexBytesOnFile) Hand();
    const std::size_t n = std::min(count, (kBlockBytes - used_) / kVertexBytesOnFile);
    unsigned char* p = block_.get() + used_;
    for (std::size_t i = 0; i < n; ++i, p += kVertexBytesOnFile) {
      const Vertex& v = vertices[i];
      if constexpr (kHostIsLittleEndian) {
        std::memcpy(p, &v, 36);                 // position, normal, auxiliary
        std::memcpy(p + 36, &v.auxiliary, 12);  // the auxiliary vector again
        std::memcpy(p + 48, &v.uv, 8);
      } else {
        const float entry[14] = {v.position.x,  v.position.y,  v.position.z,  v.normal.x,    v.normal.y,
                                 v.normal.z,    v.auxiliary.x, v.auxiliary.y, v.auxiliary.z, v.auxiliary.x,
                                 v.auxiliary.y, v.auxiliary.z, v.uv.x,        v.uv.y};
        for (std::size_t k = 0; k < 14; ++k) le::PutF32(p + 4 * k, entry[k]);
      }
    }
    used_ += n * kVertexBytesOnFile;
    vertices += n;
    count -= n;
  }
}

void ByteWriter::I32s(const std::int32_t* values, std::size_t count) {
  while (count > 0) {
    if (kBlockBytes - used_ < 4) Hand();
    const std::size_t n = std::min(count, (kBlockBytes - used_) / 4);
    unsigned char* p = block_.get() + used_;
    if constexpr (kHostIsLittleEndian) {
      std::memcpy(p, values, 4 * n);
    } else {
      for (std::size_t i = 0; i < n; ++i) le::PutI32(p + 4 * i, values[i]);
    }
    used_ += 4 * n;
    values += n;
    count -= n;
  }
}

void ByteWriter::Text(const TextField& field) {
  unsigned char* p = Room(kTextBytesOnFile);
  if constexpr (kHostIsLittleEndian) {
    std::memcpy(p, field.data(), kTextBytesOnFile);
  } else {
    for (std::size_t i = 0; i < kTextUnitsOnFile; ++i) le::PutU16(p + 2 * i, static_cast<std::uint16_t>(field[i]));
  }
}

void ByteWriter::WaitForWriter(std::unique_lock<std::mutex>& lock) {
  // Returns at once when no thread was ever started, since the length is then still 0.
  changed_.wait(lock, [this] { return writingBytes_ == 0; });
  // What the stream threw on the writing thread is thrown here, as it would have been in turn.
  if (writeError_) std::rethrow_exception(std::exchange(writeError_, nullptr));
}

void ByteWriter::Hand() {
  if (used_ == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!writer_.joinable() && !noThread_) {
    try {
      writing_.reset(new unsigned char[kBlockBytes]);
      writer_ = std::thread([this] { WriteBlocks(); });
    } catch (const std::exception&) {
      noThread_ = true;  // no memory or thread to spare: the blocks are written in turn, here
    }
  }
  if (noThread_) {
    lock.unlock();
    out_.write(reinterpret_cast<const char*>(block_.get()), static_cast<std::streamsize>(used_));
    used_ = 0;
    return;
  }
  // The writer reads its block without the lock, so the swap must wait until it is idle.
  WaitForWriter(lock);
  std::swap(block_, writing_);
  writingBytes_ = used_;
  used_ = 0;
  changed_.notify_all();
}

void ByteWriter::WriteBlocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return writingBytes_ > 0 || stop_; });
    // Stopping counts only once no block is pending: one handed over before the stop is still
    // written.
    if (writingBytes_ == 0) return;
    const std::size_t bytes = writingBytes_;
    const unsigned char* block = writing_.get();  // the encoding thread swaps it only once this one is idle
    lock.unlock();
    std::exception_ptr error;
    try {
      out_.write(reinterpret_cast<const char*>(block), static_cast<std::streamsize>(bytes));
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    // Stored under the same lock that marks the block done, so whoever sees the writer idle also
    // sees its error.
    writeError_ = error;
    writingBytes_ = 0;
    changed_.notify_all();
  }
}

void ByteWriter::Flush() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The pending block precedes this one in the file, so it must be out first.
    WaitForWriter(lock);
  }
  if (used_ == 0) return;
  out_.write(reinterpret_cast<const char*>(block_.get()), static_cast<std::streamsize>(used_));
  used_ = 0;
}

}  // namespace talvorin
