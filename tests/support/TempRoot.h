#pragma once
// Fresh private folders for tests, and LOCALISER_ROOT pointed at one of them so that
// nothing a test stores reaches the user's own files. Needs only the standard library
// and POSIX, so every test program may use it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace test_support {

// A new folder below the temporary folder, removed with all it holds at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "localiser-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr)
      m_path = pattern;
    else
      ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  ~TempFolder() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Made() const { return !m_path.empty(); }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Sets (or with nullopt clears) an environment variable and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* previous = getenv(name)) m_previous = previous;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_previous)
      setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

// LOCALISER_ROOT at a fresh folder; the variable is put back before the folder goes.
class TempRoot {
 public:
  explicit TempRoot(const std::string& prefix = "localiser-root")
      : m_folder(prefix), m_variable("LOCALISER_ROOT", m_folder.Path().string()) {}

  bool Made() const { return m_folder.Made(); }
  const std::filesystem::path& Path() const { return m_folder.Path(); }

 private:
  TempFolder m_folder;
  ScopedEnv m_variable;
};

// A fresh folder per test.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_tempFolder.Made()); }
  const std::filesystem::path& Folder() const { return m_tempFolder.Path(); }

 private:
  TempFolder m_tempFolder;
};

// A fresh LOCALISER_ROOT per test.
class TempRootTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_tempRoot.Made()); }
  const std::filesystem::path& Root() const { return m_tempRoot.Path(); }

 private:
  TempRoot m_tempRoot;
};

}  // namespace test_support
