# Tests of the toolkit core. Each program drives real widgets on the test
# display and leaves screenshots under the build tree.
set(_core_tests ${CMAKE_CURRENT_LIST_DIR})
add_library(tarvel_core_testsupport STATIC ${_core_tests}/core_support.cc)
target_include_directories(tarvel_core_testsupport PUBLIC ${_core_tests})
target_link_libraries(tarvel_core_testsupport PUBLIC libtarvel tarvel_xlibs tarvel_testsupport)

foreach(_t init paned colors winstate menus icons)
  if(EXISTS ${_core_tests}/core_${_t}_test.cc)
    tarvel_add_gtest(core_${_t}_test SOURCES ${_core_tests}/core_${_t}_test.cc
      LIBS tarvel_core_testsupport libtarvel X11)
  endif()
endforeach()

# The second process of the window-state tests.
add_executable(core_winstate_child ${_core_tests}/core_winstate_child.cc)
set_target_properties(core_winstate_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVEL_TEST_BIN_DIR})
target_link_libraries(core_winstate_child PRIVATE libtarvel tarvel_xlibs)
if(TARGET core_winstate_test)
  find_library(XFIXES_LIBRARY Xfixes REQUIRED)
  add_dependencies(core_winstate_test core_winstate_child)
  target_link_libraries(core_winstate_test PRIVATE ${XFIXES_LIBRARY})
  target_compile_definitions(core_winstate_test PRIVATE
    CORE_WINSTATE_CHILD="$<TARGET_FILE:core_winstate_child>")
endif()
