# quavel_embed_wav(<target> INPUT <file> NAME <name> [RATE <hz>] [PROGMEM] [PER_LINE <n>]
#                  [HQ] [CHANNEL left|right|mix] [DITHER tpdf|none] [NO_NORMALIZE]
#                  [TRIM_SILENCE [<db>]] [FADE <ms>] [SAMPLE_FORMAT u8|s8|s16])
#
# Converts a sound at build time into the C header <name>.h (quavel-cli convert --c-array)
# in the build tree, and lets <target> include it: #include "<name>.h". The header is made
# again whenever the sound (or quavel-cli) changes. RATE is quavel-cli's --rate (default 8000).
# Without HQ or any of the options after it, this is the exact conversion: a stereo 16-bit WAV,
# or a mono 8-bit WAV at its own rate. HQ (implied by each option after it) is quavel-cli's --hq:
# any file libsndfile reads (voice.flac, a mono 16-bit WAV, an MP3), filtered and dithered.
# TRIM_SILENCE alone cuts below -60 dBFS; TRIM_SILENCE -50 sets the level.
include_guard(GLOBAL)

function(quavel_embed_wav target)
  cmake_parse_arguments(PARSE_ARGV 1 QEW "PROGMEM;HQ;NO_NORMALIZE"
                        "INPUT;NAME;RATE;PER_LINE;CHANNEL;DITHER;FADE;SAMPLE_FORMAT" "TRIM_SILENCE")
  # TRIM_SILENCE takes its level optionally: present with no value it is in the keywords missing
  # their values.
  set(trim "")
  if("TRIM_SILENCE" IN_LIST QEW_KEYWORDS_MISSING_VALUES)
    set(trim "--trim-silence")
  elseif(DEFINED QEW_TRIM_SILENCE)
    list(LENGTH QEW_TRIM_SILENCE n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "quavel_embed_wav(${target}): TRIM_SILENCE takes one level in dBFS, or none")
    endif()
    set(trim "--trim-silence=${QEW_TRIM_SILENCE}")
  endif()
  if(QEW_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quavel_embed_wav: unknown arguments: ${QEW_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "quavel_embed_wav: '${target}' is not a target")
  endif()
  if(NOT QEW_INPUT OR NOT QEW_NAME)
    message(FATAL_ERROR "quavel_embed_wav(${target}): INPUT <file> and NAME <name> are required")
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
  if(QEW_HQ)
    list(APPEND options --hq)
  endif()
  foreach(choice CHANNEL DITHER FADE SAMPLE_FORMAT)
    if(DEFINED QEW_${choice})
      string(TOLOWER "${choice}" option)
      string(REPLACE "_" "-" option "${option}")
      list(APPEND options "--${option}" "${QEW_${choice}}")
    endif()
  endforeach()
  if(QEW_NO_NORMALIZE)
    list(APPEND options --no-normalize)
  endif()
  if(trim)
    list(APPEND options "${trim}")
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
