# Helpers shared by the folder CMakeLists.

# Python with Debian's packages (pydicom, numpy, scipy, vtk): a pyenv or venv
# python3 earlier on PATH does not see them.
set(KAVOSKOP_PYTHON /usr/bin/python3 CACHE FILEPATH "Python mit den Debian-Paketen der Testpartner")

# kavoskop_test(NAME SOURCES ... LIBS ... [LABELS ...] [TEILE N])
# One GoogleTest executable and one CTest test of the same name that runs all
# its cases in one process, so fixtures built once per suite (peer files,
# generated samples) are built once per program. GTEST_FILTER in the
# environment narrows a run to some cases. With TEILE N a long program's
# cases are dealt out over the CTest tests NAME_1 ... NAME_N (GoogleTest's
# sharding: each case runs in exactly one of them), which ctest -j runs side
# by side.
function(kavoskop_test name)
  cmake_parse_arguments(T "" "TEILE" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KAVOSKOP_QUELLE="${PROJECT_SOURCE_DIR}"
    KAVOSKOP_BAU="${PROJECT_BINARY_DIR}"
    KAVOSKOP_PYTHON="${KAVOSKOP_PYTHON}")
  # Tests labelled opengl need the real display of xvfb-run; Qt's offscreen
  # platform has no OpenGL context.
  set(tests ${name})
  if(T_TEILE)
    set(tests)
    foreach(teil RANGE 1 ${T_TEILE})
      list(APPEND tests ${name}_${teil})
    endforeach()
  endif()
  foreach(test ${tests})
    add_test(NAME ${test} COMMAND ${name})
  endforeach()
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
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
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_TEILE)
    foreach(teil RANGE 1 ${T_TEILE})
      math(EXPR index "${teil} - 1")
      set_property(TEST ${name}_${teil} APPEND PROPERTY ENVIRONMENT
        GTEST_TOTAL_SHARDS=${T_TEILE} GTEST_SHARD_INDEX=${index})
    endforeach()
  endif()
endfunction()

# kavoskop_fuzzer(NAME SOURCE LIBS ...)
# With KAVOSKOP_FUZZ a libFuzzer binary (target kavoskop_fuzzziele builds them
# all) that also replays the regression files in tests/fuzz-regression/NAME as
# the CTest test NAME_regression; otherwise the same entry point linked to a
# small driver that replays them.
function(kavoskop_fuzzer name source)
  set(libs ${ARGN})
  set(regression ${PROJECT_SOURCE_DIR}/tests/fuzz-regression/${name})
  if(KAVOSKOP_FUZZ)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${libs})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(kavoskop_fuzzziele ${name})
    if(KAVOSKOP_TESTS)
      # -runs=0: every file of the folder once, no fuzzing.
      add_test(NAME ${name}_regression COMMAND ${name} -runs=0 ${regression})
    endif()
  elseif(KAVOSKOP_TESTS)
    add_executable(${name}_regression ${source} ${PROJECT_SOURCE_DIR}/fuzz/treiber.cpp)
    target_link_libraries(${name}_regression PRIVATE ${libs})
    add_test(NAME ${name}_regression COMMAND ${name}_regression ${regression})
  endif()
endfunction()
