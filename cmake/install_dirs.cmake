# Where `cmake --install` (and the package) puts things: the GNU folders, with the live
# window's module in a folder of its own under lib/. The programs find the module relative to
# their own folder, so an installed tree works wherever it is copied or unpacked.
include(GNUInstallDirs)
set(ZIRV_INSTALL_MODULEDIR "lib/zirv" CACHE STRING
    "Where the live window's module zirv-live.so is installed, under the prefix")
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_BINDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE zirv_bin_folder)
cmake_path(ABSOLUTE_PATH ZIRV_INSTALL_MODULEDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE zirv_module_folder)
cmake_path(RELATIVE_PATH zirv_module_folder BASE_DIRECTORY ${zirv_bin_folder}
           OUTPUT_VARIABLE ZIRV_MODULE_FROM_PROGRAM)
