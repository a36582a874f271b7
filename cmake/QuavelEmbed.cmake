# quavel_embed_wav(<target> INPUT <file> NAME <name> [RATE <hz>] [PROGMEM] [PER_LINE <n>]
#                  [EXACT | [CHANNEL left|right|mix] [DITHER tpdf|none] [NO_NORMALIZE]
#                  [TRIM_SILENCE [<db>]] [FADE <ms>] [SAMPLE_FORMAT u8|s8|s16|ulaw|ima4]
#                  [LOOP <start:end>]] [BUDGET <bytes> | BOARD <name> [RESERVE <bytes>]])
#
# Converts a sound at build time into the C header <name>.h (quavel-cli convert --c-array)
# in the build tree, and lets <target> include it: #include "<name>.h". The header is made
# again whenever the sound (or quavel-cli) changes. A NAME that would hide a header of the C
# library or the Arduino core (stdint, string, math, Arduino, ..., without case) is refused.
# RATE is quavel-cli's --rate (default 8000).
# By default this is the filtered conversion: any file libsndfile reads (voice.flac, a mono 16-bit
# WAV, an MP3), resampled, normalised and dithered, as the options after EXACT choose. EXACT is
# quavel-cli's --exact, the bytes the Quavel window's SAVE writes: a stereo 16-bit WAV, or a mono
# 8-bit WAV at its own rate; it takes none of the filtered conversion's options. HQ, the default
# by its old name, is still accepted and changes nothing.
# TRIM_SILENCE alone cuts below -60 dBFS; TRIM_SILENCE -50 sets the level. BUDGET or BOARD
# stops the build when the sound does not fit; RESERVE is the flash BOARD keeps for the program.
#
# quavel_embed_bank(<target> NAME <bank> INPUTS <files...> [the options above but INPUT])
#
# Converts several sounds at build time into one header <bank>.h (quavel-cli bank, the filtered
# conversion unless EXACT): each sound with its own constants, array and player, named after its
# file, and the table <bank>_sounds with <bank>_begin(&st, index) to play sound number index.
include_guard(GLOBAL)

set(_QUAVEL_FLAGS PROGMEM HQ EXACT NO_NORMALIZE)
set(_QUAVEL_VALUES NAME INPUT RATE PER_LINE CHANNEL DITHER FADE SAMPLE_FORMAT LOOP BUDGET BOARD RESERVE)
set(_QUAVEL_LISTS INPUTS TRIM_SILENCE)
# Headers a build finds by <name.h> before the system's once <name>.h is on its include path: the
# C library's, the POSIX ones firmware includes, and the Arduino core's. Compared without case, as
# a file system on Windows or macOS finds them.
set(_QUAVEL_SYSTEM_HEADERS
  assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign stdarg
  stdatomic stdbit stdbool stdckdint stddef stdint stdio stdlib stdnoreturn string tgmath threads time uchar
  wchar wctype alloca fcntl malloc strings unistd Arduino)

