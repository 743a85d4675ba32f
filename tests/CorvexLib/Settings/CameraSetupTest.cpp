// The camera set-up: each camera's element form and the keys its read tolerates, the
// list read by one working camera, the queries over the counted list, and the merge of a
// hardware configuration into the set-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/ZEzavidSetup.h"
#include "CorvexLib/Settings/ZEzavidSpecificSettings.h"
#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "tests/support/ErrorChain.h"

namespace {

using test_support::ErrorCodes;
using Codes = std::vector<int32_t>;

// Exercises ZEzavidSetup, a counted list of cameras, through its XML form, its queries and its two
// static update functions. The helpers build the expected XML text by hand, and the fixture's Read
// and Write pass a set-up through an archive, so the tests can compare exact text or feed in
// altered elements. For the update functions, MakeSetup and CamerasOf convert between a set-up and
// short Camera rows, which makes a before and after table readable. Class registration in SetUp
// comes before any read.
constexpr char kCrLf[] = "\r\n";

// The text is put in without any XML escaping, so callers must pass text that needs none.
std::string Element(const std::string& key, const std::string& text) {
  return "<" + key + ">" + text + "</" + key + ">" + kCrLf;
}

// The seventeen keys of a default camera with this serial number, in writing order.
std::string DefaultCameraKeys(const std::string& serial) {
  // An empty name is written as a self-closing element, not as an open and close pair. The "_AL"
  // defaults are not uniform: 0 for the name, 64 for the availability and 16 for the rest.
  return Element("CameraSerialNumber", serial) + "<CameraName/>\r\n" + Element("Selected", "false") +
         Element("Priority", "0") + Element("IsAvailable", "true") + Element("DynamicReferenceActive", "false") +
         Element("CameraJumpFile", "default") + Element("DynReferenceFile", "default") +
         Element("RoamerReferenceFile", "..\\data\\omnidir.dat") + Element("CameraName_AL", "0") +
         Element("Selected_AL", "16") + Element("Priority_AL", "16") + Element("IsAvailable_AL", "64") +
         Element("DynamicReferenceActive_AL", "16") + Element("CameraJumpFile_AL", "16") +
         Element("DynReferenceFile_AL", "16") + Element("RoamerReferenceFile_AL", "16");
}

// A camera element with the default keys, some replaced or left out.
std::string CameraItem(int index, const std::string& serial, const std::string& from = {},
                       const std::string& to = {}) {
  std::string keys = DefaultCameraKeys(serial);
  // Replaces the first match only; an empty "to" removes it. A "from" that does not occur makes
  // find return npos, and replace then throws std::out_of_range, so a mistyped key cannot pass
  // unnoticed.
  if (!from.empty()) keys.replace(keys.find(from), from.size(), to);
  // The tag carries the position in the list, so the first camera is value0. The index passed in
  // has to match the place of the item in SetupText.
  const std::string tag = "value" + std::to_string(index);
  return "<" + tag + " type=\"ZEzavidSpecificSettings\" classID=\"985\">" + keys + "</" + tag + ">";
}

// Items are joined without line ends, while the written form has one after each camera. The
// reading tests therefore also show that the reader does not need them.
std::string SetupText(const std::vector<std::string>& items) {
  std::string text = "<KArchiveXML version=\"2.0\"><CameraSpecificSettings>";
  for (const std::string& item : items) text += item;
  return text + "</CameraSpecificSettings><CameraSpecificSettings_AL>16</CameraSpecificSettings_AL></KArchiveXML>";
}

// The few camera members that the merge and selection rules change, so that a whole list fits on
// one table line.
struct Camera {
  std::string serial;
  int32_t priority;
  bool selected;
  bool available;
  // Compares all members, which is what lets EXPECT_EQ work on whole vectors of cameras.
  bool operator==(const Camera&) const = default;
};

// GoogleTest finds this by the argument's type and uses it in failure messages. {"B", 1, true,
// false} prints as "B p1 selected gone".
void PrintTo(const Camera& camera, std::ostream* out) {
  *out << camera.serial << " p" << camera.priority << (camera.selected ? " selected" : "")
       << (camera.available ? " available" : " gone");
}

ZEzavidSetup MakeSetup(const std::vector<Camera>& cameras) {
  ZEzavidSetup setup;
  for (const Camera& camera : cameras) {
    ZEzavidSpecificSettings settings;
    settings.CameraSerialNumber = camera.serial;
    settings.Priority = camera.priority;
    settings.Selected = camera.selected;
    settings.IsAvailable = camera.available;
    // Storing goes through the normal call, so its rules apply here too: a repeated serial
    // overwrites the earlier camera, and a selected camera deselects those before it. A row with
    // two selected cameras would not arrive as written.
    setup.SetCameraSpecificSettings(settings);
  }
  return setup;
}

std::vector<Camera> CamerasOf(const ZEzavidSetup& setup) {
  std::vector<Camera> cameras;
  for (const ZEzavidSpecificSettings& s : setup.GetCameras())
    cameras.push_back({s.CameraSerialNumber, s.Priority, s.Selected, s.IsAvailable});
  return cameras;
}

class CameraSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCorvexLibClasses(); }

  int32_t Read(const std::string& text) {
    EXPECT_EQ(archive.SetContents(text, true), 0);
    // Seeded after the text is loaded, so what the chain holds afterwards comes from reading the
    // set-up.
    test_support::SeedErrorChain();
    return setup.ReadObject(&archive);
  }
  std::string Write(ZEzavidSetup& written) {
    KArchiveXML out("", "");
    EXPECT_EQ(out.SetContents("", false), 0);
    EXPECT_EQ(written.WriteObject(&out), 0);
    return out.GetContents();
  }

  KArchiveXML archive{"", ""};
  // Lives for the whole test, so a second Read in one test works on the set-up that the first one
  // filled.
  ZEzavidSetup setup;
};

