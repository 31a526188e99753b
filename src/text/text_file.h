// Reading a text file line by line, by the rules that serve every text file
// the program reads:
// - a line ends at CR LF, at a CR alone or at an LF alone, so that files
//   written on DOS and on this host read alike; LF CR is two line ends;
// - zero bytes are dropped;
// - the file ends where no byte remains or at the first Ctrl-Z;
// - a line keeps at most kMaxLineLength characters; the rest of it is
//   dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zemp {

// Where a text file's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `capacity` bytes; returns how many, 0 at the end of the data.
  // Throws FileFailure when the read fails.
  virtual size_t Read(char* buffer, size_t capacity) = 0;
};

// Bytes held in memory, handed out at most `chunk` at a time.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes, size_t chunk = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  size_t Read(char* buffer, size_t capacity) override;

 private:
  std::string bytes_;
  size_t chunk_;
  size_t next_ = 0;
};

class TextFile {
 public:
  static constexpr size_t kMaxLineLength = 32767;

  explicit TextFile(std::unique_ptr<ByteSource> source, size_t bufferSize = 64 * 1024);

  // True when no byte remains or the next byte is a Ctrl-Z. Every reading
  // loop asks this before it reads a line.
  bool AtEnd();

  // At the Ctrl-Z that ended the file, takes it and reads on past it, as a
  // file that lines are appended to after a Ctrl-Z is read (the kill log):
  // true then; false when no Ctrl-Z ended the file.
  bool PassCtrlZ();

  // Replaces `line` with the next line, without its line end. Reuses the
  // string's storage, so a steady stream of lines allocates nothing.
  void ReadLine(std::string& line);

  // The bytes already read from the source that ReadLine has not taken yet,
  // cut wherever the source's last read ended, and how many bytes ReadLine
  // has taken in all. For looking ahead: the lines to come may differ from
  // what these bytes seem to hold.
  std::string_view Ahead() const {
    return sawCtrlZ_ ? std::string_view() : std::string_view(buffer_.data() + next_, end_ - next_);
  }
  uint64_t Taken() const { return before_ + next_; }

 private:
  // Makes at least one unread byte available; false at the end of the data.
  bool Fill();

  std::unique_ptr<ByteSource> source_;
  std::vector<char> buffer_;
  size_t next_ = 0;
  size_t end_ = 0;
  uint64_t before_ = 0;  // the bytes taken before the buffer's first
  bool sawCtrlZ_ = false;
  bool exhausted_ = false;
};

}  // namespace zemp
