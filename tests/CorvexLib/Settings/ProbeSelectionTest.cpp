// The probe selection: the reduced and the full archive form, the ranges its read
// enforces, the models held in the settings (made only of the probe-model family) and
// the copies that assignment makes of them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/ProbeModels/KUnifiedProbeModels.h"
#include "CorvexLib/Settings/KProbeSelection.h"
#include "CorvexLib/Settings/ZEzavidSetup.h"
#include "tests/CorvexLib/ProbeModels/ArchiveText.h"

namespace probe_test {
namespace {

using Tags = std::vector<std::string>;

// The order is that of the document: the tests compare whole tag lists with it, as the complete
// reduced form and as the first part of the full one. The reduced test also takes its keys one by
// one to drop them from a text.
const Tags kReducedTags{"SelectedUserDefinedProbe", "SelectedProbeType", "SelectedProbeType_AL",
                        "SelectedUserDefinedProbe_AL"};

class ProbeSelectionTest : public ProbeTest {
 protected:
  // A selection holding `model` at `index`, its location 0.
  static void Hold(KProbeSelection& selection, int32_t index, const KAnyObject& model) {
    // The location is set along with the model because location 0 is the case in which a read
    // expects a model element. `at` throws for an index outside 0 to 2; a negative one becomes a
    // huge size_t and throws too.
    selection.ProbeModelsLocation.at(static_cast<size_t>(index)) = 0;
    selection.SetProbeModel(index, &model);
  }
};

// The two values come in member order but their words come the other way round,
// SelectedProbeType_AL first. The numbers 1, 7 and 9 all differ, so a reader or writer that
// swapped two of them would fail here.
TEST_F(ProbeSelectionTest, TheReducedFormHoldsItsFourKeysWithTheWordsReversed) {
  KProbeSelectionRedux reduced;
  reduced.SelectedUserDefinedProbe = "mine";
  reduced.SelectedProbeType = 1;
  reduced.SelectedProbeType_AL = 7;
  reduced.SelectedUserDefinedProbe_AL = 9;
  const std::string text = WriteText(reduced);
  Tags expected{"KArchiveXML"};
  expected.insert(expected.end(), kReducedTags.begin(), kReducedTags.end());
  EXPECT_EQ(OpeningTags(text), expected);
  KProbeSelectionRedux back;
  EXPECT_EQ(ReadText(back, text), 0);
  EXPECT_EQ(back.SelectedUserDefinedProbe, "mine");
  EXPECT_EQ(back.SelectedProbeType, 1);
  EXPECT_EQ(back.SelectedProbeType_AL, 7);
  EXPECT_EQ(back.SelectedUserDefinedProbe_AL, 9);

  // Each of the four keys is required. The archive's code 1113 for the absent key comes first and
  // the object's own 92400 last, which is also the result returned.
  for (const std::string& key : kReducedTags) {
    SCOPED_TRACE(key);
    KProbeSelectionRedux missing;
    EXPECT_EQ(ReadText(missing, Without(text, key)), 92400);
    EXPECT_EQ(ErrorCodes(), (Codes{1113, 92400}));
  }
}

// With no location at 0 there is no ProbeModel element between the locations.
// ProbeModelLocation_AL and ProbeModelsLocation_AL are two separate keys, one before the other
// words and one at the very end, and both count among the six.
TEST_F(ProbeSelectionTest, ADefaultSelectionWritesNoModelAndSixWordsAndReadsBack) {
  KProbeSelection selection;
  const std::string text = WriteText(selection);
  Tags expected{"KArchiveXML"};
  expected.insert(expected.end(), kReducedTags.begin(), kReducedTags.end());
  expected.insert(expected.end(),
                  {"SelectedStylonSerialNumber", "SelectedLumedaProbeSerialNumber", "SelectedActiveProbeSerialNumber",
                   "ProbeModelType", "ProbeModelsLocation0", "ProbeModelsLocation1", "ProbeModelsLocation2",
                   "ProbeModelLocation_AL", "ProbeModels_AL", "SelectedStylonSerialNumber_AL",
                   "SelectedLumedaProbeSerialNumber_AL", "SelectedActiveProbeSerialNumber_AL",
                   "ProbeModelsLocation_AL"});
  EXPECT_EQ(OpeningTags(text), expected);
  KProbeSelection back;
  EXPECT_EQ(ReadText(back, text), 0);
  // These defaults, type 3 and locations 1, are what the range rows further down search for in the
  // text; changing a default means changing those rows as well.
  EXPECT_EQ(back.ProbeModelType, 3);
  EXPECT_EQ(back.ProbeModelsLocation, (std::array<int32_t, 3>{1, 1, 1}));
}

TEST_F(ProbeSelectionTest, EveryValueAndWordReadsBack) {
  KProbeSelection selection;
  selection.SelectedUserDefinedProbe = "user";
  selection.SelectedStylonSerialNumber = "S-1";
  selection.SelectedLumedaProbeSerialNumber = "L-2";
  selection.SetSelectedActiveProbe("A-3", 1);
  // The locations stay away from 0, so the text can be read without any model in it. The five
  // words run from 1 to 5 so that two members exchanged on the way would show.
  selection.ProbeModelsLocation = {2, 1, 2};
  selection.SelectedStylonSerialNumber_AL = 1;
  selection.SelectedLumedaProbeSerialNumber_AL = 2;
  selection.SelectedActiveProbeSerialNumber_AL = 3;
  selection.ProbeModelsLocation_AL = 4;
  selection.ProbeModels_AL = 5;
  KProbeSelection back;
  EXPECT_EQ(ReadText(back, WriteText(selection)), 0);
  EXPECT_EQ(back.SelectedUserDefinedProbe, "user");
  EXPECT_EQ(back.GetSelectedStylonSerialNumber(), "S-1");
  EXPECT_EQ(back.GetSelectedLumedaProbeSerialNumber(), "L-2");
  EXPECT_EQ(back.GetSelectedActiveProbeSerialNumber(), "A-3");
  EXPECT_EQ(back.ProbeModelType, 1);
  EXPECT_EQ(back.ProbeModelsLocation, (std::array<int32_t, 3>{2, 1, 2}));
  EXPECT_EQ(back.SelectedStylonSerialNumber_AL, 1);
  EXPECT_EQ(back.SelectedLumedaProbeSerialNumber_AL, 2);
  EXPECT_EQ(back.SelectedActiveProbeSerialNumber_AL, 3);
  EXPECT_EQ(back.ProbeModelsLocation_AL, 4);
  EXPECT_EQ(back.ProbeModels_AL, 5);
}

TEST_F(ProbeSelectionTest, AModelAtLocationZeroFollowsItsLocationAndIsMadeOnReading) {
  KProbeSelection selection;
  KUnifiedStylonModel stylon;
  stylon.SetTipNumber(6);
  Hold(selection, 0, stylon);
  const std::string text = WriteText(selection);
  // The model's element stands directly after its own location, ahead of ProbeModelsLocation1, so
  // a reader going through the document in order knows whether to expect a model before it reaches
  // one. The class name and ID in the tag are what an empty slot is filled from.
  EXPECT_NE(text.find("<ProbeModelsLocation0>0</ProbeModelsLocation0>\r\n"
                      "<ProbeModel0 type=\"KUnifiedStylonModel\" classID=\"12502\">"),
            std::string::npos)
      << text;
  KProbeSelection back;
  EXPECT_EQ(ReadText(back, text), 0);
  ASSERT_NE(back.GetProbeModel(0), nullptr);
  EXPECT_STREQ(back.GetProbeModel(0)->GetClassName(), "KUnifiedStylonModel");
  EXPECT_EQ(static_cast<const KUnifiedStylonModel*>(back.GetProbeModel(0))->GetTipNumber(), 6);
  EXPECT_EQ(back.GetProbeModel(1), nullptr);

  // A second read goes into the model held.
  const KAnyObject* held = back.GetProbeModel(0);
  // A held model of the stored class is read in place: the pointer stays the same, so one fetched
  // before the read still points to the held model afterwards.
  EXPECT_EQ(ReadText(back, text), 0);
  EXPECT_EQ(back.GetProbeModel(0), held);
}

// The writer accepts location 0 with an empty slot and just leaves the element out, while the
// reader insists on it. Whoever sets a location to 0 must therefore set the model as well, or the
// text cannot be read again.
TEST_F(ProbeSelectionTest, LocationZeroWithoutAModelWritesButDoesNotReadBack) {
  KProbeSelection selection;
  selection.ProbeModelsLocation[1] = 0;
  // Starts at -1 so that a result never filled in cannot pass for the 0 expected below.
  int32_t result = -1;
  const std::string text = WriteText(selection, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text.find("<ProbeModel1"), std::string::npos);
  KProbeSelection back;
  EXPECT_EQ(ReadText(back, text), 92600);
  EXPECT_EQ(ErrorCodes(), (Codes{1104, 92600}));
  EXPECT_EQ(back.GetProbeModel(1), nullptr);
}

// One edit of the stored text and the state expected after the failed read. The patterns include
// the closing "<", so a value is matched whole and not as the beginning of a longer one.
struct RangeRow {
  const char* from;
  const char* to;
  int32_t type;                         // after the read, from 2
  std::array<int32_t, 3> locations;     // after the read, from 2, 2, 2
};

// The stored text holds type 3 and locations 1, 1, 1.
const RangeRow kOutOfRange[] = {
    {"<ProbeModelType>3<", "<ProbeModelType>4<", 2, {1, 1, 1}},
    {"<ProbeModelType>3<", "<ProbeModelType>-1<", 2, {1, 1, 1}},
    {"<ProbeModelsLocation2>1<", "<ProbeModelsLocation2>3<", 3, {1, 1, 2}},
    {"<ProbeModelsLocation0>1<", "<ProbeModelsLocation0>-1<", 3, {2, 1, 1}},
};

// A bad value does not end the read. In the first row type 4 is refused and the member keeps its
// 2, yet the locations after it still become 1, 1, 1; in the third row type 3 and the first two
// locations are taken and only the last stays 2. The starting 2 differs from the stored and the
// refused values, so kept and overwritten members can be told apart.
TEST_F(ProbeSelectionTest, ATypeOrLocationOutOfRangeFailsAndLeavesTheMember) {
  KProbeSelection fresh;
  const std::string text = WriteText(fresh);
  for (const RangeRow& row : kOutOfRange) {
    SCOPED_TRACE(row.to);
    KProbeSelection selection;
    selection.ProbeModelType = 2;
    selection.ProbeModelsLocation = {2, 2, 2};
    // The chain still begins with its seeded entry here, unlike after a failure in the archive,
    // where 1113 or 1104 stands first and the seeded entry is gone.
    EXPECT_EQ(ReadText(selection, Replaced(text, row.from, row.to)), 92600);
    // A value out of range is found by the selection itself: its code alone is added.
    EXPECT_EQ(ErrorCodes(), (Codes{test_support::kSeededChain[0].first, 92600}));
    EXPECT_EQ(selection.ProbeModelType, row.type);
    EXPECT_EQ(selection.ProbeModelsLocation, row.locations);
  }
}

// Unlike ProbeModelType, a bad SelectedProbeType does not fail the read: 2 is dropped and the
// result stays 0. The member starts at 1 rather than its default 0, so a reset to the default
// would be noticed.
TEST_F(ProbeSelectionTest, ASelectedProbeTypeOutsideZeroAndOneIsIgnoredWithoutError) {
  KProbeSelection written;
  const std::string text = Replaced(WriteText(written), "<SelectedProbeType>0<", "<SelectedProbeType>2<");
  KProbeSelection selection;
  selection.SelectedProbeType = 1;
  EXPECT_EQ(ReadText(selection, text), 0);
  EXPECT_EQ(selection.SelectedProbeType, 1);
}

// Both keys are read into the one member ProbeModelsLocation_AL. Dropping the first fails the read
// although the second is present. With only the second changed from 32 to 8, the member ends as 8
// because that key is read last.
TEST_F(ProbeSelectionTest, TheLocationsWordNeedsBothItsKeysAndTheLaterDecides) {
  KProbeSelection fresh;
  const std::string text = WriteText(fresh);
  KProbeSelection selection;
  EXPECT_EQ(ReadText(selection, Without(text, "ProbeModelLocation_AL")), 92600);
  EXPECT_EQ(ErrorCodes(), (Codes{1113, 92600}));

  KProbeSelection later;
  EXPECT_EQ(ReadText(later, Replaced(text, "<ProbeModelsLocation_AL>32<", "<ProbeModelsLocation_AL>8<")), 0);
  EXPECT_EQ(later.ProbeModelsLocation_AL, 8);
}

// The codes run from the inside out: the archive's 1113, the reduced part's 92400, then the
// selection's 92600, which is the one returned.
TEST_F(ProbeSelectionTest, AFailedReducedPartPutsItsCodeBeforeTheSelections) {
  KProbeSelection selection;
  EXPECT_EQ(ReadText(selection, Without(WriteText(selection), "SelectedProbeType_AL")), 92600);
  EXPECT_EQ(ErrorCodes(), (Codes{1113, 92400, 92600}));

  // Contents set with true make an archive for reading, so writing to it must fail. The write has
  // its own code, 92601, next to 92600 for a read.
  KArchiveXML readOnly("", "");
  ASSERT_EQ(readOnly.SetContents("", true), 0);
  EXPECT_EQ(selection.WriteObject(&readOnly), 92601);
  EXPECT_EQ(ErrorCodes().back(), 92601);
}

// The setter takes the type unchecked and the writer stores it; only the reader applies the range.
// Type 7 therefore survives in memory and in the text, but the read refuses it and leaves the
// default 3.
TEST_F(ProbeSelectionTest, AnActiveProbeOfAnyTypeIsStoredAndAnUnknownOneFailsALaterRead) {
  KProbeSelection selection;
  selection.SetSelectedActiveProbe("P-9", 7);
  EXPECT_EQ(selection.GetSelectedActiveProbeSerialNumber(), "P-9");
  EXPECT_EQ(selection.ProbeModelType, 7);
  KProbeSelection back;
  EXPECT_EQ(ReadText(back, WriteText(selection)), 92600);
  EXPECT_EQ(back.ProbeModelType, 3);
}

TEST_F(ProbeSelectionTest, AssignmentCopiesValuesWordsAndDistinctModels) {
  KProbeSelection source;
  source.SelectedUserDefinedProbe = "u";
  source.SelectedProbeType_AL = 2;
  source.SetSelectedActiveProbe("A", 1);
  source.ProbeModels_AL = 11;
  KUnifiedLumedaProbeModel lumeda;
  lumeda.SetAlgorithm(1);
  Hold(source, 1, lumeda);
  // The listener and the flags are set on the source to show that assignment leaves them behind:
  // the target keeps flags 0 and gains no listener, though its written text equals the source's.
  source.AddListener(&lumeda);
  source.SetFlags(5);

  KProbeSelection target;
  target = source;
  EXPECT_EQ(WriteText(target), WriteText(source));
  ASSERT_NE(target.GetProbeModel(1), nullptr);
  EXPECT_NE(target.GetProbeModel(1), source.GetProbeModel(1));
  EXPECT_STREQ(target.GetProbeModel(1)->GetClassName(), "KUnifiedLumedaProbeModel");
  EXPECT_EQ(target.GetFlags(), 0u);
  EXPECT_FALSE(target.HasListenerOfClass(12503));

  KProbeSelection copied(source);
  EXPECT_EQ(WriteText(copied), WriteText(source));

  // Assigning a selection to itself must not release its models before copying them. The unchanged
  // pointer shows that the held model was neither dropped nor made again.
  const KAnyObject* held = source.GetProbeModel(1);
  const std::string before = WriteText(source);
  KProbeSelection& alias = source;
  source = alias;
  EXPECT_EQ(source.GetProbeModel(1), held);
  EXPECT_EQ(WriteText(source), before);
  // lumeda is declared after source and so is destroyed first; it is taken off the listener list
  // while both still exist.
  source.RemoveListener(&lumeda);
}

TEST_F(ProbeSelectionTest, EveryKindOfProbeModelIsCopiedSoACopiedSelectionReadsBack) {
  KProbeSelection source;
  KUnifiedRoamerProbeModel roamer;
  roamer.SetMarkers(VectorArray(FltMatrix(4, 2)));
  KUnifiedAKBModel akb;
  akb.SetMarkers(VectorArray(FltMatrix(4, 6)));
  akb.SetNormals(VectorArray(FltMatrix(4, 6)));
  akb.SetLengths(VectorArray(FltMatrix(1, 3)));
  akb.SetExposureIndex(VectorArray(FltMatrix(1, 6)));
  // The getters return references, so this fills the matrices inside the two models, and it has to
  // happen before they are handed to Hold. Each cell gets half its row minus its column, for
  // instance 0.5 at row 3, column 1.
  for (VectorArray* m : {&roamer.GetMarkers(), &akb.GetMarkers(), &akb.GetNormals(), &akb.GetLengths(), &akb.GetExposureIndex()})
    for (int32_t c = 0; c < m->Cols(); ++c)
      for (int32_t r = 0; r < m->Rows(); ++r) (*m)(r, c) = 0.5 * r - c;
  Hold(source, 0, roamer);
  Hold(source, 2, akb);

  KProbeSelection target;
  target = source;
  ASSERT_NE(target.GetProbeModel(0), nullptr);
  ASSERT_NE(target.GetProbeModel(2), nullptr);
  KProbeSelection back;
  // What is read back is compared with the source, not with the target, so one comparison covers
  // both the copy made by assignment and the trip through the archive.
  EXPECT_EQ(ReadText(back, WriteText(target)), 0);
  for (int32_t i : {0, 2}) {
    SCOPED_TRACE(i);
    ASSERT_NE(back.GetProbeModel(i), nullptr);
    EXPECT_STREQ(back.GetProbeModel(i)->GetClassName(), source.GetProbeModel(i)->GetClassName());
    EXPECT_EQ(WriteText(*const_cast<KAnyObject*>(back.GetProbeModel(i))),
              WriteText(*const_cast<KAnyObject*>(source.GetProbeModel(i))));
  }
}

TEST_F(ProbeSelectionTest, OnlyProbeModelsAreHeld) {
  KProbeSelection selection;
  KCalibrationRecord record;
  ZEzavidSetup setup;
  KProbeSelection other;
  // The slot stays null for each candidate, another selection and a null pointer included;
  // SetProbeModel reports nothing, so a caller has to ask GetProbeModel whether the model was
  // taken.
  for (const KAnyObject* notAModel : std::initializer_list<const KAnyObject*>{&record, &setup, &other, nullptr}) {
    selection.SetProbeModel(0, notAModel);
    EXPECT_EQ(selection.GetProbeModel(0), nullptr);
  }
}

TEST_F(ProbeSelectionTest, AStoredModelOfAnotherFamilyFailsItsKeyAndMakesNothing) {
  KProbeSelection selection;
  KUnifiedStylonModel stylon;
  Hold(selection, 0, stylon);
  const std::string text = WriteText(selection);
  // Only the class ID in the tag is changed; the class name and the body remain those of the
  // stylon model. The ID alone is thus enough for the refusal.
  for (const char* classId : {"929", "926", "12500", "12506"}) {
    SCOPED_TRACE(classId);
    KProbeSelection back;
    EXPECT_EQ(ReadText(back, Replaced(text, "classID=\"12502\"", std::string("classID=\"") + classId + "\"")), 92600);
    // 1102 first: the stored class was refused before an object of it could read.
    EXPECT_EQ(ErrorCodes(), (Codes{1102, 92600}));
    EXPECT_EQ(back.GetProbeModel(0), nullptr);
  }
}

// A filled slot is not refilled with the stored class: the read fails with 1101 and the user model
// stays where it was. An empty slot would have been given a new stylon model from the same text.
TEST_F(ProbeSelectionTest, AHeldModelOfAnotherClassThanTheStoredOneFailsItsKey) {
  KProbeSelection selection;
  KUnifiedStylonModel stylon;
  Hold(selection, 0, stylon);
  const std::string text = WriteText(selection);
  KProbeSelection back;
  KUnifiedUserProbeModel user;
  Hold(back, 0, user);
  EXPECT_EQ(ReadText(back, text), 92600);
  EXPECT_EQ(ErrorCodes(), (Codes{1101, 92600}));
  ASSERT_NE(back.GetProbeModel(0), nullptr);
  EXPECT_STREQ(back.GetProbeModel(0)->GetClassName(), "KUnifiedUserProbeModel");
}

}  // namespace
}  // namespace probe_test
