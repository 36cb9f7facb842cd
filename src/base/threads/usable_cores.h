// How many cores this process may run on: the ones its CPU affinity allows (a container's share,
// or `taskset`), not every core of the machine, which is what std::thread::hardware_concurrency
// counts. Worker pools sized by the machine's count would crowd a two-core share with threads
// that each hold an image or a model.
#pragma once

namespace talvorin {

// At least 1.
[[nodiscard]] unsigned UsableCores();

}  // namespace talvorin
