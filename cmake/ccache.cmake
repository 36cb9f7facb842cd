# Every build compiles through ccache where it is installed, so that a build of code compiled
# before (another preset, a fresh clone, the stand-in vendor builds) is mostly lookups.
#
# The clone's own folder is the base folder: ccache hashes paths below it relative to the build
# folder, so two clones share their results. The working folder is not hashed into debug
# information for the same reason. The sloppiness lets it cache compiles that use a precompiled
# header (the tests' GoogleTest header); those are made with -include, which it can follow.
option(TALVORIN_CCACHE "Compile through ccache where it is installed" ON)
find_program(TALVORIN_CCACHE_PROGRAM ccache)
find_program(TALVORIN_ENV_PROGRAM env)
if(TALVORIN_CCACHE AND TALVORIN_CCACHE_PROGRAM AND TALVORIN_ENV_PROGRAM)
  set(TALVORIN_COMPILER_LAUNCHER
      "${TALVORIN_ENV_PROGRAM}" "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_NOHASHDIR=true"
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "${TALVORIN_CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${TALVORIN_COMPILER_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TALVORIN_COMPILER_LAUNCHER})
endif()
