# encode_bench: runs TLameCoder.EncodeFiles on one WAVE file (bench/encode.sh times it against the
# lame command line with the same settings); it also writes the test WAVE the script uses.
add_executable(encode_bench ${CMAKE_CURRENT_LIST_DIR}/encode_bench.cpp)
target_link_libraries(encode_bench PRIVATE vozodaz_options vozodaz_encoder)
