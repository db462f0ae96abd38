include(GNUInstallDirs)
# Installed headers keep their source paths under this folder (see MrtcInstall.cmake).
set(MRTC_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/mirelrtc)

# mrtc_library(NAME DIRS dir... [EXCLUDE regex] [DEPS ...] [PUBLIC_DEPS ...])
# A library made of every .cc/.cpp/.c below the given folders (tests live under tests/).
function(mrtc_library name)
  cmake_parse_arguments(A "" "EXCLUDE" "DIRS;DEPS;PUBLIC_DEPS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cc)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<INSTALL_INTERFACE:${MRTC_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PRIVATE ${A_DEPS} PUBLIC ${A_PUBLIC_DEPS} Threads::Threads)
endfunction()
