// What a message box shows of a message: its text and the list below it, fitted to the screen.
// A box grows with its longest line and its lines, and a name from a model can be of any length
// (a material's name of 100 000 letters made a box eight times the screen's width): each line is
// broken into pieces a box can hold, and the lines past a screenful are left out.
#pragma once

#include <cstddef>
#include <string>

#include "app/job/platform.h"

namespace talvorin {

// A line's most characters: some 700 pixels of the box's font, within any screen's work area.
constexpr std::size_t kBoxLineLength = 100;
// The most lines: with the box's frame and button, within a 768-pixel-high screen.
constexpr std::size_t kBoxLines = 24;

// The text, then a blank line and the list where there is one; a line longer than
// kBoxLineLength is broken, never within a surrogate pair, and after kBoxLines lines "…" ends it.
[[nodiscard]] std::u16string BoxText(const Message& message);

}  // namespace talvorin
