// Helpers for the tests that build scenes with our substitute SDK.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "sdk/substitute/scene/scene.h"
#include "test_support.h"
#include "walk/skp_exporter.h"

namespace talvorin::test {

// A scene from its description; fails the test when it does not load.
std::unique_ptr<substitute::Scene> LoadScene(const std::string& json, const std::filesystem::path& base = ".");

// Walks the whole scene from its top level with the base transform and no material.
void WalkScene(SKPExporter& exporter, substitute::Scene& scene);

}  // namespace talvorin::test