TEST_F(CameraSetupTest, CamerasAreObjectElementsOfTheirSeventeenKeysThenTheListWord) {
  ZEzavidSpecificSettings camera;
  camera.CameraSerialNumber = "C1";
  setup.SetCameraSpecificSettings(camera);
  EXPECT_EQ(Write(setup), "<KArchiveXML version=\"2.0\"><CameraSpecificSettings>" + CameraItem(0, "C1") + kCrLf +
                              "</CameraSpecificSettings>\r\n" + Element("CameraSpecificSettings_AL", "16") +
                              "</KArchiveXML>");
}

TEST_F(CameraSetupTest, EveryMemberReadsBack) {
  // Each member is given a value other than its default, and the "_AL" words are all different. A
  // member lost in reading, or two that were swapped, would change the second write.
  ZEzavidSpecificSettings camera;
  camera.CameraSerialNumber = "C1";
  camera.CameraName = "Left";
  camera.Selected = true;
  camera.Priority = -4;
  camera.IsAvailable = false;
  camera.DynamicReferenceActive = true;
  camera.CameraJumpFile = "C1_points";
  camera.DynReferenceFile = "dyn";
  camera.RoamerReferenceFile = "roamer";
  camera.CameraName_AL = 1, camera.Selected_AL = 2, camera.Priority_AL = 3, camera.IsAvailable_AL = 4;
  camera.DynamicReferenceActive_AL = 5, camera.CameraJumpFile_AL = 6, camera.DynReferenceFile_AL = 7;
  camera.RoamerReferenceFile_AL = 8;
  setup.SetCameraSpecificSettings(camera);
  camera.CameraSerialNumber = "C2";
  // Were the second camera stored as selected, it would deselect the first, and no selected camera
  // would be left at index 0.
  camera.Selected = false;
  setup.SetCameraSpecificSettings(camera);
  setup.CameraSpecificSettings_AL = 9;
  const std::string written = Write(setup);

  ZEzavidSetup back;
  ASSERT_EQ(archive.SetContents(written, true), 0);
  ASSERT_EQ(back.ReadObject(&archive), 0);
  EXPECT_EQ(back.GetCameraCount(), 2u);
  EXPECT_EQ(back.CameraSpecificSettings_AL, 9);
  // Comparing the two texts covers all written keys at once. It cannot notice a key missing from
  // both; the test of the exact element form does that.
  EXPECT_EQ(Write(back), written);
}

