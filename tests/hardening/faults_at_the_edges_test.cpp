// The real zirv and zirv-play where users and attackers push them: closed standard streams, a
// link planted at a temporary file while the encoder works, a card the PC lacks, starts the
// show never reaches, signals during a capture, a folder moved away, names that are taken,
// refused files and memory. Each case is a shell script and what it must give: the exit
// code, a line on standard error, and what is left in the folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "shell_run.h"
#include "support/wav_file.h"

namespace zirv::hardening {
namespace {

class FaultsAtTheEdges : public ShellFolder {
 public:
  // For the cases' own checks.
  using ShellFolder::Path;
  using ShellFolder::Shell;

  // Everything in the folder, hidden files too, one name a line, sorted.
  std::string Listing() { return Shell("ls -A | sort").out; }
  // A WAV file whose sizes say what it holds.
  void ExpectWholeWav(const std::string& name) {
    const test_support::WavFile w = test_support::ReadWavFile(Path(name));
    ASSERT_GE(w.bytes.size(), 44u) << name;
    EXPECT_EQ(w.dataSize, w.bytes.size() - 44) << name;
    EXPECT_EQ(w.riffSize, w.bytes.size() - 8) << name;
  }
};

struct EdgeCase {
  const char* name;
  std::string script;
  int code;
  std::string said;     // found in standard error ("" for nothing to look for)
  std::string listing;  // the folder afterwards, "ls -A | sort" ("*" for not looked at)
  std::function<void(FaultsAtTheEdges&)> check = nullptr;
};

const std::string kZ = "$ZIRV --headless --drive-c c ";
// Waits (up to 20 s) until a file matching the pattern exists in the folder.
std::string WaitForFile(const std::string& pattern) {
  return "i=0; while [ -z \"$(find . -maxdepth 2 -name '" + pattern +
         "' | head -1)\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n";
}

TEST_F(FaultsAtTheEdges, EachCaseEndsAsItShould) {
  const EdgeCase cases[] = {
      // ---- Closed standard streams
      {"a WAV on a closed standard output", kZ + "--wav - -sb >&-", 1,
       "zirv: --wav -: standard output is closed", "c\n"},
      {"files with standard output closed", kZ + "--wav w.wav --report r.json --seconds 2 -sb >&-",
       0, "", "c\nr.json\nw.wav\n"},
      {"zirv-play's WAV on a closed standard output", "$PLAY --wav - --seconds 1 \"$MOD\" >&-", 1,
       "zirv-play: --wav -: standard output is closed", "c\n"},
      {"standard input and error closed", kZ + "--wav w.wav --seconds 1 -sb <&- 2>&- >/dev/null", 0,
       "", "c\nw.wav\n"},
      {"standard output named twice",
       "{ " + kZ +
           "--wav - --report /dev/stdout --seconds 1 -sb; echo $? >rc; } | cat "
           ">/dev/null; exit $(cat rc)",
       1, "--report /dev/stdout: another output already goes there", "*"},
      // ---- A card the PC lacks
      {"the Sound Blaster switch on a PC with no card", kZ + "--card none --wav w.wav -- -sb", 1,
       "zirv: the show waits for its music, and no card plays it: the program was told to use "
       "a Sound Blaster (-sb), and the PC has --card none",
       "*"},
      {"the Sound Blaster switch on a PC with the other card", kZ + "--card gus -- -sb", 1,
       "the PC has --card gus", "*"},
      // ---- Starts the show never reaches
      {"a start past the end", kZ + "--start 200 --wav w.wav --frames f --report r.json -sb", 1,
       "zirv: --start 200: the run ended at 2:25.", "c\nr.json\n"},
      {"a start after the time limit", kZ + "--start 10 --seconds 5 --wav w.wav -sb", 1,
       "--start 10: the run ended at 0:05.0, before it got there", "c\n"},
      {"scene 0", kZ + "--start scene:0 --wav w.wav -sb", 2,
       "zirv: --start scene:0: the show's scenes are 1 to 21", "c\n"},
      {"a scene past the last", kZ + "--start scene:22 --wav w.wav -sb", 2,
       "the show's scenes are 1 to 21", "c\n"},
      // ---- Signals during a capture: the outputs are kept whole, no temporary file is left
      {"SIGHUP",
       kZ + "--wav w.wav --video v.mp4 --report r.json -sb & p=$!\n" + WaitForFile(".w.wav.*") +
           "sleep 1; kill -HUP $p; wait $p",
       128 + SIGHUP, "zirv: stopped by a signal at ", "c\nr.json\nv.mp4\nw.wav\n",
       [](FaultsAtTheEdges& t) { t.ExpectWholeWav("w.wav"); }},
      {"SIGQUIT",
       kZ + "--wav w.wav --trace t.txt -gus & p=$!\n" + WaitForFile(".w.wav.*") +
           "sleep 0.5; kill -QUIT $p; wait $p",
       128 + SIGQUIT, "holds the first ", "c\nt.txt\nw.wav\n",
       [](FaultsAtTheEdges& t) { t.ExpectWholeWav("w.wav"); }},
      {"SIGUSR1",
       kZ + "--wav w.wav --frames f -sb & p=$!\n" + WaitForFile(".w.wav.*") +
           "sleep 0.5; kill -USR1 $p; wait $p",
       128 + SIGUSR1, "stopped by a signal at ", "c\nf\nw.wav\n",
       [](FaultsAtTheEdges& t) { t.ExpectWholeWav("w.wav"); }},
      {"a console pipe that closes",
       "{ " + kZ +
           "--wav w.wav --video v.mp4 --seconds 3 -gus; echo $? >rc; } | head -1 "
           ">/dev/null; exit $(cat rc)",
       0, "", "c\nrc\nv.mp4\nw.wav\n", [](FaultsAtTheEdges& t) { t.ExpectWholeWav("w.wav"); }},
      {"two signals in one burst",
       "timeout 1 $PLAY --card gus --seconds 20000 --wav sig.wav \"$MOD\"", 124,
       "zirv-play: stopped by a signal at ", "c\nsig.wav\n",
       [](FaultsAtTheEdges& t) { t.ExpectWholeWav("sig.wav"); }},
      // ---- Files of the user's
      {"drive C holding the program's file",
       "mkdir -p c && echo mine >'c/$$ZIRV$$.MOD' && " + kZ + "--press esc@1 -sb >/dev/null", 0,
       "zirv: --drive-c c: $$ZIRV$$.MOD there is the name of the program's temporary file, "
       "which it writes over and deletes",
       "c\n", [](FaultsAtTheEdges& t) { EXPECT_EQ(t.Shell("ls -A c").out, ""); }},
      // The program waits at its card question until the folder has moved.
      {"a folder moved during the run",
       "mkdir d && mkfifo in\n" + kZ + "--wav d/w.wav --seconds 3 <in & p=$!\nexec 3>in\n" +
           WaitForFile(".w.wav.*") +
           "mv d e; printf s >&3; exec 3>&-; wait $p; r=$?; rm in; exit $r",
       1, "the folder d was moved or replaced during the run", "c\ne\n",
       [](FaultsAtTheEdges& t) { EXPECT_EQ(t.Shell("ls -A e").out, ""); }},
      {"a link planted at the video's temporary files",
       "echo secret >victim && chmod 600 victim && " + kZ +
           "--video v.mp4 --seconds 4 -gus & "
           "p=$!\n" +
           WaitForFile(".v.mp4.*-video.mp4") +
           "for t in .v.mp4.*; do ln -sfn victim \"$t\"; done; wait $p",
       1, "was replaced by someone else during the run", "*",
       [](FaultsAtTheEdges& t) {
         EXPECT_EQ(Slurp(t.Path("victim")), "secret\n");
         EXPECT_FALSE(std::filesystem::exists(t.Path("v.mp4")));
       }},
      {"the fallback's name taken during the run",
       "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $ZIRV --drive-c c --seconds 4 -sb "
       ">/dev/null & p=$!\n" +
           WaitForFile(".zirv.mp4.*") + "echo mine >zirv.mp4; wait $p",
       0, "zirv.mp4 appeared during the run, so the video is in zirv-2.mp4",
       "c\nzirv-2.mp4\nzirv.mp4\n",
       [](FaultsAtTheEdges& t) { EXPECT_EQ(Slurp(t.Path("zirv.mp4")), "mine\n"); }},
      {"a stream opened for appending", kZ + "--wav - --seconds 1 -sb >>app.wav", 0, "", "*",
       [](FaultsAtTheEdges& t) {
         const test_support::WavFile w = test_support::ReadWavFile(t.Path("app.wav"));
         EXPECT_EQ(w.dataSize, 0xFFFFFFFFu) << "a stream's sizes at the start, not at the end";
         EXPECT_EQ(std::string(w.bytes.begin(), w.bytes.begin() + 4), "RIFF");
       }},
      // ---- Messages
      {"a refused memory size", kZ + "--conventional-kb 128 -sb", 203,
       "zirv: the program ended with code 203: the program asked for ", "*"},
      {"no expanded memory for the Sound Blaster", kZ + "--ems-kb 0 -sb", 1,
       "zirv: the program ended with code 1: the expanded-memory driver could not give", "*"},
      {"a drive C the program cannot write", "$ZIRV --headless --drive-c /proc -sb", 3,
       "creating c:\\$$zirv$$.mod on drive C (/proc)", "*"},
      {"a name with a newline", kZ + "--wav \"$(printf 'n\\nl')/x.wav\" -sb", 1,
       "zirv: --wav n\\nl/x.wav: cannot write into n\\nl", "c\n"},
      {"a broken pipe on a WAV stream", kZ + "--wav - -sb | true", 0, "", "*",
       [](FaultsAtTheEdges& t) {
         const ShellResult r = t.Shell(kZ + "--wav - -sb 2>err.txt | true; cat err.txt");
         EXPECT_NE(r.out.find("zirv: --wav -: cannot write standard output"), std::string::npos)
             << r.out;
       }},
      {"one cap for every span of time", kZ + "--seconds 1e300 -sb", 2,
       "--seconds 1e300: not a number of seconds from 0 to 86400", "*"},
      {"a key past the cap", kZ + "--press esc@1e300 -sb", 2, "SECONDS from 0 to 86400", "*"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellResult r = Shell("rm -rf ./* ./.[!.]* 2>/dev/null; mkdir -p c\n" + c.script);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (!c.said.empty()) {
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_LE(Lines(r.err), 8u) << r.err;
    if (c.listing != "*") {
      EXPECT_EQ(Listing(), c.listing);
    }
    if (c.check) c.check(*this);
  }
}

}  // namespace
}  // namespace zirv::hardening
