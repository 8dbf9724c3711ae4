# sonbrook_add_fuzzer(NAME SOURCE LIBS... SEEDS DIR)
# With SONBROOK_FUZZ (clang) the target is a libFuzzer binary. Otherwise it is built
# with a small driver that replays the seed files, and that replay runs as a test,
# so the target always compiles and its seeds never crash.
function(sonbrook_add_fuzzer name source)
  cmake_parse_arguments(F "" "SEEDS" "LIBS" ${ARGN})
  if(SONBROOK_FUZZ)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name}_seeds COMMAND ${name} ${F_SEEDS})
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