TEST_F(CameraSetupTest, JumpFileWithABackslashReadsAsDefault) {
  // The search text includes the opening tag, because the value "default" also belongs to
  // DynReferenceFile. A path loses to the default, while a plain name such as S7_points is kept.
  ASSERT_EQ(Read(SetupText({CameraItem(0, "C1", "<CameraJumpFile>default", "<CameraJumpFile>..\\a\\b"),
                            CameraItem(1, "C2", "<CameraJumpFile>default", "<CameraJumpFile>S7_points")})),
            0);
  EXPECT_EQ(setup.GetCameras().at(0).CameraJumpFile, "default");
  EXPECT_EQ(setup.GetCameras().at(1).CameraJumpFile, "S7_points");
}

// One working camera reads the whole list, so a camera without "IsAvailable" takes the
// value of the camera before it (true for the first).
TEST_F(CameraSetupTest, MissingAvailabilityIsToleratedAndKeepsThePreviousCamerasValue) {
  // The line end is part of the text, so removing it takes out the whole line of the element.
  const std::string noAvailability = "<IsAvailable>true</IsAvailable>\r\n";
  const std::string noWord = "<IsAvailable_AL>64</IsAvailable_AL>\r\n";
  ASSERT_EQ(Read(SetupText({CameraItem(0, "C1", noAvailability)})), 0);
  EXPECT_TRUE(setup.GetCameras().at(0).IsAvailable);
  // Tolerated: the missing key leaves nothing on the chain.
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);

  // C1 says false, and C2 has no key and so inherits false. C3 has the key but no word, and takes
  // 64 from C2. C4 sets the word to 3, and C5, again without one, takes that 3.
  ASSERT_EQ(Read(SetupText({CameraItem(0, "C1", "<IsAvailable>true", "<IsAvailable>false"),
                            CameraItem(1, "C2", noAvailability), CameraItem(2, "C3", noWord),
                            CameraItem(3, "C4", "<IsAvailable_AL>64", "<IsAvailable_AL>3"),
                            CameraItem(4, "C5", noWord)})),
            0);
  ASSERT_EQ(setup.GetCameraCount(), 5u);
  EXPECT_FALSE(setup.GetCameras().at(1).IsAvailable);
  EXPECT_EQ(setup.GetCameras().at(2).IsAvailable_AL, 64);
  EXPECT_EQ(setup.GetCameras().at(4).IsAvailable_AL, 3);
  // C1 and C2 are unavailable, which leaves C3, C4 and C5.
  EXPECT_EQ(setup.GetNumberOfAvailableCameras(), 3u);
}

TEST_F(CameraSetupTest, CameraMissingARequiredKeyEndsTheListAndKeepsTheCamerasBefore) {
  EXPECT_EQ(Read(SetupText({CameraItem(0, "C1"),
                            CameraItem(1, "C2", "<DynamicReferenceActive>false</DynamicReferenceActive>\r\n", ""),
                            CameraItem(2, "C3")})),
            92900);
  const Codes codes = ErrorCodes();
  ASSERT_GE(codes.size(), 3u);
  // The last three codes are, from the inside out, those of the camera, the list and the set-up.
  // Codes in front of them are left open.
  EXPECT_EQ(Codes(codes.end() - 3, codes.end()), (Codes{98500, 1130, 92900}));
  // C3 is complete but is not read, because the list ends at the first camera that fails.
  EXPECT_EQ(setup.GetCameraCount(), 1u);
  EXPECT_EQ(setup.GetCameras().at(0).CameraSerialNumber, "C1");
}

TEST_F(CameraSetupTest, MissingListLeavesTheSetupEmpty) {
  // Starting with a camera in the set-up shows that a failed read clears the old list instead of
  // keeping it.
  setup = MakeSetup({{"A", 0, true, true}});
  EXPECT_EQ(Read("<KArchiveXML><CameraSpecificSettings_AL>16</CameraSpecificSettings_AL></KArchiveXML>"), 92900);
  EXPECT_EQ(ErrorCodes(), (Codes{1108, 92900}));
  EXPECT_EQ(setup.GetCameraCount(), 0u);
  EXPECT_TRUE(setup.GetCameras().empty());
}

