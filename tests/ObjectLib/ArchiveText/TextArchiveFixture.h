#pragma once
// A text archive over string streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "tests/support/ErrorChain.h"

using Codes = std::vector<int32_t>;

class TextArchiveTest : public ::testing::Test {
 protected:
  TextArchiveTest() { test_support::SeedErrorChain(); }

  // Selects a fresh output stream; what the archive writes goes there.
  void StartWriting() {
    m_out.str(std::string());
    archive.SelectOutputStream(&m_out);
  }
  std::string Written() const { return m_out.str(); }

  // Selects an input stream over `text`.
  void StartReading(const std::string& text) {
    m_in.str(text);
    m_in.clear();
    archive.SelectInputStream(&m_in);
  }
  std::istringstream& Input() { return m_in; }

  KArchiveM archive;

 private:
  std::ostringstream m_out;
  std::istringstream m_in;
};
