# quavel_embed_wav(<target> INPUT <file.wav> NAME <name> [RATE <hz>] [PROGMEM] [PER_LINE <n>])
#
# Converts a WAV file at build time into the C header <name>.h (quavel-cli convert --c-array)
# in the build tree, and lets <target> include it: #include "<name>.h". The header is made
# again whenever the WAV file (or quavel-cli) changes. RATE is quavel-cli's --rate (default
# 8000); a mono 8-bit file is taken only at its own rate.
include_guard(GLOBAL)

function(quavel_embed_wav target)
  cmake_parse_arguments(PARSE_ARGV 1 QEW "PROGMEM" "INPUT;NAME;RATE;PER_LINE" "")
  if(QEW_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quavel_embed_wav: unknown arguments: ${QEW_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "quavel_embed_wav: '${target}' is not a target")
  endif()
  if(NOT QEW_INPUT OR NOT QEW_NAME)
    message(FATAL_ERROR "quavel_embed_wav(${target}): INPUT <file.wav> and NAME <name> are required")
  endif()
  if(NOT QEW_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "quavel_embed_wav(${target}): NAME '${QEW_NAME}' is not a C identifier")
  endif()

  cmake_path(ABSOLUTE_PATH QEW_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
             OUTPUT_VARIABLE input)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/quavel_embed/${target}")
  set(header "${dir}/${QEW_NAME}.h")
  set(options "--c-array=${QEW_NAME}")
  if(DEFINED QEW_RATE)
    list(APPEND options --rate "${QEW_RATE}")
  endif()
  if(QEW_PROGMEM)
    list(APPEND options --progmem)
  endif()
  if(DEFINED QEW_PER_LINE)
    list(APPEND options --per-line "${QEW_PER_LINE}")
  endif()

  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${header}"
    COMMAND Quavel::quavel-cli convert "${input}" "${header}" ${options}
    DEPENDS "${input}" "$<TARGET_FILE:Quavel::quavel-cli>"
    COMMENT "Quavel: ${QEW_INPUT} -> ${QEW_NAME}.h"
    VERBATIM)
  target_sources("${target}" PRIVATE "${header}")
  target_include_directories("${target}" PRIVATE "${dir}")
endfunction()