TEST_F(CameraSetupTest, OtherArchiveKindsAreRefused) {
  KArchiveM other;
  test_support::SeedErrorChain();
  EXPECT_EQ(setup.WriteObject(&other), 92902);
  EXPECT_EQ(ErrorCodes(), (Codes{92902}));
  // Seeded again so that the second check does not see the code left by the refused write.
  test_support::SeedErrorChain();
  EXPECT_EQ(setup.ReadObject(&other), 92903);
  EXPECT_EQ(ErrorCodes(), (Codes{92903}));
}

TEST_F(CameraSetupTest, SelectedCameraOfAnEmptySetupIsAnUncountedDefault) {
  // An empty set-up still answers with a usable camera holding default values. The checks below
  // run after this call to show that asking for it adds nothing to the count, the written list or
  // GetCameras.
  const ZEzavidSpecificSettings& selected = setup.GetSelectedCamera();
  EXPECT_EQ(selected.RoamerReferenceFile, "..\\data\\omnidir.dat");
  EXPECT_EQ(selected.CameraJumpFile, "default");
  EXPECT_TRUE(selected.IsAvailable);
  EXPECT_EQ(setup.GetNumberOfAvailableCameras(), 0u);
  EXPECT_EQ(setup.GetCameraCount(), 0u);
  EXPECT_EQ(Write(setup), "<KArchiveXML version=\"2.0\"><CameraSpecificSettings/>\r\n" +
                              Element("CameraSpecificSettings_AL", "16") + "</KArchiveXML>");
  EXPECT_TRUE(setup.GetCameras().empty());
}

TEST_F(CameraSetupTest, QueriesFindTheCountedCameraOrFallBackToTheFirst) {
  setup = MakeSetup({{"A", 0, false, true}, {"B", 1, true, false}, {"C", 2, false, true}});
  // B is returned although it is not available: selection and availability are separate here.
  EXPECT_EQ(setup.GetSelectedCamera().CameraSerialNumber, "B");
  EXPECT_EQ(setup.GetCameraSpecificSettings("C").Priority, 2);
  // Serials are compared with case, so "c" matches nothing and the first camera, A, comes back. A
  // caller has to check the serial of the result to know whether its camera was found.
  EXPECT_EQ(setup.GetCameraSpecificSettings("c").CameraSerialNumber, "A");
  EXPECT_EQ(setup.GetNumberOfAvailableCameras(), 2u);
  ZEzavidSetup none = MakeSetup({{"A", 0, false, true}, {"B", 1, false, true}});
  EXPECT_EQ(none.GetSelectedCamera().CameraSerialNumber, "A");
  ZEzavidSetup empty;
  // With no first camera to fall back on, the lookup by serial throws, unlike GetSelectedCamera,
  // which gives a default.
  EXPECT_THROW(empty.GetCameraSpecificSettings("A"), std::out_of_range);
}

TEST_F(CameraSetupTest, StoringACameraOverwritesItsSerialDeselectsTheOthersOrAppends) {
  setup = MakeSetup({{"A", 0, true, true}, {"B", 1, false, true}});
  // This is a copy, so changes to it reach the set-up only when it is stored again.
  ZEzavidSpecificSettings b = setup.GetCameraSpecificSettings("B");
  b.Priority = 7;
  setup.SetCameraSpecificSettings(b);
  // B was stored unselected, so A keeps its selection. The next store has B selected, and A loses
  // it.
  EXPECT_EQ(CamerasOf(setup), (std::vector<Camera>{{"A", 0, true, true}, {"B", 7, false, true}}));
  b.Selected = true;
  setup.SetCameraSpecificSettings(b);
  EXPECT_EQ(CamerasOf(setup), (std::vector<Camera>{{"A", 0, false, true}, {"B", 7, true, true}}));
  ZEzavidSpecificSettings c;
  c.CameraSerialNumber = "C";
  setup.SetCameraSpecificSettings(c);
  // The appended camera keeps its own priority 0 although A has 0 as well; storing does not hand
  // out priorities.
  EXPECT_EQ(CamerasOf(setup),
            (std::vector<Camera>{{"A", 0, false, true}, {"B", 7, true, true}, {"C", 0, false, true}}));
  EXPECT_EQ(setup.GetCameraCount(), 3u);
}

