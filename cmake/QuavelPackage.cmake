# make package: two Debian packages. quavel-cli holds the command line alone (the program, its man
# page, the CMake package) and needs no Qt, for a build server or a firmware project's CI; quavel
# holds the window (the program, the desktop entry and icons) and depends on quavel-cli, so that
# installing quavel gives everything as one package did before, and no file is in both.
# dpkg-shlibdeps works out the libraries each program links; what they load or show without
# linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quavel developers <quavel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(QUAVEL_PACKAGE_ABOUT
    "Quavel turns sound into hex byte constants or a C header: one channel of 8-bit samples at\n"
    "the rate you pick, for a PWM or DAC sound routine in microcontroller firmware, exactly as its\n"
    "window defines the bytes or filtered, dithered and compressed (mu-law, IMA ADPCM) from any\n"
    "format libsndfile reads, with a player in every header and sound banks.\n")
string(REPLACE ";" "" QUAVEL_PACKAGE_ABOUT "${QUAVEL_PACKAGE_ABOUT}")

# Both packages' summary is the project's description, put before each of these.
set(CPACK_DEBIAN_CLI_PACKAGE_NAME quavel-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "${QUAVEL_PACKAGE_ABOUT}"
    "This package holds the command line quavel-cli and a CMake package (find_package(Quavel),\n"
    "quavel_embed_wav, quavel_embed_bank) that converts sounds while a firmware builds, and needs\n"
    "no Qt.")
string(REPLACE ";" "" CPACK_DEBIAN_CLI_DESCRIPTION "${CPACK_DEBIAN_CLI_DESCRIPTION}")
# Where the filtered conversion loads libsndfile and libsoxr when it first needs them,
# dpkg-shlibdeps cannot see them; linked, it finds them (shared) or there is nothing to depend
# on (static, the pinned libraries).
if(NOT QUAVEL_LINK_SOUND_LIBS)
  set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libsndfile1 (>= 1.2), libsoxr0, libmpg123-0")
endif()
# Older packages named quavel held quavel-cli and its files.
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "quavel (<< ${PROJECT_VERSION})")
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "quavel (<< ${PROJECT_VERSION})")
set(CPACK_COMPONENTS_ALL cli)

if(TARGET quavel)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME quavel)
  set(CPACK_DEBIAN_WINDOW_DESCRIPTION
      "${QUAVEL_PACKAGE_ABOUT}"
      "This package holds the desktop window and brings the command line (quavel-cli) with it.")
  string(REPLACE ";" "" CPACK_DEBIAN_WINDOW_DESCRIPTION "${CPACK_DEBIAN_WINDOW_DESCRIPTION}")
  # The window needs a platform plugin to open at all, and the font its dialog is laid out for.
  set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic")
  set(CPACK_COMPONENT_WINDOW_DEPENDS cli)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()

if(WIN32)
  # make windows: a zip to unpack anywhere and an installer (NSIS), each of the whole install tree
  # as one package: the programs in bin\ with every DLL they load, the font, the licences. Without
  # Qt for mingw there is no window: a zip of the command line alone.
  set(CPACK_MONOLITHIC_INSTALL ON)
  unset(CPACK_COMPONENTS_ALL)
  unset(CPACK_PACKAGING_INSTALL_PREFIX)
  set(CPACK_PACKAGE_VENDOR "the Quavel authors")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Quavel)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  if(TARGET quavel)
    set(CPACK_GENERATOR ZIP NSIS)
    set(CPACK_PACKAGE_FILE_NAME Quavel-${PROJECT_VERSION}-win64)
    # Installed for everyone in Program Files\Quavel, a shortcut to the window in the Start menu,
    # an uninstaller there and in the system's list of programs. The command line is not put on
    # PATH: its folder holds a C++ runtime that another program found on PATH would take for its own.
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_PACKAGE_NAME Quavel)
    set(CPACK_NSIS_DISPLAY_NAME Quavel)
    set(CPACK_PACKAGE_EXECUTABLES quavel Quavel)
    set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\quavel.exe")
    set(CPACK_NSIS_MUI_ICON ${QUAVEL_WINDOWS_ICON})
    set(CPACK_NSIS_MUI_UNIICON ${QUAVEL_WINDOWS_ICON})
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    set(CPACK_NSIS_MODIFY_PATH OFF)
    # A 64-bit installer for a 64-bit program: it runs where there is no 32-bit layer (a Wine
    # without wine32), and its uninstaller's entry goes in the 64-bit registry.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  else()
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME quavel-cli-${PROJECT_VERSION}-win64)
  endif()
endif()
include(CPack)
