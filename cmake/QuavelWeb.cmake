# quavel-cli as a WebAssembly module for the page (make web): web/worker.js makes an instance with
# QuavelModule(), writes the dropped files into its memory file system and runs the command line's
# own main with callMain(), as often as it likes, reading the outputs and what it printed.
# Single-threaded: threads would need a cross-origin isolated page, and were slower there.
set_target_properties(quavel-cli PROPERTIES OUTPUT_NAME quavel SUFFIX .js)
target_link_options(quavel-cli PRIVATE
  -sMODULARIZE=1
  -sEXPORT_NAME=QuavelModule
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=[FS,callMain]"
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  -sENVIRONMENT=web,worker,node
  -msimd128)
# glibc's math in place of musl's comes with QUAVEL_PINNED_PREFIX, as in the native builds.
if(NOT QUAVEL_PINNED_PREFIX)
  message(FATAL_ERROR "The page's module links the pinned sound libraries: give QUAVEL_PINNED_PREFIX (make web)")
endif()
