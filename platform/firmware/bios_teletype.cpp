// The BIOS's teletype output into the colour text screen: what DOS's console output looks like
// on the monitor. The program's lines reach the host's console as text too; this is the same
// text as the screen shows it, for a front end that shows the screen.
#include <cstring>

#include "platform/firmware/bios.h"

namespace zirv::platform {

namespace {

constexpr uint8_t kLastColourTextMode = 0x03;
constexpr uint8_t kBlankAttribute = 0x07;  // light grey on black
constexpr uint8_t kTabStop = 8;

}  // namespace

void Bios::TeletypeNewLine(uint8_t& row, uint8_t rows, uint16_t columns) {
  if (row + 1 < rows) {
    ++row;
    return;
  }
  // At the last row the screen moves up one row, and a blank one comes in at the bottom.
  uint8_t* screen = machine_.At(kTextScreen);
  const size_t rowBytes = size_t(columns) * 2u;
  std::memmove(screen, screen + rowBytes, rowBytes * size_t(rows - 1));
  uint8_t* last = screen + rowBytes * size_t(rows - 1);
  for (uint16_t c = 0; c < columns; ++c) {
    last[c * 2] = ' ';
    last[c * 2 + 1] = kBlankAttribute;
  }
}

void Bios::WriteTeletype(std::string_view text) {
  if (videoMode() > kLastColourTextMode) return;
  const uint16_t columns = Word(kColumns);
  const uint8_t rows = uint8_t(*Data(kRows) + 1);
  if (columns == 0 || rows == 0) return;
  uint8_t column = Data(kCursor)[0];
  uint8_t row = Data(kCursor)[1];
  if (column >= columns) column = uint8_t(columns - 1);
  if (row >= rows) row = uint8_t(rows - 1);
  uint8_t* screen = machine_.At(kTextScreen);
  for (const char c : text) {
    switch (c) {
      case '\n':
        column = 0;
        TeletypeNewLine(row, rows, columns);
        break;
      case '\r':
        column = 0;
        break;
      case '\b':
        if (column > 0) --column;
        break;
      case '\a':
        break;  // the bell rings; nothing is written
      case '\t':
        do {
          screen[(size_t(row) * columns + column) * 2] = ' ';
          ++column;
        } while (column % kTabStop != 0 && column < columns);
        break;
      default:
        screen[(size_t(row) * columns + column) * 2] = uint8_t(c);
        ++column;
        break;
    }
    if (column >= columns) {
      column = 0;
      TeletypeNewLine(row, rows, columns);
    }
  }
  Data(kCursor)[0] = column;
  Data(kCursor)[1] = row;
}

}  // namespace zirv::platform
