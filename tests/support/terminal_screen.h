// What a terminal shows after a program's output: the few controls a line-drawing program
// uses (carriage return, line feed, cursor up and down, erase line and below, reverse video)
// played onto a grid the terminal's size, as a terminal plays them. It also tells whether
// anything was written past the last column, where a real terminal would have wrapped.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace zirv::test_support {

class TerminalScreen {
 public:
  TerminalScreen(int columns, int rows)
      : columns_(columns),
        text_(size_t(rows), std::string(size_t(columns), ' ')),
        reverse_(size_t(rows), std::vector<bool>(size_t(columns), false)) {}

  void Play(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
        if (end == bytes.size()) return;
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end;
      } else if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        LineFeed();
      } else if (c == '\b') {
        column_ = std::max(column_ - 1, 0);
      } else if (static_cast<unsigned char>(c) >= ' ') {
        Put(c);
      }
    }
  }

  // Row r as shown, without the blanks at its end.
  std::string Row(int r) const {
    std::string line = text_[size_t(r)];
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  bool Reversed(int r, int column) const { return reverse_[size_t(r)][size_t(column)]; }
  int rows() const { return int(text_.size()); }
  // Something was written beyond the last column.
  bool overflowed() const { return overflowed_; }

 private:
  void Put(char c) {
    if (column_ >= columns_) {
      overflowed_ = true;
      return;
    }
    text_[size_t(row_)][size_t(column_)] = c;
    reverse_[size_t(row_)][size_t(column_)] = reverse_on_;
    ++column_;
  }
  void LineFeed() {
    column_ = 0;  // the terminal's output turns a line feed into a new line
    if (row_ + 1 < rows()) {
      ++row_;
      return;
    }
    text_.erase(text_.begin());
    text_.push_back(std::string(size_t(columns_), ' '));
    reverse_.erase(reverse_.begin());
    reverse_.push_back(std::vector<bool>(size_t(columns_), false));
  }
  void EraseLine(int r, int from) {
    for (int c = from; c < columns_; ++c) {
      text_[size_t(r)][size_t(c)] = ' ';
      reverse_[size_t(r)][size_t(c)] = false;
    }
  }
  void Control(const std::string& parameters, char final) {
    const int n =
        parameters.empty() || parameters[0] == '?' ? 1 : std::max(std::stoi(parameters), 1);
    switch (final) {
      case 'A':
        row_ = std::max(row_ - n, 0);
        break;
      case 'B':
        row_ = std::min(row_ + n, rows() - 1);
        break;
      case 'K':
        EraseLine(row_, std::min(column_, columns_));
        break;
      case 'J':
        EraseLine(row_, std::min(column_, columns_));
        for (int r = row_ + 1; r < rows(); ++r) EraseLine(r, 0);
        break;
      case 'm':
        reverse_on_ = parameters == "7";
        break;
      default:
        break;
    }
  }

  int columns_;
  std::vector<std::string> text_;
  std::vector<std::vector<bool>> reverse_;
  int row_ = 0, column_ = 0;
  bool reverse_on_ = false;
  bool overflowed_ = false;
};

}  // namespace zirv::test_support
