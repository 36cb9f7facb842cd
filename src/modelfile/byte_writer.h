// Buffered little-endian output to a stream: values are encoded into a block that goes to the
// stream whole, so large meshes cost a few hundred writes, not one per number. Once a file
// outgrows one block, full blocks are handed to a thread of its own that writes them while the
// next is encoded: handing the bytes to the system is most of the model file's cost, and it then
// runs beside the encoding instead of after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "base/numbers/little_endian.h"
#include "modelfile/model_records.h"

namespace talvorin {

class ByteWriter {
 public:
  explicit ByteWriter(std::ostream& out);
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  // Flushes, and waits for every block to be written.
  ~ByteWriter();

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
  // Everything so far reaches the stream before it returns.
  void Flush();

  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

 private:
  unsigned char* Room(std::size_t n) {
    if (used_ + n > kBlockBytes) Hand();
    unsigned char* p = block_.get() + used_;
    used_ += n;
    return p;
  }
  // Passes the full block on, to the writing thread where it can have one, and starts another.
  void Hand();
  void WaitForWriter(std::unique_lock<std::mutex>& lock);
  void WriteBlocks();

  std::ostream& out_;
  std::unique_ptr<unsigned char[]> block_;  // being filled
  std::size_t used_ = 0;

  // The writing thread's side, guarded by mutex_: the block it writes and its length (0: idle).
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<unsigned char[]> writing_;
  std::size_t writingBytes_ = 0;
  std::exception_ptr writeError_;  // what the stream threw there, for the encoding thread
  bool stop_ = false;
  bool noThread_ = false;  // none could be started: blocks are written here
  std::thread writer_;
};

}  // namespace talvorin
