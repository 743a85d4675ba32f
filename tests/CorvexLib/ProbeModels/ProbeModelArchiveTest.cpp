// The probe-model archive: its texts and its list of models of any kind, which it owns,
// read and written only through the XML archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>

#include "CorvexLib/ProbeModels/KUnifiedProbeModelArchive.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModels.h"
#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "tests/CorvexLib/ProbeModels/ArchiveText.h"

namespace probe_test {
namespace {

class ProbeModelArchiveTest : public ProbeTest {
 protected:
  // An archive of a Stylon model with tip 4 and an AKB model of six markers and the
  // matrices of its shape.
  static std::string StylonAndAkb() {
    KUnifiedProbeModelArchive archive;
    archive.Version = "1.2";
    archive.ProbeName = "probe";
    archive.ProbeSerialNumber = "SN-7";
    auto* stylon = new KUnifiedStylonModel;
    stylon->SetTipNumber(4);
    // The archive takes ownership of the pointer and frees the model when it goes, so nothing here
    // deletes it.
    archive.ProbeModels.push_back(stylon);
    auto* akb = new KUnifiedAKBModel;
    // The column counts 6, 6, 3 and 6 are the shape an AKB model must have to be read back. With
    // any other the text would fail to read.
    akb->SetMarkers(VectorArray(FltMatrix(4, 6)));
    akb->SetNormals(VectorArray(FltMatrix(4, 6)));
    akb->SetLengths(VectorArray(FltMatrix(1, 3)));
    akb->SetExposureIndex(VectorArray(FltMatrix(1, 6)));
    // The getters return references to the model's own matrices, so the values land in the model.
    // Each element is row plus column, for example 2 + 5 = 7 at (2, 5).
    for (VectorArray* m : {&akb->GetMarkers(), &akb->GetNormals(), &akb->GetLengths(), &akb->GetExposureIndex()})
      for (int32_t c = 0; c < m->Cols(); ++c)
        for (int32_t r = 0; r < m->Rows(); ++r) (*m)(r, c) = r + c;
    archive.ProbeModels.push_back(akb);
    return WriteText(archive);
  }
};

TEST_F(ProbeModelArchiveTest, ModelsOfEachKindReadBackInTheirOrder) {
  const std::string text = StylonAndAkb();
  // Items are named by their position, value0 and value1, and carry the class id from which the
  // reader makes the right kind of model.
  EXPECT_NE(text.find("<ProbeModels><value0 type=\"KUnifiedStylonModel\" classID=\"12502\">"), std::string::npos);
  EXPECT_NE(text.find("<value1 type=\"KUnifiedAKBModel\" classID=\"12507\">"), std::string::npos);
  KUnifiedProbeModelArchive archive;
  EXPECT_EQ(ReadText(archive, text), 0);
  EXPECT_EQ(archive.Version, "1.2");
  EXPECT_EQ(archive.ProbeName, "probe");
  EXPECT_EQ(archive.ProbeSerialNumber, "SN-7");
  ASSERT_EQ(archive.ProbeModels.size(), 2u);
  EXPECT_STREQ(archive.ProbeModels[0]->GetClassName(), "KUnifiedStylonModel");
  EXPECT_STREQ(archive.ProbeModels[1]->GetClassName(), "KUnifiedAKBModel");
  EXPECT_EQ(static_cast<KUnifiedStylonModel*>(archive.ProbeModels[0])->GetTipNumber(), 4);
  // Writing the archive that was read gives the same text, which also covers the matrices not
  // compared one by one.
  EXPECT_EQ(WriteText(archive), text);
}

TEST_F(ProbeModelArchiveTest, WithoutTheListTheTextsAreReadAndTheChainHoldsOnlyTheArchivesCode) {
  KUnifiedProbeModelArchive archive;
  // The texts are read before the list, so they are already in place when the missing list fails
  // the read. They are not taken back.
  EXPECT_EQ(ReadText(archive, Without(StylonAndAkb(), "ProbeModels")), 1250600);
  EXPECT_EQ(ErrorCodes(), Codes{1250600});
  EXPECT_EQ(archive.Version, "1.2");
  EXPECT_EQ(archive.ProbeSerialNumber, "SN-7");
  EXPECT_TRUE(archive.ProbeModels.empty());
}

TEST_F(ProbeModelArchiveTest, ASecondReadReplacesTheFirstModels) {
  // The first models are freed: the leak check of the sanitizer build watches this.
  KUnifiedProbeModelArchive archive;
  const std::string text = StylonAndAkb();
  EXPECT_EQ(ReadText(archive, text), 0);
  // The list ends at the first missing position, so a text with value0 alone is complete and reads
  // with 0. One model remains, not 2 + 1 = 3, because the read drops the old ones first.
  EXPECT_EQ(ReadText(archive, Without(text, "value1")), 0);
  ASSERT_EQ(archive.ProbeModels.size(), 1u);
  EXPECT_STREQ(archive.ProbeModels[0]->GetClassName(), "KUnifiedStylonModel");
}

TEST_F(ProbeModelArchiveTest, ASecondModelOfTheWrongShapeFailsTheReadAndTheFirstStays) {
  // Four lengths where three are needed make the AKB model refuse its element. The archive answers
  // with its own 1250600 alone on the chain and does not add the failed model, while the Stylon
  // model read before it stays.
  const std::string text =
      std::regex_replace(StylonAndAkb(), std::regex("<Lengths>[^<]*</Lengths>"), "<Lengths>[1, 2, 3, 4]</Lengths>");
  KUnifiedProbeModelArchive archive;
  EXPECT_EQ(ReadText(archive, text), 1250600);
  EXPECT_EQ(ErrorCodes(), Codes{1250600});
  ASSERT_EQ(archive.ProbeModels.size(), 1u);
  EXPECT_STREQ(archive.ProbeModels[0]->GetClassName(), "KUnifiedStylonModel");
}

TEST_F(ProbeModelArchiveTest, AListItemThatIsNoProbeModelMakesNothing) {
  // 12500, 12506 and 926 are registered classes, but 12501 is not among their bases. Being able to
  // make an object of the id is therefore not enough for the list.
  for (const char* classId : {"12500", "12506", "926", "929"}) {
    SCOPED_TRACE(classId);
    KUnifiedProbeModelArchive archive;
    const std::string text = Replaced(StylonAndAkb(), "classID=\"12502\"", std::string("classID=\"") + classId + "\"");
    EXPECT_EQ(ReadText(archive, text), 1250600);
    // The second item is still a good AKB model, yet the list is empty: the read stops at the
    // first bad item and does not skip it.
    EXPECT_TRUE(archive.ProbeModels.empty());
  }
}

TEST_F(ProbeModelArchiveTest, TheTextArchiveIsRefusedAndNothingIsWritten) {
  KArchiveM other;
  std::ostringstream out;
  // The archive gets a real stream so that anything written by mistake would show.
  other.SelectOutputStream(&out);
  KUnifiedProbeModelArchive archive;
  archive.Version = "1";
  test_support::SeedErrorChain();
  EXPECT_EQ(archive.ReadObject(&other), 1250606);
  EXPECT_EQ(ErrorCodes(), Codes{1250606});
  EXPECT_EQ(archive.WriteObject(&other), 1250607);
  EXPECT_EQ(ErrorCodes(), Codes{1250607});
  // Text still buffered in the archive would escape the check, so it is flushed before the stream
  // is compared.
  other.Flush();
  EXPECT_EQ(out.str(), "");
}

TEST_F(ProbeModelArchiveTest, AFailedWriteRestartsTheChainWithTheArchivesCode) {
  KUnifiedProbeModelArchive archive;
  KArchiveXML readOnly("", "");
  // With true the archive is opened for reading, as ReadText does, and a write into it fails.
  ASSERT_EQ(readOnly.SetContents("", true), 0);
  test_support::SeedErrorChain();
  EXPECT_EQ(archive.WriteObject(&readOnly), 1250601);
  EXPECT_EQ(ErrorCodes(), Codes{1250601});
}

}  // namespace
}  // namespace probe_test
