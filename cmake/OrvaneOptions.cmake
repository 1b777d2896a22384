# Shared compile options for every target of the project.
add_library(orvane_options INTERFACE)
target_compile_options(orvane_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(ORVANE_WERROR)
  target_compile_options(orvane_options INTERFACE -Werror)
endif()
if(ORVANE_SANITIZE)
  target_compile_options(orvane_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(orvane_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(orvane_options INTERFACE
  ORVANE_VERSION="${PROJECT_VERSION}")

# Unity builds: the sources of a target are compiled in batches, so the Qt
# headers are parsed once per batch instead of once per file. A clean build
# takes a fraction of the time; ORVANE_UNITY=OFF gives one object per file.
option(ORVANE_UNITY "Compile sources in batches (unity build)" ON)
set(ORVANE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
# Every name local to a .cpp file must be unique within its target (prefix it
# with the file's subject or share one helper), and every file must include
# what it uses, so that any batch size builds: scripts/check (which .ci/run
# runs) compiles every target as one batch, every source alone and every header
# alone.
# GCC warns of file-local types inside other types (coroutine frames, Impl
# structs) only outside the main file, which every source of a batch is; the
# warning has nothing to say about repeated names, so it stays off here.
function(orvane_unity target)
  if(ORVANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
# Flags added to the tests' and tools' own code (not the libraries they test,
# nor the benchmarks). .ci/run gives -O0: test code is most of the compile time
# and runs fast enough unoptimised.
set(ORVANE_TEST_CXX_FLAGS "" CACHE STRING "Extra compile flags for the tests and tools")
separate_arguments(ORVANE_TEST_CXX_FLAGS_LIST UNIX_COMMAND "${ORVANE_TEST_CXX_FLAGS}")

# The precompiled headers, each holding the one below it: orvane_common's for
# the libraries without screens, orvane_common_ui's for the screens' libraries,
# orvane_test_support's for the tests. A header that compiles alone after its
# own library's precompiled header (scripts/check) then compiles in every
# library and test above it.
set(ORVANE_PCH_CORE
  <QObject> <QString> <QStringList> <QVariant> <QDateTime> <QHash> <QJsonObject>
  <QJsonArray> <QJsonDocument> <memory> <optional> <functional> <vector> <map>)
set(ORVANE_PCH_UI ${ORVANE_PCH_CORE}
  <QWidget> <QPainter> <QLabel> <QPushButton> <QVBoxLayout> <QHBoxLayout>)
set(ORVANE_PCH_TESTS ${ORVANE_PCH_UI}
  <gtest/gtest.h> <QTest> <QSignalSpy> <QApplication> <QLineEdit> <QDir> <QFile> <QTemporaryDir>)