// One merge case. "changed" is the flag expected when it starts out false. An empty "active"
// leaves the selection alone, while one that matches no camera selects the first. "lumedaCamera"
// has an effect only when "lumedaProbe" is set.
struct MergeRow {
  const char* name;
  std::vector<Camera> before;
  std::vector<std::string> connected;
  std::string active;
  std::string lumedaCamera;
  bool lumedaProbe;
  std::vector<Camera> after;
  bool changed;
};

TEST_F(CameraSetupTest, MergeFollowsTheConnectedCameras) {
  // New priorities continue from the highest one: with 4 and -2 present, C gets 5. After INT32_MAX
  // the count wraps to INT32_MIN and goes on to INT32_MIN + 1, so it runs on from the last value
  // given and does not search for the maximum again. Moving the Lumeda camera is a swap: D goes
  // from 3 to 0, and A, which held 0, takes 3. Cameras no longer connected stay in the list,
  // marked unavailable.
  const MergeRow rows[] = {
      {"new cameras into an empty set-up", {}, {"A", "B"}, "", "", false,
       {{"A", 0, true, true}, {"B", 1, false, true}}, true},
      {"a new camera after the highest priority", {{"A", 4, true, true}, {"B", -2, false, true}}, {"A", "B", "C"},
       "", "", false, {{"A", 4, true, true}, {"B", -2, false, true}, {"C", 5, false, true}}, true},
      {"the priority after the largest wraps round", {{"A", INT32_MAX, true, true}}, {"A", "B", "C"}, "", "",
       false, {{"A", INT32_MAX, true, true}, {"B", INT32_MIN, false, true}, {"C", INT32_MIN + 1, false, true}}, true},
      {"nothing new", {{"A", 0, true, true}, {"B", 1, false, true}}, {"B", "A"}, "A", "", false,
       {{"A", 0, true, true}, {"B", 1, false, true}}, false},
      {"a camera comes back", {{"A", 0, true, true}, {"B", 1, false, false}}, {"A", "B"}, "", "", false,
       {{"A", 0, true, true}, {"B", 1, false, true}}, true},
      {"an unselected camera goes", {{"A", 0, true, true}, {"B", 1, false, true}}, {"A"}, "A", "", false,
       {{"A", 0, true, true}, {"B", 1, false, false}}, true},
      {"the selection moves to the active camera",
       {{"A", 0, true, true}, {"B", 1, false, true}, {"C", 2, false, true}}, {"B", "C"}, "C", "", false,
       {{"A", 0, false, false}, {"B", 1, false, true}, {"C", 2, true, true}}, true},
      {"an unknown active camera selects the first", {{"A", 0, false, true}, {"B", 1, true, true}}, {"A"}, "Z",
       "", false, {{"A", 0, true, true}, {"B", 1, false, false}}, true},
      {"no active camera leaves the selection", {{"A", 0, false, true}, {"B", 1, true, true}}, {"A"}, "", "",
       false, {{"A", 0, false, true}, {"B", 1, true, false}}, true},
      {"the Lumeda camera takes priority 0",
       {{"A", 0, true, true}, {"B", 1, false, true}, {"C", 2, false, true}, {"D", 3, false, true}},
       {"A", "B", "C", "D"}, "A", "D", true,
       {{"A", 3, true, true}, {"B", 1, false, true}, {"C", 2, false, true}, {"D", 0, false, true}}, true},
      {"the Lumeda camera already at 0", {{"A", 0, true, true}, {"B", 1, false, true}}, {"A", "B"}, "A", "A", true,
       {{"A", 0, true, true}, {"B", 1, false, true}}, false},
      {"no Lumeda probe connected", {{"A", 0, true, true}, {"B", 1, false, true}}, {"A", "B"}, "A", "B", false,
       {{"A", 0, true, true}, {"B", 1, false, true}}, false},
      {"an unknown Lumeda camera", {{"A", 0, true, true}, {"B", 1, false, true}}, {"A", "B"}, "A", "Z", true,
       {{"A", 0, true, true}, {"B", 1, false, true}}, false},
  };
  for (const MergeRow& row : rows) {
    SCOPED_TRACE(row.name);
    CorvexHardwareConfiguration configuration;
    configuration.ConnectedCameraSerialNumbers.assign(row.connected.begin(), row.connected.end());
    configuration.ActiveCameraSerialNumber = row.active;
    configuration.LumedaCameraSerialNumber = row.lumedaCamera;
    if (row.lumedaProbe) configuration.ConnectedLumedaProbeList = {"L1"};
    ZEzavidSetup merged = MakeSetup(row.before);
    // Runs each case with the flag clear and already set. The merge may set it but must not clear
    // it, so a caller can pass one flag through several steps.
    for (const bool changedBefore : {false, true}) {
      // The merge changes its argument, so each pass works on its own copy of the starting set-up.
      ZEzavidSetup copy = merged;
      bool changed = changedBefore;
      ZEzavidSetup::MergeCameraSetup(configuration, copy, changed);
      EXPECT_EQ(CamerasOf(copy), row.after);
      EXPECT_EQ(changed, row.changed || changedBefore);
      // The count is kept separately from the list, so it is checked against the list's size as
      // well.
      EXPECT_EQ(copy.GetCameraCount(), row.after.size());
    }
  }
}

