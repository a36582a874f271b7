# mpg123's CMake files (ports/cmake) call check_type_size without including its module, which
# their native builds happen to include on the way.
include(CheckTypeSize)
