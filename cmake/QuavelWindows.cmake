# The Windows programs' furniture: each gets its version record, the manifest and the icon
# (res/windows/), the window its own subsystem, and the install tree holds everything the two need
# to run from their folder: the sound libraries' DLLs, the C++ runtime's, Qt's, and the font the
# dialog is laid out for where Windows lacks it.
enable_language(RC)

# The icon resource holds the sizes the window's PNGs are drawn at, made from them here so that
# no binary but the PNGs is kept. Debian's ImageMagick (imagemagick) writes them as an .ico.
find_program(QUAVEL_CONVERT NAMES convert-im6.q16 convert)
if(NOT QUAVEL_CONVERT)
  message(FATAL_ERROR "The Windows programs' icon is made with ImageMagick: apt-get install imagemagick")
endif()
set(QUAVEL_WINDOWS_ICON_PNGS)
foreach(size 48 32 24 16)
  list(APPEND QUAVEL_WINDOWS_ICON_PNGS ${PROJECT_SOURCE_DIR}/res/icons/quavel-${size}.png)
endforeach()
set(QUAVEL_WINDOWS_ICON ${PROJECT_BINARY_DIR}/res/windows/quavel.ico)
add_custom_command(OUTPUT ${QUAVEL_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/res/windows
  COMMAND ${QUAVEL_CONVERT} ${QUAVEL_WINDOWS_ICON_PNGS} ${QUAVEL_WINDOWS_ICON}
  DEPENDS ${QUAVEL_WINDOWS_ICON_PNGS})
# One target makes it, so that the two programs' builds never write it at once.
add_custom_target(quavel_windows_icon DEPENDS ${QUAVEL_WINDOWS_ICON})

# TARGET's resources from RC (a file of res/windows/, which includes Version.rc and the icon).
function(quavel_windows_resources target rc)
  set(dir ${PROJECT_SOURCE_DIR}/res/windows)
  target_sources(${target} PRIVATE ${dir}/${rc})
  set_property(SOURCE ${dir}/${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${dir} ${PROJECT_BINARY_DIR}/res/windows)
  set_property(SOURCE ${dir}/${rc} APPEND PROPERTY OBJECT_DEPENDS
    ${dir}/Version.rc ${dir}/quavel.manifest ${QUAVEL_WINDOWS_ICON})
  add_dependencies(${target} quavel_windows_icon)
endfunction()

# The DLLs a program and what it loads need, copied beside it at install: the ones found in DIRS.
# LIBRARIES are DLLs it loads by name rather than links, whose own dependencies come too. A DLL
# found nowhere is the system's (kernel32, Media Foundation, the api-ms- sets) unless its name is
# of the kind a library build gives (lib*, Qt6*): such a one stops the install with its name,
# unless it matches PROVIDED, a regular expression of the names another install step puts there.
function(quavel_install_runtime_dlls target component)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "PROVIDED" "DIRS;LIBRARIES")
  if(NOT ARG_PROVIDED)
    set(ARG_PROVIDED "^$")
  endif()
  install(CODE "
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")
    file(GET_RUNTIME_DEPENDENCIES
      EXECUTABLES \"$<TARGET_FILE:${target}>\"
      LIBRARIES ${ARG_LIBRARIES}
      DIRECTORIES ${ARG_DIRS}
      RESOLVED_DEPENDENCIES_VAR found
      UNRESOLVED_DEPENDENCIES_VAR unresolved)
    list(FILTER unresolved INCLUDE REGEX \"^([Ll][Ii][Bb]|[Qq][Tt]6)\")
    list(FILTER unresolved EXCLUDE REGEX \"${ARG_PROVIDED}\")
    if(unresolved)
      message(FATAL_ERROR \"${target} needs \${unresolved}, in none of ${ARG_DIRS}: build the libraries \"
                          \"again (scripts/build-windows-deps, scripts/build-windows-qt)\")
    endif()
    # A DLL found through a lower-case link (made for this lookup) goes in as the file it names.
    set(files)
    foreach(dll IN LISTS found)
      file(REAL_PATH \"\${dll}\" file)
      list(APPEND files \"\${file}\")
    endforeach()
    set(found \${files})
    file(INSTALL \${found} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    # The toolchain's own DLLs carry their debugging sections (libstdc++ is 23 MB with them).
    foreach(dll IN LISTS found)
      get_filename_component(name \"\${dll}\" NAME)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${name}\")
    endforeach()
  " COMPONENT ${component})
endfunction()

# Where the C++ runtime's DLLs are: the compiler knows its own and the thread library's.
set(QUAVEL_WINDOWS_DLL_DIRS)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path "${path}" DIRECTORY)
  get_filename_component(path "${path}" REALPATH)
  list(APPEND QUAVEL_WINDOWS_DLL_DIRS ${path})
endforeach()
# The sound libraries' DLLs sit in bin/ beside the lib/ their pkg-config files name. quavel-cli
# loads libsndfile, libsoxr and libmpg123 by name when it first converts (filtered/SoundLibs.cpp),
# so no import names them: they are listed here, and the codecs they link follow from them.
set(QUAVEL_SOUND_DLLS)
foreach(libdir IN LISTS QUAVEL_SOUND_LIBRARY_DIRS)
  get_filename_component(bindir "${libdir}/../bin" ABSOLUTE)
  file(GLOB dlls ${bindir}/libsndfile*.dll ${bindir}/libsoxr*.dll ${bindir}/libmpg123*.dll)
  list(APPEND QUAVEL_SOUND_DLLS ${dlls})
  list(APPEND QUAVEL_WINDOWS_DLL_DIRS ${bindir})
endforeach()
list(REMOVE_DUPLICATES QUAVEL_SOUND_DLLS)
list(REMOVE_DUPLICATES QUAVEL_WINDOWS_DLL_DIRS)

quavel_windows_resources(quavel-cli quavel-cli.rc)
install(FILES ${QUAVEL_SOUND_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
quavel_install_runtime_dlls(quavel-cli cli DIRS ${QUAVEL_WINDOWS_DLL_DIRS} LIBRARIES ${QUAVEL_SOUND_DLLS})
# What it may be used under, in names Windows opens with a text editor.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/res/copyright DESTINATION . RENAME COPYRIGHT.txt COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT cli)

if(TARGET quavel)
  set_target_properties(quavel PROPERTIES WIN32_EXECUTABLE ON)
  quavel_windows_resources(quavel quavel.rc)
  # Qt's DLLs and plugins (the platform's, the styles', the media backend's) are quavel_deploy_qt's
  # to install, by their own names: a PE import names them in lower case, which a case-sensitive
  # disk does not find in Qt's bin/.
  include(${PROJECT_SOURCE_DIR}/cmake/QuavelQtDeploy.cmake)
  if(TARGET Qt6::Core)
    quavel_deploy_qt(quavel DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
  endif()
  quavel_install_runtime_dlls(quavel window PROVIDED "^[Qq][Tt]6" DIRS ${QUAVEL_WINDOWS_DLL_DIRS})
  # The dialog asks for MS UI Gothic, an optional feature on Windows outside Japan. IPA Gothic,
  # whose metrics keep its layout, goes in fonts/ beside the program, which loads it when the
  # system has neither (ui/DialogBuilder.cpp); its licence asks for its text to go with it.
  # A build that only tests (the Windows host's workflow) may go without it.
  option(QUAVEL_SHIP_FONT "Ship IPA Gothic (fonts-ipafont-gothic) beside the window" ON)
  if(QUAVEL_SHIP_FONT)
    find_file(QUAVEL_IPA_GOTHIC ipag.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_file(QUAVEL_IPA_GOTHIC_LICENCE copyright PATHS /usr/share/doc/fonts-ipafont-gothic NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT QUAVEL_IPA_GOTHIC OR NOT QUAVEL_IPA_GOTHIC_LICENCE)
      message(FATAL_ERROR "The window ships IPA Gothic for a Windows without MS UI Gothic: apt-get install "
                          "fonts-ipafont-gothic (or configure with -DQUAVEL_SHIP_FONT=OFF for a build that is not packaged)")
    endif()
    install(FILES ${QUAVEL_IPA_GOTHIC} DESTINATION ${CMAKE_INSTALL_BINDIR}/fonts COMPONENT window)
    install(FILES ${QUAVEL_IPA_GOTHIC_LICENCE} DESTINATION ${CMAKE_INSTALL_BINDIR}/fonts RENAME IPA_Font_License.txt COMPONENT window)
  endif()
endif()
