# The Debian package, made by CPack from the install rules: `cpack -G DEB` in a release build
# folder (scripts/dev.sh package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandrivel)
set(CPACK_PACKAGE_VENDOR Kelvasto)
set(CPACK_PACKAGE_CONTACT "Kelvasto <tandrivel@kelvasto.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 characters: the package managers show them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Tandrivel keeps a catalogue of Diablo II mod archives, activates one by
copying it over the game's Patch_D2.mpq after keeping a reserve copy of the
original patch, backs up and restores character saves, and starts the game.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The program is installed among the system's programs (/usr/bin), not its games (/usr/games).
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the program links come from dpkg-shlibdeps. Qt loads its window system plugins
# at run time, out of the linker's sight, so the package that holds them is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The program asks for the fonts of the Windows original and falls back on these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation | fonts-dejavu-core")
include(CPack)
