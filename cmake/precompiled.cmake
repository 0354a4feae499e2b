# Precompiled headers: the Qt, standard and JSON headers that nearly every
# file includes are parsed once a tree instead of once a file. There is one
# header set for code without widgets and one for code with them, so the
# store and the text work see no widget they do not link. A tree configured
# with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds every file from its own
# includes alone.
#
# A precompiled header is used only where the file's macros and options
# match those it was made with; every target of a family shares them
# (oskavin_options, the Qt modules' own definitions; the tests' -O1 and the
# program's -O2 define the same macros), and a header that the compiler would
# pass over fails the build instead of slowing it unseen. Targets built with
# -O0, which leaves __OPTIMIZE__ undefined, get their family's headers made
# with -O0: the tests, and under the sanitizers the windows' code. Those
# headers hold QtTest's as well, which nearly every test includes. A family's
# header is made only when a target that is built takes it.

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

# oskavin_compiled_with(RESULT TARGET): the libraries whose usage
# requirements TARGET's files are compiled with: those TARGET links and those
# they pass on. A static library's private links ("$<LINK_ONLY:...>") pass
# on nothing to compile with.
function(oskavin_compiled_with result target)
  get_property(pending TARGET ${target} PROPERTY LINK_LIBRARIES)
  set(seen "")
  list(LENGTH pending left)
  while(left GREATER 0)
    list(POP_FRONT pending current)
    if(NOT current IN_LIST seen)
      list(APPEND seen ${current})
      if(TARGET ${current})
        get_property(interface TARGET ${current} PROPERTY INTERFACE_LINK_LIBRARIES)
        list(FILTER interface EXCLUDE REGEX "^\\$<LINK_ONLY:")
        list(APPEND pending ${interface})
      endif()
    endif()
    list(LENGTH pending left)
  endwhile()
  set(${result} ${seen} PARENT_SCOPE)
endfunction()

# oskavin_precompiled_family(RESULT FAMILY OPTIONS): RESULT names the target
# that makes the precompiled header of FAMILY (core, widgets or fuzzed) built
# with OPTIONS, made the first time it is asked for.
function(oskavin_precompiled_family result family options)
  set(name oskavin_pch_${family})
  if(options)
    string(MAKE_C_IDENTIFIER "${options}" suffix)
    string(APPEND name ${suffix})
  endif()
  set(${result} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()
  if(family STREQUAL "widgets")
    set(headers ${oskavin_widgets_headers})
    set(libraries Qt6::Widgets)
  elseif(family STREQUAL "fuzzed")
    set(headers ${oskavin_core_headers})
    set(libraries oskavin_fuzzed Qt6::Core)
  else()
    set(headers ${oskavin_core_headers})
    set(libraries Qt6::Core)
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/precompiled.cpp)
  target_link_libraries(${name} PRIVATE oskavin_options ${libraries} nlohmann_json::nlohmann_json)
  # The tests' headers, of QtTest too: its include folders, not its
  # definitions, which name each test's folder.
  if("-O0" IN_LIST options)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    list(APPEND headers <QTest> <QSignalSpy>)
  endif()
  target_compile_options(${name} PRIVATE ${options})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# oskavin_precompile_all(): gives every target built from sources under this
# directory the precompiled header of its family: widgets for what is
# compiled with Qt Widgets, else the fuzzer's coverage for what carries it,
# else the core one for what is compiled with Qt Core.
function(oskavin_precompile_all)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  set(directories ${CMAKE_CURRENT_SOURCE_DIR})
  list(LENGTH directories left)
  while(left GREATER 0)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    list(LENGTH directories left)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target MATCHES "^oskavin_pch_")
        continue()
      endif()
      get_property(options TARGET ${target} PROPERTY COMPILE_OPTIONS)
      # A libFuzzer program has coverage options of its own.
      if(options MATCHES "-fsanitize=fuzzer")
        continue()
      endif()
      oskavin_compiled_with(libraries ${target})
      if("Qt6::Widgets" IN_LIST libraries)
        set(family widgets)
      elseif(OSKAVIN_FUZZ AND OSKAVIN_FUZZ_COVERAGE AND "oskavin_fuzzed" IN_LIST libraries)
        set(family fuzzed)
      elseif("Qt6::Core" IN_LIST libraries)
        set(family core)
      else()
        continue()
      endif()
      set(variant "")
      if("-O0" IN_LIST options)
        set(variant -O0)
      endif()
      oskavin_precompiled_family(precompiled ${family} "${variant}")
      target_precompile_headers(${target} REUSE_FROM ${precompiled})
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Werror=invalid-pch>)
      # A program's own files declare no Qt classes in headers, so its moc
      # file is empty: loading a precompiled header would be all its work.
      if(type STREQUAL "EXECUTABLE")
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
          TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endwhile()
endfunction()
