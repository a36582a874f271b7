# make package: a Debian package of everything installed (the programs, the desktop entry and
# icons, the man page, the CMake package). dpkg-shlibdeps works out the libraries the programs
# link; what they load or show without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Quavel turns sound into hex byte constants or a C header: one channel of 8-bit samples at\n"
    "the rate you pick, for a PWM or DAC sound routine in microcontroller firmware, exactly as its\n"
    "window defines the bytes or filtered, dithered and compressed (mu-law, IMA ADPCM) from any\n"
    "format libsndfile reads, with a player in every header and sound banks. A desktop window,\n"
    "the command line quavel-cli, and a CMake package (find_package(Quavel), quavel_embed_wav,\n"
    "quavel_embed_bank) that converts sounds while a firmware builds.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Quavel developers <quavel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The filtered conversion loads libsndfile and libsoxr when it first needs them, so that
# dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1 (>= 1.2), libsoxr0")
if(TARGET quavel)
  # The window needs a platform plugin to open at all, and the font its dialog is laid out for.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins, fonts-ipafont-gothic")
endif()
include(CPack)
