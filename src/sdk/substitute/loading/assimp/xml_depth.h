// How deep the elements of an XML file nest, found by a scan that builds nothing. Assimp's XML
// readers recurse once per element level, so a file of a few megabytes of nested elements would
// take them past any stack; such files are refused before they are read.
#pragma once

#include <cstddef>
#include <istream>
#include <string_view>

namespace substitute {

// The file starts like an XML document: '<' after an optional byte order mark and white space.
[[nodiscard]] bool LooksLikeXml(std::string_view firstBytes);

// The deepest element nesting of the document, or limit + 1 as soon as it goes past `limit`.
[[nodiscard]] std::size_t XmlNestingDepth(std::istream& in, std::size_t limit);

}  // namespace substitute
