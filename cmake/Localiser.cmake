# Every include names its library from the repository root
# ("Platform/Files/AtomicFile.h", "BasicLib/MString.h"), so file names need not be
# unique across libraries.
set(LOCALISER_INCLUDE_ROOT "${CMAKE_SOURCE_DIR}")

# One library per folder: every .cpp in the folder or any folder below it is a source.
function(localiser_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${name}/*.cpp")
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
  target_link_libraries(${exe} PRIVATE ${folder} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE "${LOCALISER_INCLUDE_ROOT}")
  target_compile_definitions(${exe} PRIVATE
    LOCALISER_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    LOCALISER_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES LABELS unit TIMEOUT 600)
endfunction()

# bench/<name>.cpp becomes the benchmark program bench_<name>; it links every library.
function(localiser_benchmarks)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE Platform BasicLib ThreadLib ObjectLib CorvexLib DeviceDriver benchmark::benchmark)
  endforeach()
endfunction()
