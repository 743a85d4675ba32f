// KArchiveXML::SetContents over any text, as a settings text from the measuring server
// arrives, then named, unnamed, creating and polymorphic reads, value arrays, typed
// matrices and FltMatrix texts. Beyond not crashing: an accepted text gives a document
// that parses again to the same text, and a value, array or matrix read from it is
// written and read back to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Math/FltMatrix.h"
#include "ObjectLib/Model/KAnyObject.h"
#include "ObjectLib/ObjectLibClasses.h"

namespace {

// Writes the value as "V" into one archive, parses that archive's text in a second one and aborts
// unless == holds between what went in and what came out. Throughout these helpers, SetContents
// gets false before an archive is written to and true when it has a text to parse.
template <class T>
void RoundTrip(const T& value) {
  KArchiveXML archive("", "");
  if (archive.SetContents("", false) != 0 || archive.Write("V", value) != 0) std::abort();
  KArchiveXML reader("", "");
  if (reader.SetContents(archive.GetContents(), true) != 0) std::abort();
  T back{};
  if (reader.Read("V", &back) != 0 || !(back == value)) std::abort();
}

// A written archive read back by a second one.
std::unique_ptr<KArchiveXML> Reread(KArchiveXML& written) {
  auto reader = std::make_unique<KArchiveXML>("", "");
  if (reader->SetContents(written.GetContents(), true) != 0) std::abort();
  return reader;
}

// The array counterpart of RoundTrip: the count and each element must survive. T needs == and a
// default constructor.
template <class T>
void ArrayRoundTrip(const T* values, int32_t count) {
  KArchiveXML archive("", "");
  if (archive.SetContents("", false) != 0 || archive.WriteArray("V", values, count) != 0) std::abort();
  T* back = nullptr;
  int32_t backCount = 0;
  const int32_t result = Reread(archive)->ReadArray("V", back, &backCount);
  // ReadArray hands over an array that the caller must free with delete[]. Taking ownership before
  // any check covers the early return below too.
  const std::unique_ptr<T[]> owner(back);
  // An array written with count 0 must read back with the code 1143, not with success, so its
  // elements and count are not compared.
  if (count == 0) {
    if (result != 1143) std::abort();
    return;
  }
  if (result != 0 || backCount != count) std::abort();
  for (int32_t i = 0; i < count; ++i)
    if (!(back[i] == values[i])) std::abort();
}

void ReadArrays(KArchiveXML& archive) {
  int32_t* numbers = nullptr;
  int32_t count = 0;
  if (archive.ReadArray("", numbers, &count) == 0 && numbers != nullptr) ArrayRoundTrip(numbers, count);
  delete[] numbers;

  std::string* texts = nullptr;
  if (archive.ReadArray("A", texts, &count) == 0 && texts != nullptr) {
    // One element with a zero byte keeps the whole array out of the round trip, the same rule that
    // the single text "A" follows in the entry function.
    bool zeroFree = true;
    for (int32_t i = 0; i < count; ++i) zeroFree &= texts[i].find('\0') == std::string::npos;
    if (zeroFree) ArrayRoundTrip(texts, count);
  }
  delete[] texts;

  // Sizes 0 to 4 stay within the buffer. The results are ignored: these calls only have to return.
  double fixed[4] = {};
  for (int32_t size = 0; size <= 4; ++size) archive.ReadFixedArray("", fixed, size);
  archive.ReadFixedArray("A", static_cast<double*>(nullptr), 0);
}

void ReadMatrices(KArchiveXML& archive) {
  // Six values divide evenly into each width, giving 6, 3 and 2 rows, so one buffer serves all
  // three shapes.
  for (const int32_t columns : {1, 2, 3}) {
    int32_t values[6] = {};
    if (archive.ReadMatrix("", values, columns, 6) != 0) continue;
    KArchiveXML written("", "");
    if (written.SetContents("", false) != 0 || written.WriteMatrix("M", values, columns, 6) != 0) std::abort();
    int32_t back[6] = {};
    if (Reread(written)->ReadMatrix("M", back, columns, 6) != 0) std::abort();
    for (int i = 0; i < 6; ++i)
      if (back[i] != values[i]) std::abort();
  }
  std::string texts[4];
  archive.ReadMatrix("M", texts, 2, 4);
  int8_t letters[4] = {};
  archive.ReadMatrix("M", letters, 4, 4);
  // Zero columns for a buffer of four: a row count cannot be had by dividing here, and the call
  // must still return.
  double reals[4] = {};
  archive.ReadMatrix("M", reals, 0, 4);
}

// A matrix text read from the archive is written and read again: the same shape, and
// at 15 digits the same text.
void ReadFltMatrix(KArchiveXML& archive) {
  FltMatrix matrix;
  if (archive.ReadObject("M", &matrix) != 0) return;
  KArchiveXML first("", "");
  if (first.SetContents("", false) != 0 || first.WriteObject("M", &matrix) != 0) std::abort();
  FltMatrix back;
  if (Reread(first)->ReadObject("M", &back) != 0) std::abort();
  // A matrix without rows or columns is not held to its shape; only the text comparison below
  // applies to it.
  if (matrix.Rows() > 0 && matrix.Cols() > 0 && (back.Rows() != matrix.Rows() || back.Cols() != matrix.Cols()))
    std::abort();
  // Texts are compared instead of elements, because the first writing may drop digits. Writing the
  // reread matrix must then change nothing more.
  KArchiveXML second("", "");
  if (second.SetContents("", false) != 0 || second.WriteObject("M", &back) != 0) std::abort();
  if (second.GetContents() != first.GetContents()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, on the first input and before any archive exists; the comma expression
  // turns the call into a bool.
  static const bool registered = (RegisterObjectLibClasses(), true);
  (void)registered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  KArchiveXML archive("", "");
  if (archive.SetContents(text, true) != 0) return 0;

  // The comparison starts from the archive's own text, not from the input, so the first parse may
  // normalise but a second must change nothing.
  const std::string contents = archive.GetContents();
  KArchiveXML again("", "");
  if (again.SetContents(contents, true) != 0 || again.GetContents() != contents) std::abort();

  std::string named;
  if (archive.Read("A", &named) == 0 && named.find('\0') == std::string::npos) RoundTrip(named);
  int32_t number = 0;
  if (archive.Read("", &number) == 0) RoundTrip(number);
  uint32_t unsignedNumber = 0;
  if (archive.Read("", &unsignedNumber) == 0) RoundTrip(unsignedNumber);
  bool flag = false;
  if (archive.Read("B", &flag) == 0) RoundTrip(flag);
  // Only read: RoundTrip compares with ==, which a NaN fails even against itself.
  double real = 0;
  archive.Read("", &real);

  // Given a null pointer instead of an object's address, the read may create the object, and the
  // unique_ptr then frees it whatever the result was.
  KAnyObject* created = nullptr;
  archive.ReadObject("", created);
  std::unique_ptr<KAnyObject> owner(created);
  KAnyObject* polymorf = nullptr;
  archive.ReadPolymorfObject(polymorf, KAnyObject::kClassId);
  std::unique_ptr<KAnyObject> polymorfOwner(polymorf);

  ReadArrays(archive);
  ReadMatrices(archive);
  ReadFltMatrix(archive);
  return 0;
}
