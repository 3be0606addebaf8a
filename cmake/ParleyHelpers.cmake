# parley_add_test(<name> [UNITY] SOURCES <files...> LIBS <targets...>)
# One GoogleTest binary per area, with the common test main that points every
# folder the program writes at a temporary one. UNITY builds the suite's files
# in batches (parley_unity_build): name it for a suite whose files share no
# file-local names.
#
# A parameterized case is registered under the name its suite's name
# generator gives (NO_PRETTY_VALUES), the same in ctest as in GoogleTest, and
# not with its printed value appended: a value without a PrintTo prints as
# raw bytes.
function(parley_add_test name)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE parley_test_main ${ARG_LIBS})
  parley_precompile(${name} TESTS)
  if(ARG_UNITY)
    parley_unity_build(${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# parley_test_cache(<target>)
# Where the test processes keep what is costly to make and the same for all of
# them (sharedTestFolder in tests/common/TestSupport): in the build folder.
function(parley_test_cache target)
  target_compile_definitions(${target} PRIVATE PARLEY_TEST_CACHE_DIR="${CMAKE_BINARY_DIR}/test-cache")
endfunction()

# parley_core_library(<target>)
# A library of the core (PARLEY_CORE_LIBRARY_TYPE). Shared, as in the fuzz
# build, it exports its symbols: the fuzz targets call into it as the tests
# do into the static one.
function(parley_core_library target)
  if(PARLEY_CORE_LIBRARY_TYPE STREQUAL "SHARED")
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  endif()
endfunction()

# parley_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target, registered as a short smoke run (a few thousand inputs)
# seeded from tests/fuzz/seeds/<name> when that folder exists. The targets
# declare no Qt classes of their own: no moc.
function(parley_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  set_target_properties(fuzz_${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${name})
  set(seed_arg)
  if(EXISTS ${seeds})
    set(seed_arg ${seeds})
  endif()
  # New inputs go to a corpus folder in the build tree, never into the seeds.
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz_${name}
    COMMAND fuzz_${name} -runs=4000 -max_len=4096 -seed=1 ${corpus} ${seed_arg})
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300)
endfunction()

# parley_add_gui_test(<name> [UNITY] SOURCES <files...> LIBS <targets...>)
# One GUI test binary per area: one QApplication, offscreen, with the GUI main.
function(parley_add_gui_test name)
  cmake_parse_arguments(ARG "UNITY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE parley_gui_test_main ${ARG_LIBS})
  parley_precompile(${name} TESTS WIDGETS)
  if(ARG_UNITY)
    parley_unity_build(${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;QT_QUICK_BACKEND=software")
endfunction()

# parley_render_svgs(<out-var> <output-dir> <svg files...>)
# Our drawings are SVG sources; each is rendered once to <output-dir>/<name>.png
# by parley-svg2png (resources/tools) when the drawing or the tool changes.
# The PNG paths are returned in <out-var>.
function(parley_render_svgs out_var out_dir)
  set(pngs)
  foreach(svg ${ARGN})
    get_filename_component(name ${svg} NAME_WLE)
    set(png ${out_dir}/${name}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND parley-svg2png ${svg} ${png}
      DEPENDS ${svg} parley-svg2png
      COMMENT "Drawing ${name}.png" VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(${out_var} ${pngs} PARENT_SCOPE)
endfunction()

# parley_keep_warnings_of_generated_code(<source dir>)
# Under PARLEY_WERROR, the code that tools generate for the targets of this
# folder and those below it (moc's, and rcc's resources) is compiled with
# -Wno-error: we do not write it, so its warnings are no build failure.
function(parley_keep_warnings_of_generated_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(binary ${target} BINARY_DIR)
    get_target_property(sources ${target} SOURCES)
    set(generated ${binary}/${target}_autogen/mocs_compilation.cpp)
    foreach(source ${sources})
      string(FIND "${source}" "${CMAKE_BINARY_DIR}/" at)
      if(at EQUAL 0)
        list(APPEND generated ${source})
      endif()
    endforeach()
    set_source_files_properties(${generated} DIRECTORY ${dir} PROPERTIES COMPILE_OPTIONS -Wno-error)
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    parley_keep_warnings_of_generated_code(${folder})
  endforeach()
endfunction()

# parley_precompile(<target> [NETWORK] [WIDGETS] [TESTS] [BATCHED])
# Parses the Qt and standard headers that nearly every file of <target>
# includes once for the whole target instead of once per file: most of a
# file's compile time here is Qt's headers, and a build on two cores is
# bounded by it (a quarter less for the libraries). NETWORK and WIDGETS add
# the headers of those layers; name only what the target links. TESTS adds
# GoogleTest's, for a test suite: their own code is built unoptimized, so
# headers are most of its time too, but building the header costs as much
# as seven or eight of its files save, so only the larger suites get one. Small
# targets gain nothing and are left alone. PARLEY_PRECOMPILE=OFF builds
# without (to check that every file includes what it uses).
# Built in batches (PARLEY_UNITY), a target already parses those headers once
# per batch, and loading the precompiled header then costs more than it
# saves: without compiler cache on two cores, the windows took 394 CPU
# seconds with it and 300 without, the message box 81 and 50, the kit 63 and
# 50, each two-batch suite 8 to 21 more. BATCHED keeps it for a target that
# still gains: the core, whose utilities compile outside the batches (205
# and 283).
function(parley_precompile target)
  if(NOT PARLEY_PRECOMPILE)
    return()
  endif()
  cmake_parse_arguments(ARG "NETWORK;WIDGETS;TESTS;BATCHED" "" "" ${ARGN})
  if(PARLEY_UNITY AND NOT ARG_BATCHED)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  set(least 4)
  if(ARG_TESTS)
    set(least 12)
  endif()
  if(count LESS least)
    return()
  endif()
  set(headers
    <algorithm> <atomic> <cstdint> <functional> <memory> <optional> <string> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
    <QJsonDocument> <QJsonObject> <QList> <QMap> <QMutex> <QObject> <QPointer> <QRegularExpression>
    <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantList> <QVariantMap>)
  if(ARG_NETWORK)
    list(APPEND headers <QHostAddress> <QTcpServer> <QTcpSocket>)
  endif()
  if(ARG_WIDGETS)
    list(APPEND headers
      <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QIcon> <QImage>
      <QLabel> <QLineEdit> <QMenu> <QPainter> <QPixmap> <QPushButton> <QToolButton> <QVBoxLayout>
      <QWidget>)
  endif()
  if(ARG_TESTS)
    list(APPEND headers <gtest/gtest.h> <QProcess> <QTemporaryDir>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# parley_unity_build(<target>)
# Compiles the files of a library or suite PARLEY_UNITY_BATCH at a time, each
# batch one translation unit: most of a file's time goes to the Qt templates
# and inline functions every file instantiates again, and a batch does that
# once (the libraries build in a fifth of the time). So names local to a file
# (anonymous namespace, static) must differ from those of the target's other
# files. PARLEY_UNITY=OFF builds file by file.
function(parley_unity_build target)
  if(NOT PARLEY_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PARLEY_UNITY_BATCH})
  # A type in a file's anonymous namespace is one in a header to GCC once the
  # file is included into a batch: its warning about such types is no ODR
  # hazard here.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
