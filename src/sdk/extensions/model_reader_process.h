// Windows: the converter reads open formats in a process of its own, which is this program started
// again in reader mode. Our SDK layer adds this call for that; the vendor's SDK reads its files
// itself and has no such mode.
#pragma once

#include <optional>

namespace talvorin {

// Called first thing by the program. Where its command line makes it a reader's process, reads
// the model it names, hands the scene back to the program that started it, and returns the exit
// status to end with; otherwise returns nothing (and lets this program start such processes).
[[nodiscard]] std::optional<int> RunAsModelReaderIfAsked();

}  // namespace talvorin
