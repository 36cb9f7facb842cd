/*
 * Makes and reads the fixed-size text fields and sets the starting values of mesh and model
 * records. Text is cut to 1023 units on the way in, so a zero always follows it, and reading stops
 * at the first zero.
 */
#include "modelfile/model_records.h"

#include <algorithm>
#include <cstring>

namespace talvorin {

TextField MakeTextField(std::u16string_view text) {
  TextField field{};
  const std::size_t n = std::min(text.size(), kTextFieldLength - 1);
  std::copy_n(text.begin(), n, field.begin());
  return field;
}

std::u16string_view TextOf(const TextField& field) {
  // A field without a zero makes find return the end, so the view then covers all 1024 units.
  const auto end = std::find(field.begin(), field.end(), u'\0');
  return std::u16string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

std::u16string_view FieldText(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kTextFieldLength - 1));
  // Without a zero, find returns npos, the largest size, and the min keeps the whole text.
  return text.substr(0, std::min(text.size(), text.find(u'\0')));
}

MeshData::MeshData()
    : normalMapName(MakeTextField(u"NormalMap.jpg")),
      specularMapName(MakeTextField(u"SpecularMap.jpg")),
      materialTypeName(MakeTextField(u"MaterialType.jpg")),
      meshName(MakeTextField(u"MeshName.jpg")) {
  for (std::size_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<float>(i);
}

BinaryModel MakeEmptyModel() {
  BinaryModel model;
  std::memcpy(model.magic.data(), kMagic, kMagicLength);
  model.version = kModelVersion;
  return model;
}

}  // namespace talvorin
