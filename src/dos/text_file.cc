#include "dos/text_file.h"

#include <algorithm>
#include <cstring>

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
  if (next_ < end_) return true;
  if (exhausted_ || sawCtrlZ_) return false;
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
    next_ = end_ = 0;
    return true;
  }
  return false;
}

void TextFile::ReadLine(std::string& line) {
  line.clear();
  // Whether the last byte taken into the line was an LF that did not follow
  // a CR: a CR right after such an LF does not end the line.
  bool afterBareLF = false;
  while (Fill()) {
    const char* start = buffer_.data() + next_;
    size_t available = end_ - next_;
    // Take the run of ordinary bytes in one go.
    size_t run = 0;
    while (run < available) {
      char c = start[run];
      if (c == kCR || c == kCtrlZ || c == 0 || c == kLF) break;
      ++run;
    }
    if (run > 0) {
      size_t room = kMaxLineLength - std::min(line.size(), kMaxLineLength);
      line.append(start, std::min(run, room));
      next_ += run;
      afterBareLF = false;
      continue;
    }
    char c = start[0];
    if (c == kCtrlZ) {
      sawCtrlZ_ = true;
      next_ = end_ = 0;
      return;
    }
    ++next_;
    if (c == 0) {
      // In LF NUL CR the CR does not follow the LF directly. Zero bytes go
      // in one sweep: a file of them (a sparse one, say) is passed over at
      // the speed of reading it.
      afterBareLF = false;
      while (next_ < end_ && buffer_[next_] == 0) ++next_;
      continue;
    }
    if (c == kCR && !afterBareLF) {
      if (Fill() && buffer_[next_] == kLF) ++next_;
      return;
    }
    // A bare LF, or a CR right after one: ordinary characters.
    if (line.size() < kMaxLineLength) line.push_back(c);
    afterBareLF = (c == kLF);
  }
}

}  // namespace zemp
