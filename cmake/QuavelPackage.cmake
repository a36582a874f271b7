# make package: a Debian package of everything installed (the programs, the desktop entry and
# icons, the man page, the CMake package). dpkg-shlibdeps works out the libraries the programs
# link; what they load or show without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Quavel turns the sample data of a WAV file into hex byte constants or a C header: one channel\n"
    "of unsigned 8-bit samples at the rate you pick, for a PWM or DAC sound routine in\n"
    "microcontroller firmware. A desktop window, the command line quavel-cli, and a CMake package\n"
    "(find_package(Quavel), quavel_embed_wav) that converts sounds while a firmware builds.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Quavel developers <quavel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET quavel)
  # The window needs a platform plugin to open at all, and the font its dialog is laid out for.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic")
endif()
include(CPack)
