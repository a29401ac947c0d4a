# Toolkit core: initialisation and main loop, shell and widget utilities,
# paned windows, colours and converters, palettes and images, window state,
# menus and the message area, icons, tool bars and tips.
target_sources(libtarvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/init.cc
  ${CMAKE_CURRENT_LIST_DIR}/widgetutil.cc
  ${CMAKE_CURRENT_LIST_DIR}/paned.cc
  ${CMAKE_CURRENT_LIST_DIR}/later.cc
  ${CMAKE_CURRENT_LIST_DIR}/colors.cc
  ${CMAKE_CURRENT_LIST_DIR}/palette.cc
  ${CMAKE_CURRENT_LIST_DIR}/winstate.cc
  ${CMAKE_CURRENT_LIST_DIR}/menus.cc
  ${CMAKE_CURRENT_LIST_DIR}/icons.cc)

if(TARVEL_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/core_tests.cmake OPTIONAL)
endif()
