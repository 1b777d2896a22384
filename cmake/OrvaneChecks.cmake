# Writes <BUILD_DIR>/checks/build.ninja from the build's compile_commands.json:
# checks that compile with the flags and precompiled header of each source's own
# target, but only as far as -fsyntax-only (no code is generated):
#   - every source alone, so no source leans on what an earlier source of its
#     unity batch included (the first source of a batch is compiled alone by
#     the build itself and is left out);
#   - one batch per target of all its sources, so a name local to a .cpp that
#     repeats anywhere in a library or test folder fails whatever the batch
#     size and order (left out for a target that the build compiles as one
#     batch already);
#   - every header alone (the TUs of orvane_self_contained: the header
#     twice), after the precompiled header of its own library or test folder
#     (cmake/OrvaneOptions.cmake: each holds the one below it, so the header
#     then compiles in every library and test above it); the server's, the
#     tools' and the benchmarks' headers, whose targets have none, without.
# scripts/check runs it: cmake -DBUILD_DIR=build -P cmake/OrvaneChecks.cmake,
# then ninja -C build/checks. Each check writes a stamp and a depfile, so a
# second run redoes only what changed.
if(NOT BUILD_DIR)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<build folder> -P OrvaneChecks.cmake")
endif()
get_filename_component(BUILD_DIR ${BUILD_DIR} ABSOLUTE)
set(checks ${BUILD_DIR}/checks)
# Only the lines wanted: a lone "[" would make the rest one list element.
file(STRINGS ${BUILD_DIR}/compile_commands.json lines REGEX "^  \"(directory|command|file)\": ")

# compile_commands.json as CMake writes it: one "key": "value" per line.
function(orvane_json_value line out)
  string(REGEX REPLACE "^ *\"[a-z]+\": \"(.*)\",?$" "\\1" v "${line}")
  string(REPLACE "\\\"" "\"" v "${v}")
  string(REPLACE "\\\\" "\\" v "${v}")
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

set(ninja "rule check\n  command = $cmd && touch $out\n  depfile = $out.d\n  deps = gcc\n  description = $what\n\n")
set(count_alone 0)
set(count_names 0)
set(count_headers 0)
set(targets "")
set(headers "")
set(dir "")
set(cmd "")
set(file "")

# Ninja's escapes for text inside a build statement's variable.
function(orvane_ninja_escape text out)
  string(REPLACE "$" "$$" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A syntax-only check of source (with the flags of the command that built
# output) whose stamp is stamp.
macro(orvane_add_check what stamp source)
  string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" "" c "${cmd}")
  string(REGEX REPLACE " -MD -MT [^ ]+ -MF [^ ]+" "" c "${c}")
  orvane_ninja_escape("cd ${dir} && ${c} -fsyntax-only -MD -MT ${stamp} -MF ${stamp}.d -c ${source}" c)
  string(APPEND ninja "build ${stamp}: check\n  cmd = ${c}\n  what = ${what}\n")
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^  \"directory\": ")
    orvane_json_value("${line}" dir)
  elseif(line MATCHES "^  \"command\": ")
    orvane_json_value("${line}" cmd)
  elseif(line MATCHES "^  \"file\": ")
    orvane_json_value("${line}" file)
    # The target: the folder name before .dir/ in the object's path.
    if(NOT cmd MATCHES " -o [^ ]*CMakeFiles/([^/]+)\\.dir/[^ ]* -c ")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    if(NOT DEFINED anycmd_${target} OR (cmd MATCHES " -include " AND NOT anycmd_${target} MATCHES " -include "))
      set(anycmd_${target} "${cmd}")
      set(anydir_${target} "${dir}")
    endif()
    if(target STREQUAL "orvane_self_contained")
      list(APPEND headers ${file})
      set(sc_cmd "${cmd}")
      set(sc_dir "${dir}")
    elseif(file MATCHES "/Unity/unity_[0-9]+_cxx\\.cxx$")
      file(STRINGS ${file} included REGEX "^#include \"")
      list(TRANSFORM included REPLACE "^#include \"(.*)\"$" "\\1")
      list(POP_FRONT included first)
      foreach(src IN LISTS included)
        string(MAKE_C_IDENTIFIER "${src}" id)
        orvane_add_check("alone ${src}" "${checks}/alone/${target}/${id}.stamp" "${src}")
        math(EXPR count_alone "${count_alone} + 1")
      endforeach()
      # The batches of a target, for its one-batch check.
      if(NOT DEFINED batches_${target})
        list(APPEND targets ${target})
        set(cmd_${target} "${cmd}")
        set(dir_${target} "${dir}")
      endif()
      list(APPEND batches_${target} ${file})
    endif()
  endif()
endforeach()

# The library (or test folder) a header belongs to, whose flags and precompiled
# header it is compiled with; empty for the server's, the tools' and the
# benchmarks' headers, which are compiled with no precompiled header.
function(orvane_header_target rel out)
  set(t "")
  if(rel MATCHES "^src/(common/ui|app)/")
    string(REPLACE "/" "_" t "orvane_${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^src/([a-z]+)/ui/")
    set(t "orvane_${CMAKE_MATCH_1}_ui")
  elseif(rel MATCHES "^src/([a-z]+)/")
    set(t "orvane_${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^tests/support/")
    # The server's tests link what the shared fixtures use, the server too.
    set(t "test_server")
  elseif(rel MATCHES "^tests/platform/([a-z]+)/")
    set(t "test_platform_${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^tests/([a-z]+)/")
    set(t "test_${CMAKE_MATCH_1}")
  endif()
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS headers)
  string(REGEX REPLACE "^.*/self_contained/(.*)\\.cpp$" "\\1" header "${file}")
  orvane_header_target("${header}" target)
  if(target AND DEFINED anycmd_${target} AND anycmd_${target} MATCHES " -include ")
    set(cmd "${anycmd_${target}}")
    set(dir "${anydir_${target}}")
  else()
    set(cmd "${sc_cmd}")
    set(dir "${sc_dir}")
  endif()
  orvane_add_check("header ${header}" "${checks}/headers/${header}.stamp" "${file}")
  math(EXPR count_headers "${count_headers} + 1")
endforeach()

foreach(target IN LISTS targets)
  list(LENGTH batches_${target} n)
  if(n LESS 2)
    continue()
  endif()
  set(text "/* every source of ${target} in one batch, written by OrvaneChecks.cmake */\n")
  list(SORT batches_${target} COMPARE NATURAL)
  foreach(batch IN LISTS batches_${target})
    file(STRINGS ${batch} included REGEX "^#include \"")
    foreach(inc IN LISTS included)
      string(APPEND text "${inc}\n")
    endforeach()
  endforeach()
  set(tu ${checks}/names/${target}.cpp)
  file(CONFIGURE OUTPUT ${tu} CONTENT "${text}" @ONLY)
  set(cmd "${cmd_${target}}")
  set(dir "${dir_${target}}")
  orvane_add_check("one batch ${target}" "${checks}/names/${target}.stamp" "${tu}")
  math(EXPR count_names "${count_names} + 1")
endforeach()

file(WRITE ${checks}/build.ninja "${ninja}")
message(STATUS "${count_alone} sources alone, ${count_names} targets in one batch, ${count_headers} headers alone")
