/*
 * Writes the module to disk in two pieces, head before tail, for StartUp to load and Shutdown to
 * delete.
 */
#include "intro/internal/module_file.h"

#include "intro/data/module_data.h"
#include "platform/pc.h"

namespace zirv::intro {

void WriteModuleFile() {
  const uint16_t file = pc::CheckedCreate(moduleFileName);
  pc::CheckedWrite(file, moduleHead, uint16_t(sizeof moduleHead));
  pc::CheckedWrite(file, moduleTail, uint16_t(sizeof moduleTail));
  pc::CheckedClose(file);
}

}  // namespace zirv::intro
