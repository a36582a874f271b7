# quavel_deploy_qt(<target> [DESTINATION <dir>] [COMPONENT <name>])
#
# Installs beside a Windows program what a Qt Widgets and Multimedia program loads at run time:
# the Qt DLLs, the plugins it finds in the folders next to it (platforms/, styles/, multimedia/)
# and the DLLs of mingw-w64's C++ runtime, into <dir> (default: the top of the install prefix,
# where <target> is meant to be installed too). A cross build has no windeployqt, and Qt looks
# for its plugins in the program's own folder first, so this list is all a zip or an installer
# needs; CPack packs what it installs. Each file is taken from its imported target, so the DLLs
# are those of the Qt the program was linked against (scripts/build-windows-qt).
#
# quavel_mingw_runtime_dlls(<variable>)
#
# Sets <variable> to the paths of mingw-w64's runtime DLLs that every program of its posix-thread
# g++ needs (libstdc++, libgcc's unwinder, winpthreads), as the compiler finds them.

function(quavel_mingw_runtime_dlls out)
  set(dlls "")
  foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The compiler answers with the bare name when it has no such file.
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      find_file(QUAVEL_MINGW_${name} ${name} PATH_SUFFIXES bin lib)
      set(path "${QUAVEL_MINGW_${name}}")
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "quavel_mingw_runtime_dlls: ${name} is not where ${CMAKE_CXX_COMPILER} keeps its "
                          "files; install Debian's g++-mingw-w64-x86-64-posix")
    endif()
    list(APPEND dlls "${path}")
  endforeach()
  set(${out} "${dlls}" PARENT_SCOPE)
endfunction()

function(quavel_deploy_qt target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION;COMPONENT" "")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quavel_deploy_qt(${target}): no such target")
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "quavel_deploy_qt(${target}): only a Windows build carries Qt beside its program")
  endif()
  if(NOT arg_DESTINATION)
    set(arg_DESTINATION .)
  endif()
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia)

  # Multimedia links Network; Gui is built with the windows platform plugin's needs.
  set(libraries Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Multimedia)
  # Without the platform plugin no window opens; without the style the dialog falls back to
  # Qt's plain Windows look; without the media plugin nothing plays.
  set(plugins platforms=Qt6::QWindowsIntegrationPlugin styles=Qt6::QWindowsVistaStylePlugin
              multimedia=Qt6::QWindowsMediaPlugin)
  foreach(library IN LISTS libraries)
    install(FILES $<TARGET_FILE:${library}> DESTINATION ${arg_DESTINATION} ${component})
  endforeach()
  foreach(entry IN LISTS plugins)
    string(REGEX REPLACE "=.*" "" folder "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" plugin "${entry}")
    if(NOT TARGET ${plugin})
      message(FATAL_ERROR "quavel_deploy_qt(${target}): this Qt has no ${plugin} (the ${folder} plugin); build it "
                          "with scripts/build-windows-qt")
    endif()
    install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${arg_DESTINATION}/${folder} ${component})
  endforeach()
  quavel_mingw_runtime_dlls(runtime)
  install(FILES ${runtime} DESTINATION ${arg_DESTINATION} ${component})
endfunction()
