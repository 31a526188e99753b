#include "text/text_file.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace zemp {
namespace {
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
}  // namespace

size_t StringSource::Read(char* buffer, size_t capacity) {
  size_t count = std::min({capacity, chunk_, bytes_.size() - next_});
  std::memcpy(buffer, bytes_.data() + next_, count);
  next_ += count;
  return count;
}

TextFile::TextFile(std::unique_ptr<ByteSource> source, size_t bufferSize)
    : source_(std::move(source)), buffer_(bufferSize) {}

bool TextFile::Fill() {
  if (sawCtrlZ_) return false;
  if (next_ < end_) return true;
  if (exhausted_) return false;
  before_ += end_;
  next_ = 0;
  end_ = source_->Read(buffer_.data(), buffer_.size());
  if (end_ == 0) {
    exhausted_ = true;
    return false;
  }
  return true;
}

bool TextFile::AtEnd() {
  if (!Fill()) return true;
  if (buffer_[next_] == kCtrlZ) {
    sawCtrlZ_ = true;
    return true;
  }
  return false;
}

bool TextFile::PassCtrlZ() {
  if (!sawCtrlZ_) return false;
  sawCtrlZ_ = false;
  ++next_;
  return true;
}

void TextFile::ReadLine(std::string& line) {
  line.clear();
  while (Fill()) {
    const char* start = buffer_.data() + next_;
    size_t available = end_ - next_;
    // Take the run of ordinary bytes in one go.
    std::string_view bytes(start, available);
    size_t run = FindControl(bytes);
    while (run < available && start[run] != kCR && start[run] != kLF && start[run] != kCtrlZ &&
           start[run] != 0) {
      run = FindControl(bytes, run + 1);
    }
    if (run > 0) {
      size_t room = kMaxLineLength - std::min(line.size(), kMaxLineLength);
      line.append(start, std::min(run, room));
      next_ += run;
      if (run == available) continue;  // the line goes on in the next read
    }
    char c = start[run];
    if (c == kCtrlZ) {
      sawCtrlZ_ = true;
      return;
    }
    ++next_;
    if (c == kCR) {
      if (Fill() && buffer_[next_] == kLF) ++next_;
      return;
    }
    if (c == kLF) return;
    // Zero bytes go in one sweep: a file of them (a sparse one, say) is
    // passed over at the speed of reading it. One between a CR and an LF
    // parts them, so that they end two lines.
    while (next_ < end_ && buffer_[next_] == 0) ++next_;
  }
}

}  // namespace zemp
