# orvane_self_contained (not part of `all`): every header of the project
# compiled on its own. A one-line source per header includes it twice (the
# second time proves the include guard), without unity batches or precompiled
# headers, so a header that leans on what an earlier file of its batch
# happened to include fails here. scripts/check (which .ci/run runs) compiles
# these sources syntax-only, beside its checks of the sources; building the
# target compiles them in full:
#   cmake --build build --target orvane_self_contained
file(GLOB_RECURSE ORVANE_SC_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/server/*.h)
if(TARGET orvane_test_support)
  file(GLOB_RECURSE ORVANE_SC_TEST_HEADERS CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tools/*.h)
  list(APPEND ORVANE_SC_HEADERS ${ORVANE_SC_TEST_HEADERS})
  if(TARGET benchmark::benchmark)
    file(GLOB ORVANE_SC_BENCH_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.h)
    list(APPEND ORVANE_SC_HEADERS ${ORVANE_SC_BENCH_HEADERS})
  endif()
endif()
list(SORT ORVANE_SC_HEADERS)

set(ORVANE_SC_SOURCES "")
foreach(header IN LISTS ORVANE_SC_HEADERS)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
  set(tu ${CMAKE_BINARY_DIR}/self_contained/${rel}.cpp)
  # Written only when its text changes, so a configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
  list(APPEND ORVANE_SC_SOURCES ${tu})
endforeach()

add_library(orvane_self_contained OBJECT EXCLUDE_FROM_ALL ${ORVANE_SC_SOURCES})
set_target_properties(orvane_self_contained PROPERTIES
  AUTOMOC OFF AUTORCC OFF UNITY_BUILD OFF DISABLE_PRECOMPILE_HEADERS ON)
target_link_libraries(orvane_self_contained PRIVATE orvane_app orvane_server_lib)
if(TARGET orvane_test_support)
  find_package(ZLIB REQUIRED)
  target_link_libraries(orvane_self_contained PRIVATE orvane_test_support orvane_test_seed ZLIB::ZLIB)
  target_compile_definitions(orvane_self_contained PRIVATE
    ORVANE_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}/tests" ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(TARGET benchmark::benchmark)
    target_link_libraries(orvane_self_contained PRIVATE benchmark::benchmark)
  endif()
endif()
