// --trace FILE: every port access and interrupt of the run, one line each, as the machine
// writes them (machine.h).
#pragma once

#include <cstdio>
#include <string>

#include "front/core/capture.h"
#include "front/core/output_file.h"

namespace zirv::host {

class TraceCapture : public Capture {
 public:
  explicit TraceCapture(std::string path) : path_(std::move(path)) {}
  ~TraceCapture() override;
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  bool Open(std::string& error) override;
  void Attach(platform::Machine& machine) override;
  bool Finish(platform::Ticks end, std::string& error) override;
  // A run that failed leaves an earlier trace of that name as it was.
  void Discard() override;

 private:
  void Detach();
  void Close();

  std::string path_;
  OutputFile out_;
  // The machine writes through a stdio stream of its own onto the output's descriptor.
  std::FILE* file_ = nullptr;
  platform::Machine* machine_ = nullptr;
};

}  // namespace zirv::host
