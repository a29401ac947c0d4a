# Fuzz targets of the readers of outside input. Each harness (a source
# defining LLVMFuzzerTestOneInput) sits in a fuzz/ folder beside its
# component with the folder NAME/ next to it: NAME/seeds/ (a small corpus)
# and NAME/found/ (inputs that once crashed or hung, minimised).
#
# In every build with tests the harness is also linked with the replay
# driver (testsupport/fuzz_replay.cc) into the test program fuzz_NAME,
# which feeds it every file of both folders. With TARVEL_FUZZ (a clang
# build, see scripts/fuzz.sh) it is linked with libFuzzer into
# fuzz/NAME_fuzzer of the build tree; a build with neither makes nothing.
# DEFINES are the harness's own compile definitions.
function(tarvel_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  set(inputs ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  if(TARVEL_FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_definitions(${name}_fuzzer PRIVATE ${F_DEFINES})
  elseif(TARVEL_TESTS)
    tarvel_add_gtest(fuzz_${name} SOURCES ${F_SOURCES} ${PROJECT_SOURCE_DIR}/testsupport/fuzz_replay.cc
      LIBS ${F_LIBS} TIMEOUT 300)
    target_compile_definitions(fuzz_${name} PRIVATE TARVEL_FUZZ_INPUTS="${inputs}" TARVEL_FUZZ_SUITE=fuzz_${name}
      ${F_DEFINES})
  endif()
endfunction()
