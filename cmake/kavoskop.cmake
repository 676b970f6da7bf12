# Helpers shared by the folder CMakeLists.

# Python with Debian's packages (pydicom, numpy, scipy, vtk): a pyenv or venv
# python3 earlier on PATH does not see them.
set(KAVOSKOP_PYTHON /usr/bin/python3 CACHE FILEPATH "Python mit den Debian-Paketen der Testpartner")

# kavoskop_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable; every test case becomes a CTest test.
function(kavoskop_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KAVOSKOP_QUELLE="${PROJECT_SOURCE_DIR}"
    KAVOSKOP_BAU="${PROJECT_BINARY_DIR}"
    KAVOSKOP_PYTHON="${KAVOSKOP_PYTHON}")
  # Tests labelled opengl need the real display of xvfb-run; Qt's offscreen
  # platform has no OpenGL context. An empty LABELS value must not be passed:
  # the next keyword would become the label.
  set(eigenschaften "")
  if(T_LABELS)
    list(APPEND eigenschaften LABELS "${T_LABELS}")
  endif()
  if(NOT "opengl" IN_LIST T_LABELS)
    list(APPEND eigenschaften ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${eigenschaften})
endfunction()

# kavoskop_fuzzer(NAME SOURCE LIBS ...)
# With KAVOSKOP_FUZZ a libFuzzer binary; otherwise the same entry point linked
# to a small driver that replays the regression files in
# tests/fuzz-regression/NAME as a CTest test.
function(kavoskop_fuzzer name source)
  set(libs ${ARGN})
  if(KAVOSKOP_FUZZ)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${libs})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(KAVOSKOP_TESTS)
    add_executable(${name}_regression ${source} ${PROJECT_SOURCE_DIR}/fuzz/treiber.cpp)
    target_link_libraries(${name}_regression PRIVATE ${libs})
    add_test(NAME ${name}_regression
      COMMAND ${name}_regression ${PROJECT_SOURCE_DIR}/tests/fuzz-regression/${name})
  endif()
endfunction()
