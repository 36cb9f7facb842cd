// An input stream over bytes that are already in memory, for the scanners written against
// std::istream: a file read once is scanned without being read again or copied.
#pragma once

#include <istream>
#include <streambuf>
#include <string_view>

namespace talvorin {

class MemoryInput : private std::streambuf, public std::istream {
 public:
  explicit MemoryInput(std::string_view bytes) : std::istream(static_cast<std::streambuf*>(this)) {
    // The get area is only read from: the cast is what std::streambuf's interface asks for.
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

}  // namespace talvorin
