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

find_path(TALVORIN_STB_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(talvorin_stb INTERFACE)
set(stb_mirror "${CMAKE_BINARY_DIR}/third_party/stb")
foreach(header stb_image.h stb_image_write.h)
  if(NOT EXISTS "${stb_mirror}/${header}")
    file(MAKE_DIRECTORY "${stb_mirror}")
    file(CREATE_LINK "${TALVORIN_STB_DIR}/${header}" "${stb_mirror}/${header}" SYMBOLIC)
  endif()
endforeach()
target_include_directories(talvorin_stb SYSTEM INTERFACE "${stb_mirror}")

# Open 3D formats, where Assimp is there for the target (Debian has it for Linux only).
find_package(assimp CONFIG QUIET)
