// The start of a SketchUp file: two UTF-16 text records, "SketchUp Model" and the version of
// SketchUp that saved it in braces ("{17.0.18899}"). What follows depends on that version: up to
// SketchUp 2020 an object stream, from 2021 a ZIP archive. A file is told by these bytes, never by
// its name alone.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace substitute {

enum class SkpContainer {
  Stream,  // SketchUp 6 (2007) to 2020: one object stream
  Zip,     // SketchUp 2021 onward: a ZIP archive with model.dat and the materials
};

struct SkpHeader {
  std::string version;  // as the file gives it, "17.0.18899"
  int major = 0;        // 17; SketchUp 2017 (from 2013 the year is 2000 + major)
  SkpContainer container = SkpContainer::Stream;
  std::size_t bodyOffset = 0;  // where the text records end
};

// The newest SketchUp whose files the reader knows: a later version may have changed the bytes.
constexpr int kNewestSkpMajor = 26;
// SketchUp 6 is the oldest version whose files the reader knows.
constexpr int kOldestSkpMajor = 6;

// The header, or nothing when the bytes do not start as a SketchUp file does. A version outside
// the known ones is still given (major tells it); reading such a file is the caller's refusal.
[[nodiscard]] std::optional<SkpHeader> ReadSkpHeader(std::span<const unsigned char> bytes);

// The year SketchUp of this version came out: 2007 for SketchUp 6, 2017 for 17.
[[nodiscard]] int SkpYear(int major);

// "SketchUp 2017" or "SketchUp 6" for messages.
[[nodiscard]] std::string SkpVersionName(int major);

}  // namespace substitute
