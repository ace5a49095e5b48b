/*
 * Turns a run that ended or was stopped into JSON text and writes it through an OutputFile.
 * RunToTheEnd fills the outcome that ReportCapture holds by reference, so it has to return before
 * Finish is called. The FrameClock gathers picture times while the program runs, and ReportJson
 * uses them to place scene markers on frames. The rest is read from the machine itself, which must
 * therefore still exist at that point.
 */
#include "front/core/report.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "front/core/output_file.h"
#include "platform/face.h"

namespace zirv::host {

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Seconds(platform::Ticks t) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6f", platform::TicksToSeconds(t));
  return text;
}

}  // namespace

// The binary search needs the times in ascending order. With pictures at 10, 20, 20 and 30, time
// 20 gives 3, since equal times count.
uint64_t FrameClock::FramesUpTo(platform::Ticks time) const {
  return uint64_t(std::upper_bound(times_.begin(), times_.end(), time) - times_.begin());
}

// A stop arrives as an exception. It counts as a failed run only when its host exit code is not 0,
// so a stopped run can still return false.
bool RunToTheEnd(platform::Machine& machine, void (*programEntry)(), RunOutcome& outcome) {
  try {
    outcome.exitCode = platform::RunProgram(machine, programEntry);
    return false;
  } catch (const platform::MachineStopped& stop) {
    // The program did not get to clean up after itself: what it made in drive C goes.
    platform::RemoveFilesLeftInDriveC(machine);
    outcome.stopped = true;
    outcome.exitCode = stop.hostExitCode;
    outcome.stopReason = stop.message.empty() ? "time limit" : stop.message;
    if (!stop.message.empty()) std::fprintf(stderr, "%s\n", stop.message.c_str());
    return stop.hostExitCode != 0;
  }
}

std::string ReportJson(platform::Machine& machine, const RunOutcome& outcome,
                       const FrameClock& frames) {
  std::string j = "{\n";
  j += "  \"exitCode\": " + std::to_string(outcome.exitCode) + ",\n";
  if (outcome.stopped) j += "  \"stopped\": " + Quoted(outcome.stopReason) + ",\n";
  j += "  \"virtualSeconds\": " + Seconds(machine.now()) + ",\n";
  // The BIOS keeps its tick count here, low byte first. Joining single bytes makes the result
  // independent of the host's byte order: 34 12 00 00 gives 4660.
  const uint8_t* ticks = machine.At(0x46C);
  uint32_t biosTicks = uint32_t(ticks[0]) | uint32_t(ticks[1]) << 8 | uint32_t(ticks[2]) << 16 |
                       uint32_t(ticks[3]) << 24;
  j += "  \"biosTicks\": " + std::to_string(biosTicks) + ",\n";

  j += "  \"vectors\": {";
  bool first = true;
  for (int v = 0; v < 256; ++v) {
    pc::FarPtr handler = machine.GetVector(uint8_t(v));
    // Vector 0 may be skipped too, so the comma depends on `first` and not on `v`.
    if (handler.segment == 0 && handler.offset == 0) continue;
    j += first ? "\n" : ",\n";
    first = false;
    j += "    " + Quoted(std::to_string(v)) + ": " + Quoted(machine.RoutineName(handler));
  }
  j += "\n  },\n";

  platform::TimerReading timer = platform::ReadTimer(machine);
  j += "  \"timer0\": {\"divisor\": " + std::to_string(timer.divisor) +
       ", \"mode\": " + std::to_string(timer.mode) + "},\n";
  j += "  \"picMask\": {\"master\": " + std::to_string(machine.pic().masterMask()) +
       ", \"slave\": " + std::to_string(machine.pic().slaveMask()) + "},\n";
  j += "  \"frames\": " + std::to_string(machine.framesSampled()) + ",\n";
  j += "  \"audioFrames\": " + std::to_string(machine.audioFramesEmitted()) + ",\n";

  j += "  \"driveC\": [";
  bool cut = false;
  std::vector<std::string> names = platform::DriveCFiles(machine, &cut);
  // Sorted so that the list does not depend on the order the drive gives.
  std::sort(names.begin(), names.end());
  for (size_t i = 0; i < names.size(); ++i) j += (i ? ", " : "") + Quoted(names[i]);
  j += "],\n";
  if (cut) j += "  \"driveCNote\": \"drive C holds more; only part of it is listed\",\n";

  std::vector<std::pair<platform::Ticks, uint8_t>> bytes = platform::DebugBytes(machine);
  j += "  \"debugPort\": [";
  for (size_t i = 0; i < bytes.size(); ++i) {
    j += (i ? ", " : "") + std::string("[") + Seconds(bytes[i].first) + ", " +
         std::to_string(bytes[i].second) + "]";
  }
  j += "],\n";

  // The show marks the start of every scene with three bytes on the debug port: the scene's
  // number, the song position and the row.
  j += "  \"scenes\": [";
  // Only whole groups of three count: 7 bytes give scenes at 0 and 3, and the last byte appears
  // under debugPort alone.
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
    j += (i ? ",\n    " : "\n    ");
    j += "{\"scene\": " + std::to_string(bytes[i].second) +
         ", \"seconds\": " + Seconds(bytes[i].first) +
         ", \"frame\": " + std::to_string(frames.FramesUpTo(bytes[i].first)) +
         ", \"orderPos\": " + std::to_string(bytes[i + 1].second) +
         ", \"patternRow\": " + std::to_string(bytes[i + 2].second) + "}";
  }
  j += bytes.size() >= 3 ? "\n  ]\n" : "]\n";
  j += "}\n";
  return j;
}

// Attach must have set the machine before this. On a failed write the OutputFile's destructor
// discards the unfinished output.
bool ReportCapture::Finish(platform::Ticks, std::string& error) {
  const std::string text = ReportJson(*machine_, outcome_, frames_);
  OutputFile out;
  bool written = out.Open(path_, error);
  if (written && !out.WriteAll(text.data(), text.size())) {
    error = "cannot write " + Shown(path_) + ": " + std::strerror(errno);
    written = false;
  }
  if (written && out.Commit(error)) return true;
  error = "--report: " + error;
  return false;
}

}  // namespace zirv::host
