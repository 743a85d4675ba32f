// The settings exchange with the measuring server on the golden full settings text:
// sending (a fresh document, WriteObject, GetContents, deflate at level 9) and receiving
// (inflate, SetContents, ReadObject into a reused object), beside pugixml printing and
// parsing the same text with raw zlib compress2 at level 9 and uncompress of the same
// bytes. The counters give the sizes of the text and of the compressed block. The
// exchange runs once more on a thread whose error chain holds an earlier failure.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Codec/KCodecZLib.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"
#include "bench/FloorRatio.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Files.h"

namespace {

const std::string& FullText() {
  static const std::string text =
      test_support::ReadFile(std::string(LOCALISER_FIXTURES) + "/CorvexSettings.full.xml");
  return text;
}

// The settings read from the golden text, as the connection holds them before it sends.
CorvexSettings& Held() {
  static CorvexSettings settings = [] {
    RegisterCorvexLibClasses();
    CorvexSettings read;
    KArchiveXML archive("", "");
    if (FullText().empty() || archive.SetContents(FullText(), true) != 0 || read.ReadObject(&archive) != 0) {
      std::fprintf(stderr, "the golden settings text does not read\n");
      std::abort();
    }
    return read;
  }();
  return settings;
}

void Sizes(benchmark::State& state, const std::string& text, const std::string& block) {
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["block_bytes"] = static_cast<double>(block.size());
}

// --- the library's path ----------------------------------------------------------------

bool Send(KArchiveXML& archive, CorvexSettings& settings, std::string& text, std::string& block) {
  if (archive.SetContents("", false) != 0 || settings.WriteObject(&archive) != 0) return false;
  text = archive.GetContents();
  return KCodecZLib(9).Encode(block, text) == 0;
}

bool Receive(KArchiveXML& archive, CorvexSettings& settings, std::string& text, const std::string& block) {
  return KCodecZLib(9).Decode(text, block) == 0 && archive.SetContents(text, true) == 0 &&
         settings.ReadObject(&archive) == 0;
}

void BM_Send(benchmark::State& state) {
  CorvexSettings& settings = Held();
  KArchiveXML archive("", "");
  std::string text, block;
  for (auto _ : state) {
    if (!Send(archive, settings, text, block)) state.SkipWithError("send failed");
    benchmark::DoNotOptimize(block);
  }
  Sizes(state, text, block);
}
BENCHMARK(BM_Send)->Unit(benchmark::kMicrosecond);

void BM_Receive(benchmark::State& state) {
  KArchiveXML out("", "");
  std::string text, block;
  if (!Send(out, Held(), text, block)) state.SkipWithError("send failed");
  KArchiveXML archive("", "");
  CorvexSettings received;
  for (auto _ : state) {
    if (!Receive(archive, received, text, block)) state.SkipWithError("receive failed");
    benchmark::DoNotOptimize(received);
  }
  Sizes(state, text, block);
}
BENCHMARK(BM_Receive)->Unit(benchmark::kMicrosecond);

void BM_Exchange(benchmark::State& state) {
  CorvexSettings& settings = Held();
  KArchiveXML out("", "");
  KArchiveXML in("", "");
  CorvexSettings received;
  std::string text, block, decoded;
  for (auto _ : state) {
    if (!Send(out, settings, text, block) || !Receive(in, received, decoded, block))
      state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(received);
  }
  Sizes(state, text, block);
}
BENCHMARK(BM_Exchange)->Unit(benchmark::kMicrosecond);

// The same on a thread whose chain still holds an earlier failure, as the communication
// thread's does after a refused request: every tolerated key read keeps the chain as it
// stood and puts it back.
void BM_ExchangeAfterAFailure(benchmark::State& state) {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  const KErrorMap& texts = KErrorMap::GetInstance();
  chain->SetRootError(154402, texts.GetErrorText(154402));
  for (const int32_t code : {17001, 153605, 153708, 154402, 17001, 153605, 153708})
    chain->SetError(code, texts.GetErrorText(code));
  BM_Exchange(state);
  chain->Clear();
}
BENCHMARK(BM_ExchangeAfterAFailure)->Unit(benchmark::kMicrosecond);

// --- the floor: pugixml and raw zlib on the same text --------------------------------

// The line breaks between elements are part of the text the library exchanges: the
// floor keeps them too, so that both print, compress and parse the same bytes.
constexpr unsigned kFloorParse = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;

struct StringWriter : pugi::xml_writer {
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

bool Compress(const std::string& text, std::string& block) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  block.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(block.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), 9) != Z_OK)
    return false;
  block.resize(size);
  return true;
}

bool Uncompress(const std::string& block, std::string& text, size_t textSize) {
  uLongf size = static_cast<uLongf>(textSize);
  text.resize(size);
  return uncompress(reinterpret_cast<Bytef*>(text.data()), &size, reinterpret_cast<const Bytef*>(block.data()),
                    static_cast<uLong>(block.size())) == Z_OK &&
         size == textSize;
}

bool FloorSend(const pugi::xml_document& document, std::string& text, std::string& block) {
  StringWriter writer;
  document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  text = std::move(writer.text);
  return Compress(text, block);
}

bool FloorReceive(pugi::xml_document& document, std::string& text, const std::string& block, size_t textSize) {
  return Uncompress(block, text, textSize) &&
         document.load_buffer(text.data(), text.size(), kFloorParse, pugi::encoding_utf8);
}

void BM_SendFloor(benchmark::State& state) {
  pugi::xml_document document;
  document.load_buffer(FullText().data(), FullText().size(), kFloorParse);
  std::string text, block;
  for (auto _ : state) {
    if (!FloorSend(document, text, block)) state.SkipWithError("compress failed");
    benchmark::DoNotOptimize(block);
  }
  if (text != FullText()) state.SkipWithError("the floor prints another text than the library's");
  Sizes(state, text, block);
}
BENCHMARK(BM_SendFloor)->Unit(benchmark::kMicrosecond);

void BM_ReceiveFloor(benchmark::State& state) {
  std::string block;
  if (!Compress(FullText(), block)) state.SkipWithError("compress failed");
  pugi::xml_document document;
  std::string text;
  for (auto _ : state) {
    if (!FloorReceive(document, text, block, FullText().size())) state.SkipWithError("receive failed");
    benchmark::DoNotOptimize(document);
  }
  Sizes(state, FullText(), block);
}
BENCHMARK(BM_ReceiveFloor)->Unit(benchmark::kMicrosecond);

void BM_ExchangeFloor(benchmark::State& state) {
  pugi::xml_document sent;
  sent.load_buffer(FullText().data(), FullText().size(), kFloorParse);
  pugi::xml_document received;
  std::string text, block, decoded;
  for (auto _ : state) {
    if (!FloorSend(sent, text, block) || !FloorReceive(received, decoded, block, text.size()))
      state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(received);
  }
  Sizes(state, text, block);
}
BENCHMARK(BM_ExchangeFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunBesideFloors(argc, argv,
                                {{"BM_Exchange", "BM_ExchangeFloor", "", 2.0},
                                 {"BM_ExchangeAfterAFailure", "BM_ExchangeFloor", "", 2.0},
                                 {"BM_Send", "BM_SendFloor", "", 0.0},
                                 {"BM_Receive", "BM_ReceiveFloor", "", 0.0}});
}
