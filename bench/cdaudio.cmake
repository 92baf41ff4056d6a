# cd-read-bench: the capture's reads through the CD layer on a disc image (bench/cd-read.sh
# times it against cat of the same bytes).
add_executable(cd-read-bench ${CMAKE_CURRENT_LIST_DIR}/cd-read-bench.cpp)
target_link_libraries(cd-read-bench PRIVATE vozodaz_options vozodaz_cdaudio)