TEST_F(CameraSetupTest, CamerasAddedByTheMergeAreNamedAfterTheirSerial) {
  CorvexHardwareConfiguration configuration;
  configuration.ConnectedCameraSerialNumbers = {"A", "B"};
  bool changed = false;
  ZEzavidSetup::MergeCameraSetup(configuration, setup, changed);
  // Must stop the test on failure, since the lines below index the second camera.
  ASSERT_EQ(setup.GetCameraCount(), 2u);
  const ZEzavidSpecificSettings& b = setup.GetCameras().at(1);
  EXPECT_EQ(b.CameraName, "B");
  // The jump file is the serial followed by "_points". It has no backslash, so it would survive a
  // later read, which turns names with one into "default".
  EXPECT_EQ(b.CameraJumpFile, "B_points");
  EXPECT_EQ(b.DynReferenceFile, "default");
  EXPECT_EQ(b.Selected_AL, 16);
  EXPECT_EQ(setup.GetCameras().at(0).CameraJumpFile, "A_points");
}

TEST_F(CameraSetupTest, SelectAvailableCameraMovesOnlyOffAnUnavailableSelection) {
  struct Row {
    const char* name;
    std::vector<Camera> before;
    std::vector<Camera> after;
    bool changed;
  };
  // In the moving case A is selected but gone, B is passed over because it is gone too, and C
  // takes the selection. With no camera available, the selection stays on A and the flag is left
  // as it was.
  const Row rows[] = {
      {"empty", {}, {}, false},
      {"selected available", {{"A", 0, true, true}, {"B", 1, false, true}},
       {{"A", 0, true, true}, {"B", 1, false, true}}, false},
      {"moves to the first available", {{"A", 0, true, false}, {"B", 1, false, false}, {"C", 2, false, true}},
       {{"A", 0, false, false}, {"B", 1, false, false}, {"C", 2, true, true}}, true},
      {"none available", {{"A", 0, true, false}, {"B", 1, false, false}},
       {{"A", 0, true, false}, {"B", 1, false, false}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // As with the merge, a flag that is already set must stay set, even where nothing moves.
    for (const bool changedBefore : {false, true}) {
      ZEzavidSetup copy = MakeSetup(row.before);
      bool changed = changedBefore;
      ZEzavidSetup::SelectAvailableCamera(copy, changed);
      EXPECT_EQ(CamerasOf(copy), row.after);
      EXPECT_EQ(changed, row.changed || changedBefore);
    }
  }
}

TEST_F(CameraSetupTest, ClassesAreRegisteredUnderTheirIds) {
  // 985 is the same number that the camera elements carry as their classID.
  for (const auto& [id, name] : {std::pair<int32_t, const char*>{985, "ZEzavidSpecificSettings"},
                                 std::pair<int32_t, const char*>{929, "ZEzavidSetup"}}) {
    // The created object belongs to the caller, so the unique_ptr deletes it through the
    // KAnyObject base.
    std::unique_ptr<KAnyObject> made(KAnyObject::CreateInstance(id));
    ASSERT_NE(made, nullptr);
    // Compares the characters of the names; a plain EXPECT_EQ on two char pointers would compare
    // addresses.
    EXPECT_STREQ(made->GetClassName(), name);
  }
}

}  // namespace
