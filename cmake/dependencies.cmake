# Header-only dependencies from Debian's packages. For a cross build the host's /usr/include must
# not be on the path (it holds glibc's headers), so each library's own folder is mirrored into
# the build tree and only that is added.
function(talvorin_header_library target header_dir)
  set(mirror "${CMAKE_BINARY_DIR}/third_party/${target}")
  get_filename_component(name "${header_dir}" NAME)
  if(NOT EXISTS "${mirror}/${name}")
    file(MAKE_DIRECTORY "${mirror}")
    file(CREATE_LINK "${header_dir}" "${mirror}/${name}" SYMBOLIC)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE "${mirror}")
endfunction()

find_path(TALVORIN_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
talvorin_header_library(talvorin_json "${TALVORIN_NLOHMANN_DIR}/nlohmann")

# stb makes and reads images in the tests and the benchmark only; the programs use the libraries
# below.
find_path(TALVORIN_STB_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH)
if(TALVORIN_STB_DIR)
  add_library(talvorin_stb STATIC EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/tests/stb_implementation.cpp")
  # Third-party code: its own warnings are not ours to fix.
  target_compile_options(talvorin_stb PRIVATE -w)
  set(stb_mirror "${CMAKE_BINARY_DIR}/third_party/stb")
  foreach(header stb_image.h stb_image_write.h)
    if(NOT EXISTS "${stb_mirror}/${header}")
      file(MAKE_DIRECTORY "${stb_mirror}")
      file(CREATE_LINK "${TALVORIN_STB_DIR}/${header}" "${stb_mirror}/${header}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(talvorin_stb SYSTEM PUBLIC "${stb_mirror}")
endif()

# Runs a script of ours that brings a library from Debian's sources (cross-built for Windows, or a
# header taken as it is) once per machine, later runs finding it in the cache, and sets `variable`
# to the folder it is installed in.
function(talvorin_cached_library script what variable)
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/${script}"
                  OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "${what} could not be brought from Debian's sources (scripts/${script})")
  endif()
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

# Texture images: libjpeg-turbo (its TurboJPEG interface, and its libjpeg one for encoding a strip
# of rows at a time), libpng and giflib. On Linux they are Debian's;
# for Windows scripts/windows-images cross-builds the same versions from Debian's source packages
# once per machine.
add_library(talvorin_images INTERFACE)
if(CMAKE_CROSSCOMPILING AND WIN32)
  talvorin_cached_library(windows-images "libjpeg-turbo and libpng for Windows" TALVORIN_WINDOWS_IMAGES)
  target_include_directories(talvorin_images SYSTEM INTERFACE "${TALVORIN_WINDOWS_IMAGES}/include")
  target_link_libraries(talvorin_images INTERFACE "${TALVORIN_WINDOWS_IMAGES}/lib/libturbojpeg.a"
                        "${TALVORIN_WINDOWS_IMAGES}/lib/libjpeg.a"
                        "${TALVORIN_WINDOWS_IMAGES}/lib/libpng16.a" "${TALVORIN_WINDOWS_IMAGES}/lib/libgif.a"
                        /usr/x86_64-w64-mingw32/lib/libz.a)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
  pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
  find_package(GIF 5 REQUIRED)  # giflib has no pkg-config file in Debian
  target_link_libraries(talvorin_images INTERFACE PkgConfig::TURBOJPEG PkgConfig::LIBJPEG PkgConfig::PNG GIF::GIF)
endif()

# Open 3D formats through Assimp, for our substitute SDK. On Linux it is Debian's; for Windows
# scripts/windows-assimp cross-builds the same version from Debian's source package once per
# machine and says where it is.
if(TALVORIN_SUBSTITUTE)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    talvorin_cached_library(windows-assimp "Assimp for Windows" TALVORIN_WINDOWS_ASSIMP)
    # Assimp's exported targets name minizip, its zip reader, without a path.
    add_library(minizip STATIC IMPORTED)
    set_target_properties(minizip PROPERTIES IMPORTED_LOCATION "${TALVORIN_WINDOWS_ASSIMP}/lib/libminizip.a")
    find_package(assimp CONFIG REQUIRED PATHS "${TALVORIN_WINDOWS_ASSIMP}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  else()
    find_package(assimp CONFIG QUIET)
  endif()
endif()

# cgltf, which reads most glTF files into the scene Assimp would make of them, faster: one header
# from Debian's meshoptimizer source (scripts/cgltf), for every build that reads open formats.
# RapidJSON, the JSON parser Assimp's glTF reader is built on, checks beforehand that a file's JSON
# is what that reader takes.
if(TALVORIN_SUBSTITUTE AND assimp_FOUND)
  talvorin_cached_library(cgltf "cgltf" TALVORIN_CGLTF_DIR)
  add_library(talvorin_cgltf INTERFACE)
  target_include_directories(talvorin_cgltf SYSTEM INTERFACE "${TALVORIN_CGLTF_DIR}")
  find_path(TALVORIN_RAPIDJSON_DIR rapidjson/reader.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  talvorin_header_library(talvorin_rapidjson "${TALVORIN_RAPIDJSON_DIR}/rapidjson")
endif()

# SketchUp 2021+ files: a ZIP archive (minizip, from Debian's zlib source, finds the entries;
# libdeflate inflates them) with XML material files (expat). On Linux they are Debian's packages;
# for Windows scripts/windows-skp cross-builds the same versions from Debian's source packages
# once per machine.
if(TALVORIN_SUBSTITUTE)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    talvorin_cached_library(windows-skp "expat, minizip and libdeflate for Windows" TALVORIN_WINDOWS_SKP)
    add_library(talvorin_skp_libraries INTERFACE)
    target_include_directories(talvorin_skp_libraries SYSTEM INTERFACE "${TALVORIN_WINDOWS_SKP}/include"
                               "${TALVORIN_WINDOWS_SKP}/include/minizip")
    # expat built as a static library wants its users to say so.
    target_compile_definitions(talvorin_skp_libraries INTERFACE XML_STATIC)
    target_link_libraries(talvorin_skp_libraries INTERFACE "${TALVORIN_WINDOWS_SKP}/lib/libminizip.a"
                          "${TALVORIN_WINDOWS_SKP}/lib/libdeflate.a" "${TALVORIN_WINDOWS_SKP}/lib/libexpat.a"
                          /usr/x86_64-w64-mingw32/lib/libz.a)
    set(TALVORIN_SKP_FOUND ON)
  else()
    pkg_check_modules(MINIZIP IMPORTED_TARGET minizip)
    pkg_check_modules(EXPAT IMPORTED_TARGET expat)
    pkg_check_modules(LIBDEFLATE IMPORTED_TARGET libdeflate)
    if(MINIZIP_FOUND AND EXPAT_FOUND AND LIBDEFLATE_FOUND)
      add_library(talvorin_skp_libraries INTERFACE)
      target_link_libraries(talvorin_skp_libraries INTERFACE PkgConfig::MINIZIP PkgConfig::EXPAT PkgConfig::LIBDEFLATE)
      set(TALVORIN_SKP_FOUND ON)
    endif()
  endif()
endif()
