#pragma once
// An XML archive over a new document, and small registered classes whose members are
// stored through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Model/KAnyObject.h"
#include "ObjectLib/Model/KClassRegistry.h"
#include "ObjectLib/ObjectLibClasses.h"

namespace xml_test {

constexpr char kCrLf[] = "\r\n";
constexpr char kEmptyDocument[] = "<KArchiveXML version=\"2.0\"/>";

// Two members; the read stops at the first missing one and answers its code.
class TestProbe : public KAnyObject {
  KOBJECT_IDENTITY(TestProbe)
 public:
  int32_t trigger = 0;
  std::string label;
  int32_t WriteObject(KArchive* archive) override {
    if (int32_t r = archive->Write("Trigger", trigger)) return r;
    return archive->Write("Label", label);
  }
  int32_t ReadObject(KArchive* archive) override {
    if (int32_t r = archive->Read("Trigger", &trigger)) return r;
    return archive->Read("Label", &label);
  }
};

class TestTactileProbe : public TestProbe {
  KOBJECT_IDENTITY(TestTactileProbe)
};

// Not of the probe kind.
class TestTarget : public KAnyObject {
  KOBJECT_IDENTITY(TestTarget)
 public:
  double x = 0;
  int32_t WriteObject(KArchive* archive) override { return archive->Write("X", x); }
  int32_t ReadObject(KArchive* archive) override { return archive->Read("X", &x); }
};

// Holds a probe as a nested object.
class TestHolder : public KAnyObject {
  KOBJECT_IDENTITY(TestHolder)
 public:
  TestProbe inner;
  int32_t after = 0;
  int32_t WriteObject(KArchive* archive) override {
    if (int32_t r = archive->WriteObject("Inner", inner)) return r;
    return archive->Write("After", after);
  }
  int32_t ReadObject(KArchive* archive) override {
    if (int32_t r = archive->ReadObject("Inner", inner)) return r;
    return archive->Read("After", &after);
  }
};

inline void RegisterTestClasses() {
  RegisterObjectLibClasses();
  KClassRegistry::Register<TestProbe>();
  KClassRegistry::Register<TestTactileProbe>();
  KClassRegistry::Register<TestTarget>();
  KClassRegistry::Register<TestHolder>();
}

// A writable archive over a new document, without a file.
class XmlArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    ASSERT_EQ(archive.SetContents("", false), 0);
  }
  // The document with these children of the root, each followed by CR LF.
  static std::string Document(std::initializer_list<std::string> children) {
    std::string text = "<KArchiveXML version=\"2.0\">";
    for (const std::string& child : children) text += child + kCrLf;
    return text + "</KArchiveXML>";
  }

  KArchiveXML archive{"", ""};
};

}  // namespace xml_test
