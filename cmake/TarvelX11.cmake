# The X libraries. libtarvel and libbrev leave their Motif, Xt and Xlib
# references unresolved; the program (or test) that loads them links these,
# so that one Motif instance serves the whole process.
find_package(X11 REQUIRED)
find_library(MOTIF_XM_LIBRARY Xm REQUIRED)
find_library(XPM_LIBRARY Xpm REQUIRED)
find_library(XT_LIBRARY Xt REQUIRED)
find_library(XTST_LIBRARY Xtst)

add_library(tarvel_xlibs INTERFACE)
target_include_directories(tarvel_xlibs INTERFACE ${X11_INCLUDE_DIR})
# --no-as-needed: the program must carry the X libraries even when only the
# shared libraries it loads call into them.
target_link_libraries(tarvel_xlibs INTERFACE
  -Wl,--no-as-needed ${MOTIF_XM_LIBRARY} ${XPM_LIBRARY} ${XT_LIBRARY}
  ${X11_X11_LIB} -Wl,--as-needed)

# Headers only, for the shared libraries themselves.
add_library(tarvel_xheaders INTERFACE)
target_include_directories(tarvel_xheaders INTERFACE ${X11_INCLUDE_DIR})

# Shared libraries and plug-ins built the way the binding rule asks:
# undefined references are allowed and resolved from the loading program.
function(tarvel_shared_lib target)
  set_target_properties(${target} PROPERTIES PREFIX "" C_VISIBILITY_PRESET default)
  target_link_options(${target} PRIVATE -Wl,--allow-shlib-undefined)
endfunction()

# A benchmark program that stands for a user's command started per run:
# the C++ run-time built in, so that with the plug-in (which needs libc
# alone) its start maps and relocates libc and nothing else; linked at a
# fixed address, so that the run-time's tables are not relocated (and
# their pages not copied) at each start; and no run path (it finds nothing
# beside itself, and each library it needs was first sought in five
# folders below its own).
function(tarvel_bench_program target)
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -no-pie)
endfunction()
