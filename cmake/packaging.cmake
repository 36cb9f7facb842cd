# Installing and packaging the programs. `cmake --install` puts them in the usual places: on Linux
# the programs in bin/, the README with its docs/ pages, the copyright file and the man pages under
# share/; on Windows one flat folder, the programs beside the README and the third-party notices
# (the licence first). scripts/package
# runs cpack on the release build (a Debian package) and on the Windows build (a zip).
if(NOT TALVORIN_LINK_PROGRAMS)
  return()
endif()
include(GNUInstallDirs)
# Packaging builds the programs alone (scripts/package), not every test: cpack's install step does
# not build the whole tree first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Folders made by `cmake --install` are 755 whatever the installer's umask: a folder of
# /usr/share/doc that only root can read would hide the documentation from every user.
# (scripts/package packs under umask 022 for the same reason.)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(TALVORIN_PACKAGE talvorin-import)
if(WIN32)
  set(bin_dir .)
  set(doc_dir .)
else()
  set(bin_dir "${CMAKE_INSTALL_BINDIR}")
  set(doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${TALVORIN_PACKAGE}")
endif()
install(TARGETS talvorin-import talt-info RUNTIME DESTINATION "${bin_dir}")
if(TALVORIN_VENDOR_DLLS)
  install(FILES ${TALVORIN_VENDOR_DLLS} DESTINATION "${bin_dir}")  # SketchUpAPI.dll and what it loads
endif()
install(FILES README.md DESTINATION "${doc_dir}")

if(WIN32)
  # The .exe files carry the third-party code statically: the notices name each piece and its
  # licence, followed by the copyright files of the Debian packages whose sources it was built from.
  # First the programs' own licence, then the third-party code inside them.
  set(notices_head "${CMAKE_SOURCE_DIR}/packaging/third_party_notices.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${notices_head}" "${CMAKE_SOURCE_DIR}/LICENSE")
  file(READ "${CMAKE_SOURCE_DIR}/LICENSE" licence)
  file(READ "${notices_head}" third_party)
  set(notices "TALVORIN Import is licensed under the Apache License, Version 2.0:\n${licence}\n\n${third_party}")
  foreach(package libassimp-dev zlib1g libminizip1 libexpat1 libdeflate0 libturbojpeg0 libpng16-16 libgif7 nlohmann-json3-dev
                  rapidjson-dev libutfcpp-dev mingw-w64-common libstdc++6)
    set(copyright "/usr/share/doc/${package}/copyright")
    if(NOT EXISTS "${copyright}")
      message(WARNING "${copyright} not found: the Windows zip's notices would be incomplete, and scripts/package refuses them")
      string(APPEND notices "\n\nMISSING: ${copyright}\n")
      continue()
    endif()
    file(READ "${copyright}" text)
    string(APPEND notices "\n\n======== Debian package ${package}: ${copyright} ========\n\n${text}")
  endforeach()
  # cgltf comes from a source package only (no binary package of it is installed): its copyright
  # file is the one scripts/cgltf kept beside the header.
  if(TALVORIN_CGLTF_DIR)
    file(READ "${TALVORIN_CGLTF_DIR}/copyright" text)
    string(APPEND notices "\n\n======== Debian source package meshoptimizer (cgltf): debian/copyright ========\n\n${text}")
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/THIRD_PARTY_NOTICES.txt" "${notices}")
  install(FILES "${CMAKE_BINARY_DIR}/THIRD_PARTY_NOTICES.txt" DESTINATION "${doc_dir}")
else()
  install(FILES packaging/copyright DESTINATION "${doc_dir}")
  # The reference pages the README links to, beside it.
  install(DIRECTORY docs/ DESTINATION "${doc_dir}/docs" FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
  if(NOT CMAKE_CROSSCOMPILING)
    # Man pages made from the programs' own --help, compressed as Debian's policy asks.
    set(man_pages "")
    # Each page: the program, its summary, and the pages it points to; its examples are in
    # packaging/PROGRAM.examples.
    foreach(entry "talvorin-import|converts SketchUp and other 3D models to TALVORIN model files|talt-info(1), f3d(1), parallel(1)"
                  "talt-info|lists, checks and exports TALVORIN model files|talvorin-import(1), f3d(1)")
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 program)
      list(GET entry 1 summary)
      list(GET entry 2 see_also)
      set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
      set(examples "${CMAKE_SOURCE_DIR}/packaging/${program}.examples")
      add_custom_command(OUTPUT "${page}.gz"
                         COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
                                 "-DSUMMARY=${summary}" -DOUT=${page} "-DEXAMPLES=${examples}"
                                 "-DSEE_ALSO=${see_also}" -P "${CMAKE_SOURCE_DIR}/cmake/man_page.cmake"
                         COMMAND gzip -9nf "${page}"
                         DEPENDS ${program} "${CMAKE_SOURCE_DIR}/cmake/man_page.cmake" "${examples}"
                         COMMENT "Man page of ${program}" VERBATIM)
      list(APPEND man_pages "${page}.gz")
    endforeach()
    add_custom_target(man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endif()

set(CPACK_PACKAGE_NAME "${TALVORIN_PACKAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts SketchUp and other 3D models to TALVORIN model files")
set(CPACK_PACKAGE_DESCRIPTION "talvorin-import converts SketchUp models (.skp files of SketchUp 6 to
2026) and other 3D models (glTF, COLLADA, FBX, OBJ and more through Assimp, and
scene descriptions) into the model file of the TALVORIN design application,
with the textures as JPEG files. talt-info lists, checks and exports TALVORIN
model files, to glTF for any glTF viewer.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${TALVORIN_PACKAGE}-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TALVORIN Import developers <talvorin-import@invalid>")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The dependencies are what the programs link, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
