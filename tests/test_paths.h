// Where the tests find their data and the programs they run. The values are made by the build in a
// file of their own, so that no compile line holds a path of this checkout and a fresh clone's
// test files compile to what a compiler cache already holds.
#pragma once

namespace talvorin::test::paths {

extern const char* const kFixtures;      // tests/fixtures
extern const char* const kExamples;      // examples
extern const char* const kSharedModels;  // ../shared/models, which may be absent
extern const char* const kImportExe;     // talvorin-import, where the substitute is built
extern const char* const kTaltInfoExe;   // talt-info, likewise

}  // namespace talvorin::test::paths
