#pragma once

// Where the build put what the tests and benchmarks start or read: the fixtures folder,
// the namespace wrapper, the stand-in peers and the driver programs. The values live in one source generated
// by the build (target LocaliserBuildPaths), so no other source holds a path of the
// build machine.
namespace test_support::build_paths {
extern const char* const kFixtures;
extern const char* const kNetnsRun;
extern const char* const kToolTrayProgram;
extern const char* const kCorvexServerProgram;
extern const char* const kRouterServiceProgram;
extern const char* const kSextantServerProgram;
}  // namespace test_support::build_paths

#define LOCALISER_FIXTURES (::test_support::build_paths::kFixtures)
#define LOCALISER_NETNS_RUN (::test_support::build_paths::kNetnsRun)
#define LOCALISER_TOOLTRAY_PROGRAM (::test_support::build_paths::kToolTrayProgram)
#define LOCALISER_CORVEXSERVER_PROGRAM (::test_support::build_paths::kCorvexServerProgram)
#define LOCALISER_ROUTER_SERVICE_PROGRAM (::test_support::build_paths::kRouterServiceProgram)
#define LOCALISER_SEXTANTSERVER_PROGRAM (::test_support::build_paths::kSextantServerProgram)
