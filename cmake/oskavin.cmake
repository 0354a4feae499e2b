# What a folder's CMakeLists.txt calls once for each library or program it
# builds, after saying what the target links:
#
#   add_library(oskavin_x STATIC x.cpp x.h)
#   target_link_libraries(oskavin_x PUBLIC oskavin_store Qt6::Core)
#   oskavin_folder(oskavin_x x)             # code without widgets
#   oskavin_folder(oskavin_y y WINDOWS)     # code with widgets
#
# oskavin_folder(TARGET FOLDER [WINDOWS] [FUZZED]) gives TARGET
# - the settings every target shares (oskavin_options);
# - the headers of FOLDER, included as "FOLDER/name.h", for TARGET and
#   whoever links it. Each folder has an include root of its own that holds
#   only that folder, so a header is reachable only through linking its
#   library, and an include against the floors fails to build;
# - the precompiled header of its kind of code, which holds the Qt, standard
#   and JSON headers nearly every file includes, parsed once a tree instead
#   of once a file.
# WINDOWS is code with widgets: it takes the widgets' precompiled header,
# and under the sanitizers it is built at -O0, since the sanitized runs spend
# their time in the store, the text work and the tests' files, and -O0
# compiles quicker. Code without widgets keeps the sanitized tree's -O1: the
# tests load large files through it and the fuzz targets run it many times.
# FUZZED is code the fuzz targets exercise: in the tree that fuzzes for a
# while (`make fuzz`, OSKAVIN_FUZZ_COVERAGE) it carries the fuzzer's
# coverage. Elsewhere the coverage would only slow the build and the runs.
#
# The tests declare theirs with oskavin_add_test() and oskavin_test_program()
# (tests/CMakeLists.txt), which pick the precompiled header from what they link.
# A tree configured with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds every
# file from its own includes alone.

add_library(oskavin_fuzzed INTERFACE)
if(OSKAVIN_FUZZ AND OSKAVIN_FUZZ_COVERAGE)
  target_compile_options(oskavin_fuzzed INTERFACE -fsanitize=fuzzer-no-link)
endif()

function(oskavin_folder target folder)
  cmake_parse_arguments(F "WINDOWS;FUZZED" "" "" ${ARGN})
  if(F_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "oskavin_folder(${target} ${folder}): unknown ${F_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  endif()
  target_link_libraries(${target} ${scope} oskavin_options)
  # A folder inside another (app/desktop) has a root of its own too.
  string(REPLACE "/" "-" root_name ${folder})
  set(root ${PROJECT_BINARY_DIR}/include-roots/${root_name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  set(family core)
  if(F_WINDOWS)
    set(family widgets)
    set_property(TARGET ${target} PROPERTY OSKAVIN_WINDOWS ON)
    if(OSKAVIN_SANITIZE)
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endif()
  if(F_FUZZED)
    target_link_libraries(${target} PRIVATE oskavin_fuzzed)
    if(OSKAVIN_FUZZ AND OSKAVIN_FUZZ_COVERAGE)
      set(family fuzzed)
    endif()
  endif()
  oskavin_precompiled(${target} ${family})
endfunction()

# The precompiled headers. One set for code without widgets, so that the
# store and the text work see no widget they do not link, and one for code
# with them. A precompiled header is used only where the file's macros and
# options match those it was made with: each kind is made with the Qt
# modules of its code and oskavin_options (the tests' -O1 and the program's
# -O2 define the same macros), and a header that the compiler would pass over
# fails the build instead of slowing it unseen. Code built at -O0, which
# leaves __OPTIMIZE__ undefined, takes a header made at -O0: the tests, and
# under the sanitizers the windows' code. Those hold QtTest's headers as well,
# which nearly every test includes. A header is made only when a target that
# is built takes it.
set(oskavin_core_headers
  <algorithm> <chrono> <cstdint> <cstdio> <functional> <memory> <optional> <stdexcept>
  <string> <string_view> <utility> <vector>
  <nlohmann/json.hpp>
  <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QLoggingCategory> <QObject> <QPointer> <QProcess> <QString> <QStringList>
  <QTemporaryDir> <QTimer>)
set(oskavin_widgets_headers ${oskavin_core_headers}
  <QAbstractTableModel> <QAccessible> <QApplication> <QCheckBox> <QColor> <QFont>
  <QFontMetrics> <QHBoxLayout> <QHeaderView> <QKeySequence> <QLabel> <QLineEdit> <QMenu>
  <QMessageBox> <QPalette> <QPlainTextEdit> <QPushButton> <QScreen> <QScrollBar>
  <QShortcut> <QSortFilterProxyModel> <QTabWidget> <QTableView> <QVBoxLayout> <QWidget>
  <QWindow>)

if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set(kinds core=Qt6::Core widgets=Qt6::Widgets)
  if(OSKAVIN_FUZZ AND OSKAVIN_FUZZ_COVERAGE)
    list(APPEND kinds fuzzed=Qt6::Core)
  endif()
  foreach(kind IN LISTS kinds)
    string(REPLACE "=" ";" parts ${kind})
    list(GET parts 0 family)
    list(GET parts 1 qt)
    set(headers ${oskavin_${family}_headers})
    if(family STREQUAL "fuzzed")
      set(headers ${oskavin_core_headers})
    endif()
    foreach(variant "" _O0)
      set(name oskavin_pch_${family}${variant})
      add_library(${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/precompiled.cpp)
      target_link_libraries(${name} PRIVATE oskavin_options ${qt} nlohmann_json::nlohmann_json)
      if(family STREQUAL "fuzzed")
        target_link_libraries(${name} PRIVATE oskavin_fuzzed)
      endif()
      if(variant)
        # QtTest's include folders, not its definitions, which name each test's folder.
        target_compile_options(${name} PRIVATE -O0)
        target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
        target_precompile_headers(${name} PRIVATE ${headers} <QTest> <QSignalSpy>)
      else()
        target_precompile_headers(${name} PRIVATE ${headers})
      endif()
    endforeach()
  endforeach()
endif()

# oskavin_precompiled(TARGET core|widgets|fuzzed): TARGET's files start from
# the precompiled header of that kind of code, made at -O0 when TARGET is.
function(oskavin_precompiled target family)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  set(name oskavin_pch_${family})
  if("-O0" IN_LIST options)
    string(APPEND name _O0)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${name})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Werror=invalid-pch>)
  # A program's own files declare no Qt classes in headers, so its moc file
  # is empty: loading a precompiled header would be all its work.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
