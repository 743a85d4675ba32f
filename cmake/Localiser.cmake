# Every include names its library from the repository root
# ("Platform/Files/AtomicFile.h", "BasicLib/MString.h"), so file names need not be
# unique across libraries.
set(LOCALISER_INCLUDE_ROOT "${CMAKE_SOURCE_DIR}")

# One library per folder: every .cpp in the folder or any folder below it is a source.
# Each library joins the list that localiser_libraries() answers, in creation order.
function(localiser_library name)
  set_property(GLOBAL APPEND PROPERTY LOCALISER_LIBRARIES ${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${name}/*.cpp")
  # A driver's program entry lives beside its library but is built only into the program.
  list(FILTER sources EXCLUDE REGEX "/${name}/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${LOCALISER_INCLUDE_ROOT}")
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${LOCALISER_INCLUDE_ROOT}")
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# A program: the drivers' programs and the stand-in peers under tools/.
# localiser_program(<name> SOURCES <files...> LIBRARIES <targets...>
#                   [VERSION <major> <minor> <build> <revision> <description>])
# Sources are relative to the repository root. A program with VERSION carries a
# version record that the version readers find without running it.
function(localiser_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;VERSION")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "localiser_program(${name}): no SOURCES")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "localiser_program(${name}): unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  list(TRANSFORM arg_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE "${LOCALISER_INCLUDE_ROOT}")
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  if(arg_VERSION)
    list(LENGTH arg_VERSION count)
    if(NOT count EQUAL 5)
      message(FATAL_ERROR "localiser_program(${name}): VERSION takes four numbers and a description")
    endif()
    localiser_stamp_version(${name} ${arg_VERSION})
  endif()
endfunction()

# One GoogleTest executable per library folder: tests/<folder>/ and the folders below it.
function(localiser_tests folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(exe ${folder}_tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${folder} LocaliserBuildPaths GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE "${LOCALISER_INCLUDE_ROOT}")
  localiser_test_program(${exe})
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES LABELS unit TIMEOUT 600)
endfunction()

# The tests of a folder that bind fixed ports, run once more inside a private network
# namespace (scripts/netns-run); outside one those tests skip themselves. Skipped as a
# whole where no namespace can be made.
# An optional third argument names a part: each part is a test of its own in a
# namespace of its own, so parts that wait on peers run side by side.
function(localiser_netns_tests folder filter)
  set(name ${folder}_netns)
  if(ARGC GREATER 2)
    set(name ${folder}_netns_${ARGV2})
  endif()
  add_test(NAME ${name}
    COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/netns-run" $<TARGET_FILE:${folder}_tests> --gtest_filter=${filter})
  # A part runs many tests that wait on peers: started first, it does not end a run
  # alone after everything else is done.
  set_tests_properties(${name} PROPERTIES LABELS net SKIP_RETURN_CODE 77 TIMEOUT 600 COST 1000)
endfunction()

# Every library made so far, for programs that link them all.
function(localiser_libraries out)
  get_property(libraries GLOBAL PROPERTY LOCALISER_LIBRARIES)
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# bench/<name>.cpp becomes the benchmark program bench_<name>; it links every library.
# They are built only on request, by the target "benchmarks" (scripts/bench), not with
# everything else: the test runs never run them.
function(localiser_benchmarks)
  localiser_libraries(libraries)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
  add_custom_target(benchmarks)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} EXCLUDE_FROM_ALL ${src})
    target_link_libraries(bench_${stem} PRIVATE ${libraries} LocaliserBuildPaths benchmark::benchmark)
    add_dependencies(benchmarks bench_${stem})
  endforeach()
endfunction()

# fuzz/<name>.cpp holds one libFuzzer target (LLVMFuzzerTestOneInput only) and links
# every library. It is compiled once per tree (the object library fuzz_<name>_object);
# the tests link it into a replay program, and a tree built for fuzzing into the fuzzer.
function(_localiser_fuzz_object stem src)
  if(TARGET fuzz_${stem}_object)
    return()
  endif()
  localiser_libraries(libraries)
  add_library(fuzz_${stem}_object OBJECT ${src})
  target_include_directories(fuzz_${stem}_object PRIVATE "${LOCALISER_INCLUDE_ROOT}")
  target_link_libraries(fuzz_${stem}_object PUBLIC ${libraries})
  # Only replayed in the test builds; a tree built for fuzzing keeps its speed.
  if(NOT LOCALISER_FUZZ_TARGETS)
    localiser_test_code(fuzz_${stem}_object)
  endif()
endfunction()

# Under the address set with clang, each target becomes the fuzzer fuzz_<name>; the
# target "fuzz_targets" builds them all (scripts/fuzz).
function(localiser_fuzz_targets)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fuzz/*.cpp")
  add_custom_target(fuzz_targets)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    _localiser_fuzz_object(${stem} ${src})
    add_executable(fuzz_${stem})
    target_link_libraries(fuzz_${stem} PRIVATE fuzz_${stem}_object)
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets fuzz_${stem})
  endforeach()
endfunction()

# In the test builds each target also gets a small main that feeds it every kept
# input, fuzz/regressions/<name>/ (inputs that once failed) and fuzz/corpus/<name>/ (the
# seeds): the test fuzz_replay.<name>.
function(localiser_fuzz_replays)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fuzz/*.cpp")
  add_library(fuzz_replay_main OBJECT "${CMAKE_SOURCE_DIR}/fuzz/support/ReplayMain.cpp")
  localiser_test_code(fuzz_replay_main)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    _localiser_fuzz_object(${stem} ${src})
    set(exe fuzz_${stem}_replay)
    add_executable(${exe})
    target_link_libraries(${exe} PRIVATE fuzz_${stem}_object fuzz_replay_main)
    add_test(NAME fuzz_replay.${stem}
             COMMAND ${exe} "${CMAKE_SOURCE_DIR}/fuzz/regressions/${stem}" "${CMAKE_SOURCE_DIR}/fuzz/corpus/${stem}")
    set_tests_properties(fuzz_replay.${stem} PROPERTIES LABELS unit TIMEOUT 600)
  endforeach()
endfunction()

# One generated translation unit that includes every header of a library folder (and of
# the folders below it) at once, compiled with the build: a header that needs another
# one it does not include, or two headers whose names clash, break the build at once.
# The list is taken anew whenever a header is added or removed.
function(localiser_header_check folder)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${folder}/*.h")
  list(SORT headers)
  set(content "// Generated by localiser_header_check(${folder}); do not edit.\n")
  foreach(header ${headers})
    string(APPEND content "#include \"${header}\"\n")
  endforeach()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/header_checks/${folder}_headers.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "${content}" @ONLY)
  add_library(${folder}_header_check OBJECT "${source}")
  target_link_libraries(${folder}_header_check PRIVATE ${folder})
endfunction()
