// zirv-module-generator SONG.txt OUT.cpp OUT.mod PREVIEW_DIR: reads the song source,
// synthesizes its sounds, lays the module out as a MOD file of the size the program carries,
// writes it whole (for other players) and as the moduleHead and moduleTail source, and leaves
// a report of its patterns and sounds with the previews. What the song sounds like and where
// it goes is the program's own player's business: the build renders the preview with
// zirv-play, and the content tests walk the song with the replay engine.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "instruments.h"
#include "module_writer.h"
#include "song.h"
#include "source_writer.h"

namespace zirv::content {
namespace {

constexpr uint32_t kModuleBytes = 88358;
constexpr uint32_t kHeadBytes = 50000;
constexpr uint32_t kSampleBytes = 52458;
constexpr int kSongLength = 19;

bool Fail(const std::string& message) {
  std::fprintf(stderr, "module generator: %s\n", message.c_str());
  return false;
}

bool MakeSounds(const Song& song, std::map<int, SampleData>& sounds) {
  uint32_t fixed = 0;
  std::string filler;
  for (const Instrument& ins : song.instruments) {
    if (!IsInstrument(ins.name)) return Fail("no sound called '" + ins.name + "'");
    if (FixedLength(ins.name) == 0) filler = ins.name;
    fixed += FixedLength(ins.name);
  }
  if (filler.empty() || fixed >= kSampleBytes)
    return Fail("the sounds do not fill the sample data");
  for (const Instrument& ins : song.instruments) {
    sounds[ins.slot] = Synthesize(ins.name, FixedLength(ins.name) ? 0 : kSampleBytes - fixed);
  }
  return true;
}

bool CheckModule(const Song& song, const std::vector<uint8_t>& mod) {
  if (mod.size() != kModuleBytes)
    return Fail("the module has " + std::to_string(mod.size()) + " bytes, not 88,358");
  if (song.orders.size() != size_t(kSongLength))
    return Fail("the song must have 19 order positions");
  if (song.patterns.size() != 17) return Fail("the song must store 17 patterns");
  return true;
}

std::string Report(const Song& song, const std::map<int, SampleData>& sounds) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << "module: " << kModuleBytes << " bytes, " << song.patterns.size() << " patterns, song of "
      << song.orders.size() << " positions\n";
  out << "samples:\n";
  for (const Instrument& ins : song.instruments) {
    const SampleData& s = sounds.at(ins.slot);
    double mean = 0, loopMean = 0;
    for (int8_t b : s.data) mean += b;
    mean /= double(s.data.size());
    for (uint32_t i = 0; i < s.loopLength; ++i) loopMean += s.data[s.loopStart + i];
    if (s.loopLength) loopMean /= s.loopLength;
    out << "  " << ins.slot << " " << ins.name << ": " << s.data.size() << " bytes, loop "
        << s.loopStart << "+" << s.loopLength << ", volume " << ins.volume << ", mean " << mean
        << (s.loopLength ? ", loop mean " : "")
        << (s.loopLength ? std::to_string(loopMean) : std::string()) << "\n";
  }
  return out.str();
}

}  // namespace
}  // namespace zirv::content

int main(int argc, char** argv) {
  using namespace zirv::content;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s SONG.txt OUT.cpp OUT.mod PREVIEW_DIR\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    Fail(std::string("cannot read ") + argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  Song song;
  std::string error;
  if (!ParseSong(text.str(), song, error)) {
    std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
    return 1;
  }
  std::map<int, SampleData> sounds;
  if (!MakeSounds(song, sounds)) return 1;
  const std::vector<uint8_t> mod = WriteModule(song, sounds);
  if (!CheckModule(song, mod)) return 1;
  const std::string previews = argv[4];
  const std::string report = Report(song, sounds);
  if (!WriteFileIfChanged(previews + "/module_report.txt",
                          std::vector<uint8_t>(report.begin(), report.end()))) {
    Fail("cannot write the previews into " + previews);
    return 1;
  }
  if (!WriteFileIfChanged(argv[3], mod)) {
    Fail(std::string("cannot write ") + argv[3]);
    return 1;
  }
  const std::vector<uint8_t> head(mod.begin(), mod.begin() + kHeadBytes),
      tail(mod.begin() + kHeadBytes, mod.end());
  if (!WriteByteArraySource(argv[2], "tools/content/module_generator from intro/data/zirv_song.txt",
                            "intro/data/module_data.h", "zirv::intro",
                            {{"moduleHead", "50000", head}, {"moduleTail", "38358", tail}})) {
    Fail(std::string("cannot write ") + argv[2]);
    return 1;
  }
  return 0;
}