# The checks both functions make, and quavel-cli's options from what was parsed under prefix.
function(_quavel_options fn target prefix out)
  if(${prefix}_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fn}: unknown arguments: ${${prefix}_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "${fn}: '${target}' is not a target")
  endif()
  if(NOT ${prefix}_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${fn}(${target}): NAME '${${prefix}_NAME}' is not a C identifier")
  endif()
  string(TOLOWER "${${prefix}_NAME}" lower)
  foreach(system IN LISTS _QUAVEL_SYSTEM_HEADERS)
    string(TOLOWER "${system}" known)
    if(lower STREQUAL known)
      message(FATAL_ERROR "${fn}(${target}): NAME '${${prefix}_NAME}' would write ${${prefix}_NAME}.h, which takes the "
                          "place of <${system}.h> on the include path; choose another name")
    endif()
  endforeach()
  # Stopped here rather than by quavel-cli in the middle of the build.
  if(${prefix}_EXACT)
    set(given "")
    foreach(flag HQ NO_NORMALIZE)
      if(${prefix}_${flag})
        list(APPEND given ${flag})
      endif()
    endforeach()
    foreach(choice CHANNEL DITHER TRIM_SILENCE FADE SAMPLE_FORMAT LOOP)
      if(DEFINED ${prefix}_${choice} OR "${choice}" IN_LIST ${prefix}_KEYWORDS_MISSING_VALUES)
        list(APPEND given ${choice})
      endif()
    endforeach()
    if(given)
      list(GET given 0 first)
      message(FATAL_ERROR "${fn}(${target}): EXACT and ${first}: the exact conversion takes none of the "
                          "filtered conversion's options; drop one")
    endif()
  endif()
  set(options "")
  foreach(choice RATE PER_LINE CHANNEL DITHER FADE SAMPLE_FORMAT LOOP BUDGET BOARD RESERVE)
    if(DEFINED ${prefix}_${choice})
      string(TOLOWER "${choice}" option)
      string(REPLACE "_" "-" option "${option}")
      list(APPEND options "--${option}" "${${prefix}_${choice}}")
    endif()
  endforeach()
  foreach(flag PROGMEM EXACT NO_NORMALIZE)
    if(${prefix}_${flag})
      string(TOLOWER "${flag}" option)
      string(REPLACE "_" "-" option "${option}")
      list(APPEND options "--${option}")
    endif()
  endforeach()
  # TRIM_SILENCE takes its level optionally: given without one, it is among the keywords
  # missing their values.
  if("TRIM_SILENCE" IN_LIST ${prefix}_KEYWORDS_MISSING_VALUES)
    list(APPEND options "--trim-silence")
  elseif(DEFINED ${prefix}_TRIM_SILENCE)
    list(LENGTH ${prefix}_TRIM_SILENCE n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "${fn}(${target}): TRIM_SILENCE takes one level in dBFS, or none")
    endif()
    list(APPEND options "--trim-silence=${${prefix}_TRIM_SILENCE}")
  endif()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# The header's command, made again when its inputs or quavel-cli change, on target's include path.
function(_quavel_header target header inputs comment)
  get_filename_component(dir "${header}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${header}"
    COMMAND Quavel::quavel-cli ${ARGN}
    DEPENDS ${inputs} "$<TARGET_FILE:Quavel::quavel-cli>"
    COMMENT "${comment}"
    VERBATIM)
  target_sources("${target}" PRIVATE "${header}")
  target_include_directories("${target}" PRIVATE "${dir}")
endfunction()

function(quavel_embed_wav target)
  cmake_parse_arguments(PARSE_ARGV 1 QEW "${_QUAVEL_FLAGS}" "${_QUAVEL_VALUES}" "${_QUAVEL_LISTS}")
  if(NOT QEW_INPUT OR NOT QEW_NAME)
    message(FATAL_ERROR "quavel_embed_wav(${target}): INPUT <file> and NAME <name> are required")
  endif()
  _quavel_options(quavel_embed_wav "${target}" QEW options)
  cmake_path(ABSOLUTE_PATH QEW_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
             OUTPUT_VARIABLE input)
  set(header "${CMAKE_CURRENT_BINARY_DIR}/quavel_embed/${target}/${QEW_NAME}.h")
  _quavel_header("${target}" "${header}" "${input}" "Quavel: ${QEW_INPUT} -> ${QEW_NAME}.h"
                 convert "${input}" "${header}" "--c-array=${QEW_NAME}" ${options})
endfunction()

function(quavel_embed_bank target)
  cmake_parse_arguments(PARSE_ARGV 1 QEB "${_QUAVEL_FLAGS}" "${_QUAVEL_VALUES}" "${_QUAVEL_LISTS}")
  if(NOT QEB_NAME OR NOT QEB_INPUTS)
    message(FATAL_ERROR "quavel_embed_bank(${target}): NAME <bank> and INPUTS <files...> are required")
  endif()
  _quavel_options(quavel_embed_bank "${target}" QEB options)
  set(inputs "")
  foreach(input IN LISTS QEB_INPUTS)
    cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE path)
    list(APPEND inputs "${path}")
  endforeach()
  set(header "${CMAKE_CURRENT_BINARY_DIR}/quavel_embed/${target}/${QEB_NAME}.h")
  _quavel_header("${target}" "${header}" "${inputs}" "Quavel: ${QEB_NAME}.h from ${QEB_INPUTS}"
                 bank "${header}" ${inputs} --name "${QEB_NAME}" ${options})
endfunction()
