/*
 * Turns the XML text of one material into a MaterialXml by streaming it through expat. The start
 * and end callbacks share one Reading, passed as user data, which tracks nesting depth and
 * collects attribute values as elements open. Only the first material element counts, along with
 * the texture and image elements at fixed depths below it. What depends on several attributes or
 * elements, the opacity and whether the material is textured, is settled once parsing has
 * succeeded.
 */
#include "sdk/substitute/loading/skp/archive/material_xml.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace substitute {
namespace {

// Element names without their namespace prefix ("mat:material" is "material").
std::string_view LocalName(const XML_Char* name) {
  std::string_view full(name);
  const std::size_t colon = full.rfind(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// The whole text must be one finite number: "1.5" passes, while "1.5 " or an empty text gives
// nothing. The isfinite check is needed because from_chars also accepts "inf" and "nan".
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Rounds to the nearest whole value, so "127.6" gives 128; text that is unreadable or outside 0 to
// 255 gives `otherwise` instead of being clamped.
unsigned char Channel(std::string_view text, unsigned char otherwise) {
  const std::optional<double> value = Number(text);
  if (!value || *value < 0 || *value > 255) return otherwise;
  return static_cast<unsigned char>(std::lround(*value));
}

struct Reading {
  MaterialXml material;
  bool found = false;
  // Number of elements open around the current position; Start compares it before counting the new
  // element, so the root is at 0.
  int depth = 0;
  // Depth of the material element being read, or -1 outside it.
  int materialDepth = -1;
  // Kept as text until the parse ends, since useTrans may come before or after it among the
  // attributes.
  std::string trans;
  bool useTrans = false;
};

void OnMaterial(Reading& reading, const XML_Char** attributes) {
  reading.found = true;
  // Expat passes names and values alternately, ending with a null name, hence the step of two.
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view key = a[0];
    const std::string_view value = a[1];
    if (key == "name") reading.material.name = value;
    else if (key == "colorRed") reading.material.color.red = Channel(value, 255);
    else if (key == "colorGreen") reading.material.color.green = Channel(value, 255);
    else if (key == "colorBlue") reading.material.color.blue = Channel(value, 255);
    else if (key == "trans") reading.trans = value;
    else if (key == "useTrans") reading.useTrans = value == "1";
    else if (key == "hasTexture") reading.material.textured = value == "1";
  }
}

void OnTexture(Reading& reading, const XML_Char** attributes) {
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view key = a[0];
    const std::string_view value = a[1];
    if (key == "textureFilename") {
      reading.material.textureFile = value;
    } else if (key == "xScale" || key == "yScale") {
      const std::optional<double> scale = Number(value);
      // A missing, unreadable or non-positive scale leaves the default of 1.0.
      if (scale && *scale > 0) (key == "xScale" ? reading.material.xScale : reading.material.yScale) = *scale;
    }
  }
}

// The first of the texture's images: the one the material shows.
void OnImage(Reading& reading, const XML_Char** attributes) {
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    if (std::string_view(a[0]) == "path" && reading.material.imagePath.empty()) reading.material.imagePath = a[1];
  }
}

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = *static_cast<Reading*>(data);
  const std::string_view local = LocalName(name);
  // `found` stays set after the element closes, so a later material cannot overwrite the first.
  if (local == "material" && !reading.found) {
    reading.materialDepth = reading.depth;
    OnMaterial(reading, attributes);
  } else if (local == "texture" && reading.materialDepth >= 0 && reading.depth == reading.materialDepth + 1) {
    OnTexture(reading, attributes);
  } else if (local == "image" && reading.materialDepth >= 0 && reading.depth == reading.materialDepth + 3) {
    OnImage(reading, attributes);  // material > texture > images > image
  }
  ++reading.depth;
}

void XMLCALL End(void* data, const XML_Char*) {
  auto& reading = *static_cast<Reading*>(data);
  --reading.depth;
  // Start counted the element after noting its depth, so counting down first brings a material
  // noted at 0 back to 0 at its own end tag, not at a child's.
  if (reading.depth == reading.materialDepth) reading.materialDepth = -1;
}

}  // namespace

std::optional<MaterialXml> ReadMaterialXml(std::string_view text, std::string& why) {
  // XML_Parse takes its length as an int, so a longer text would not survive the cast below.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    why = "a material file is too large";
    return std::nullopt;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) throw std::bad_alloc();
  Reading reading;
  XML_SetUserData(parser, &reading);
  XML_SetElementHandler(parser, Start, End);
  // XML_TRUE marks this as the last piece, so a text that stops before its root closes is an
  // error.
  const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (status != XML_STATUS_OK) {
    // The message is built before the parser is freed, as the error code and line number are read
    // from it.
    why = std::string("a material file is not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(parser)) +
          " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
    XML_ParserFree(parser);
    return std::nullopt;
  }
  XML_ParserFree(parser);
  if (!reading.found) {
    why = "a material file describes no material";
    return std::nullopt;
  }
  // The stored value is transparency, and counts only where useTrans says so.
  if (reading.useTrans) {
    const std::optional<double> transparency = Number(reading.trans);
    if (transparency) {
      // A transparency of 0.25 gives opacity 0.75, and 191.25 rounds to alpha 191. Unreadable
      // transparency keeps the default alpha of 255.
      const double opacity = std::clamp(1.0 - *transparency, 0.0, 1.0);
      reading.material.color.alpha = static_cast<unsigned char>(std::lround(opacity * 255.0));
    }
  }
  // Whatever hasTexture said, a material with neither a file name nor an image path counts as
  // untextured.
  if (reading.material.textureFile.empty() && reading.material.imagePath.empty()) reading.material.textured = false;
  return reading.material;
}

}  // namespace substitute
