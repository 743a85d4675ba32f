# Only Platform/ talks to the operating system. Run as a test:
#   cmake -DROOT=<folder> -P cmake/CheckOsHeaders.cmake
# fails, naming each file and line, when a source or header below ROOT includes an
# operating-system header outside Platform/. Test plumbing (tests/, bench/, fuzz/) and the
# stand-in peers (tools/, programs of their own that play the other side of a protocol)
# may use them; the build folder is not looked at. Standard C++ headers (<cerrno>,
# <csignal>, <ctime>) are not operating-system headers.
if(NOT ROOT)
  message(FATAL_ERROR "CheckOsHeaders: ROOT not given")
endif()

set(allowed_top Platform tests bench fuzz tools build .git)
set(os_header "(unistd|fcntl|pthread|signal|poll|mqueue|dirent|dlfcn|spawn|elf|link|execinfo|pwd|grp|fnmatch|termios|syslog|sched|semaphore|netdb|ifaddrs|ucontext)\\.h|(sys|netinet|arpa|linux|net)/[a-z_0-9/]+\\.h")
set(pattern "^[ \t]*#[ \t]*include[ \t]*<(${os_header})>")

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.hpp" "${ROOT}/*.cpp" "${ROOT}/*.cc")
set(offences "")
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" top "${file}")
  if(top STREQUAL file)
    set(top "")
  endif()
  list(FIND allowed_top "${top}" index)
  if(NOT index EQUAL -1)
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" lines REGEX "#[ \t]*include[ \t]*<")
  foreach(line ${lines})
    if(line MATCHES "${pattern}")
      string(APPEND offences "  ${file}: ${line}\n")
    endif()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "Operating-system headers outside Platform/ (put the call in a Platform function):\n${offences}")
endif()
message(STATUS "No operating-system header outside Platform/ (${ROOT})")
