// The vendor's SDK reads its files in the converter's own process: there is no reader mode.
#include "sdk/extensions/model_reader_process.h"

namespace talvorin {

std::optional<int> RunAsModelReaderIfAsked() { return std::nullopt; }

}  // namespace talvorin
