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
# sinf and cosf from glibc's code in place of musl's (scripts/build-web-deps says why): found
# before the C library, which the link takes last.
find_library(QUAVEL_GLIBC_SINCOSF glibc-sincosf REQUIRED)
target_link_libraries(quavel-cli PRIVATE ${QUAVEL_GLIBC_SINCOSF})
