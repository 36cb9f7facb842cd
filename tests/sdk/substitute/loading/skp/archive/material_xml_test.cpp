// The material files of SketchUp 2021+ files: what is taken from them, and the files refused.
#include <gtest/gtest.h>

#include <cmath>

#include "sdk/substitute/loading/skp/archive/material_xml.h"

namespace talvorin {
namespace {

// Puts attributes and inside into the XML as they are, without escaping, so callers pass
// well-formed pieces with their own quotes. The name is fixed to Wood, which the checks below rely
// on.
std::string Material(const std::string& attributes, const std::string& inside = "") {
  return "<?xml version=\"1.0\"?><materialDocument xmlns:mat=\"http://sketchup.google.com/schemas/sketchup/1.0/"
         "material\"><mat:material name=\"Wood\" " +
         attributes + ">" + inside + "</mat:material></materialDocument>";
}

TEST(MaterialXml, TakesColourOpacityAndTexture) {
  struct Case {
    std::string text;
    // Red, green, blue, alpha; a channel the file leaves out is expected as 255. A trans of 0.25
    // gives (1 - 0.25) * 255 = 191.25, expected as 191.
    SUColor color;
    std::string textureFile;  // empty: untextured
    // 1 where the file gives no usable scale, as for 0 and nan below. A scale that can be used is
    // kept even when the material ends up untextured.
    double xScale, yScale;
  };
  const std::string texture = "<mat:texture textureFilename=\"wood.jpg\" xScale=\"48\" yScale=\"24\"/>";
  const std::vector<Case> cases = {
      {Material("colorRed=\"10\" colorGreen=\"20\" colorBlue=\"30\""), {10, 20, 30, 255}, "", 1, 1},
      // Transparency counts only where useTrans says so, and is 1 - opacity.
      {Material("colorRed=\"10\" trans=\"0.25\" useTrans=\"1\""), {10, 255, 255, 191}, "", 1, 1},
      {Material("colorRed=\"10\" trans=\"0.25\" useTrans=\"0\""), {10, 255, 255, 255}, "", 1, 1},
      // Colours out of range or not numbers keep the default.
      {Material("colorRed=\"300\" colorGreen=\"x\" colorBlue=\"-1\""), {255, 255, 255, 255}, "", 1, 1},
      {Material("hasTexture=\"1\"", texture), {255, 255, 255, 255}, "wood.jpg", 48, 24},
      // A texture element without hasTexture, or hasTexture without an image name: untextured.
      {Material("", texture), {255, 255, 255, 255}, "", 48, 24},
      {Material("hasTexture=\"1\"", "<mat:texture xScale=\"0\" yScale=\"nan\"/>"), {255, 255, 255, 255}, "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const auto material = substitute::ReadMaterialXml(c.text, why);
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(material.has_value()) << why;
    EXPECT_EQ(material->name, "Wood");
    EXPECT_EQ(material->color.red, c.color.red);
    EXPECT_EQ(material->color.green, c.color.green);
    EXPECT_EQ(material->color.blue, c.color.blue);
    EXPECT_EQ(material->color.alpha, c.color.alpha);
    // An untextured material compares as an empty name, so whatever textureFile holds then does
    // not matter.
    EXPECT_EQ(material->textured ? material->textureFile : "", c.textureFile);
    EXPECT_EQ(material->xScale, c.xScale);
    EXPECT_EQ(material->yScale, c.yScale);
  }
}

TEST(MaterialXml, RefusesWhatIsNotAMaterialFile) {
  struct Case {
    std::string text;
    // Empty where the wording is not pinned down: the refusal must then still give some reason.
    std::string why;
  };
  // In the last case each entity repeats the one before ten times: b is 100 characters, c 1000,
  // and so on up to i with 1 000 000 000.
  const std::vector<Case> cases = {
      {"<materialDocument><mat:material name=\"a\">", "a material file is not well-formed XML (no element found at line 1)"},
      {"<materialDocument/>", "a material file describes no material"},
      {"", "a material file is not well-formed XML (no element found at line 1)"},
      // An entity that expands a billion times: expat refuses it.
      {"<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
       "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
       "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><d>&i;</d>",
       ""},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a reason left by an earlier one cannot satisfy the checks.
    std::string why;
    EXPECT_FALSE(substitute::ReadMaterialXml(c.text, why).has_value()) << c.text;
    if (!c.why.empty()) {
      EXPECT_EQ(why, c.why);
    }
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace talvorin
