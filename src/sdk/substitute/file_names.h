// File-name handling shared by the substitute's loaders: the project's own, from base.
#pragma once

#include "base/text.h"

namespace substitute {

using talvorin::LowerAscii;
using talvorin::LowerExtension;
using talvorin::PathFromUtf8;

}  // namespace substitute
