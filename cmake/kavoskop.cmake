# Helpers shared by the folder CMakeLists.

# Python with Debian's packages (pydicom, numpy, scipy, vtk): a pyenv or venv
# python3 earlier on PATH does not see them.
set(KAVOSKOP_PYTHON /usr/bin/python3 CACHE FILEPATH "Python mit den Debian-Paketen der Testpartner")

# kavoskop_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable and one CTest test of the same name that runs all
# its cases in one process, so fixtures built once per suite (peer files,
# generated samples) are built once per program. GTEST_FILTER in the
# environment narrows a run to some cases.
function(kavoskop_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KAVOSKOP_QUELLE="${PROJECT_SOURCE_DIR}"
    KAVOSKOP_BAU="${PROJECT_BINARY_DIR}"
    KAVOSKOP_PYTHON="${KAVOSKOP_PYTHON}")
  # Tests labelled opengl need the real display of xvfb-run; Qt's offscreen
  # platform has no OpenGL context.
  add_test(NAME ${name} COMMAND ${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # The sanitizer builds run no test labelled opengl (make test-asan, -tsan):
  # their programs are built there only when asked for by name.
  if(KAVOSKOP_SANITIZE AND "opengl" IN_LIST T_LABELS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  # Tests labelled faeden run under ThreadSanitizer too; kavoskop_faeden
  # builds them all.
  if("faeden" IN_LIST T_LABELS)
    add_dependencies(kavoskop_faeden ${name})
  endif()
  if(NOT "opengl" IN_LIST T_LABELS)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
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

