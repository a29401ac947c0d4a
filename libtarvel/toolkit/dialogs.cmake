# Message dialogs, child processes and pseudo terminals, help client,
# desks and desk items, parameter lists, text templates, file-type rules.
target_sources(libtarvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/process.cc
  ${CMAKE_CURRENT_LIST_DIR}/templ.cc
  ${CMAKE_CURRENT_LIST_DIR}/params.cc
  ${CMAKE_CURRENT_LIST_DIR}/filetype.cc
  ${CMAKE_CURRENT_LIST_DIR}/dialogs.cc
  ${CMAKE_CURRENT_LIST_DIR}/help.cc
  ${CMAKE_CURRENT_LIST_DIR}/desk.cc
  ${CMAKE_CURRENT_LIST_DIR}/deskitems.cc
  ${CMAKE_CURRENT_LIST_DIR}/idecfg.cc
  ${CMAKE_CURRENT_LIST_DIR}/stddialogs.cc
  ${CMAKE_CURRENT_LIST_DIR}/winreg.cc)

if(TARVEL_TESTS)
  set(_tk2 ${CMAKE_CURRENT_LIST_DIR}/tests)
  tarvel_add_gtest(templ_test SOURCES ${_tk2}/templ_test.cc LIBS libtarvel tarvel_xlibs)
  tarvel_add_gtest(filetype_test SOURCES ${_tk2}/filetype_test.cc LIBS libtarvel tarvel_xlibs)
  add_dependencies(filetype_test tarvel_config)
  tarvel_add_gtest(dialogs_test SOURCES ${_tk2}/dialogs_test.cc LIBS libtarvel X11)
  tarvel_add_gtest(dialogs_params_test SOURCES ${_tk2}/dialogs_params_test.cc LIBS libtarvel X11)
  tarvel_add_gtest(dialogs_help_test SOURCES ${_tk2}/dialogs_help_test.cc LIBS libtarvel X11)
  add_dependencies(dialogs_help_test tarvel_hs)
  tarvel_add_gtest(desk_test SOURCES ${_tk2}/desk_test.cc LIBS libtarvel X11)
  tarvel_add_gtest(idecfg_test SOURCES ${_tk2}/idecfg_test.cc LIBS libtarvel X11)
  tarvel_add_gtest(stddialogs_test SOURCES ${_tk2}/stddialogs_test.cc LIBS libtarvel X11)
  tarvel_add_gtest(proc_test SOURCES ${_tk2}/proc_test.cc LIBS libtarvel X11)
endif()

# The window registry shared by two real processes: the test and this child.
if(TARVEL_TESTS)
  add_executable(winreg_child ${_tk2}/winreg_child.cc)
  set_target_properties(winreg_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVEL_TEST_BIN_DIR})
  target_link_libraries(winreg_child PRIVATE libtarvel tarvel_xlibs)
  tarvel_add_gtest(winreg_test SOURCES ${_tk2}/winreg_test.cc LIBS libtarvel X11)
  add_dependencies(winreg_test winreg_child)
  target_compile_definitions(winreg_test PRIVATE WINREG_CHILD="$<TARGET_FILE:winreg_child>")
endif()
