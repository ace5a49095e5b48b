# The Debian package, made by CPack from the install rules (`make deb`, or cpack in the build
# folder): /usr/bin/zirv and zirv-play, /usr/lib/zirv/zirv-live.so and the rest of dist/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the zirv authors")
set(CPACK_PACKAGE_CONTACT "the zirv authors <zirv-authors@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1990s DOS audiovisual intro re-created on a virtual PC")
# The long description, in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "zirv re-creates a 1990s DOS intro: about twenty real-time scenes keyed to"
  "the music of its own MOD player, which plays through a Sound Blaster (a"
  "software mixer) or a Gravis UltraSound (hardware voices). It runs on a small,"
  "deterministic virtual PC of its own: live in a window with sound, or headless"
  "to video, WAV or pictures, the same bytes every time."
  "."
  "zirv-play plays MOD files through the same player and card drivers."
  "."
  "MIT licence.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs and the module link (the C++ runtime, libpng, SDL2) as
# dpkg-shlibdeps finds them, and ffmpeg, which the video capture runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
# Folders the package shares with others belong to the system, not to it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack would run ldconfig for any shared object under /usr/lib; the module is loaded by path,
# so the package's own scripts, which do nothing, stand in for those.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/postinst
    ${PROJECT_SOURCE_DIR}/dist/postrm)
include(CPack)
