// Text-mode reading of files.
//
// The engine reads every text file the way the run-time library of its
// original platform reads a file opened in text mode:
//   - a carriage return directly before a line feed belongs to the line end
//     and is dropped; any other carriage return is an ordinary character;
//   - the first byte 0x1A ends the data; nothing after it is delivered.
// Every text-file reader of the engine goes through this one place.
//
// Z4TextReader reads its file in large blocks and translates each block once,
// so line and character reads are plain copies out of its buffer. It takes
// over the reading of the FILE it is given: once a reader has read from a
// FILE, reading that FILE by other means gives bytes after the reader's block.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace zbl {

// Translates a complete text in place: cuts it at the first 0x1A and removes
// every carriage return that stands directly before a line feed. Returns the
// new length (never more than n).
std::size_t z4textdecode(char* data, std::size_t n);

class Z4TextReader {
  public:
    // Size of one raw read from the file.
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

    // A reader without a file: every read reports the end of the data.
    Z4TextReader() = default;
    // Reads the given file from its current position; the caller keeps the
    // file and closes it after the reader is gone. A null file is allowed and
    // reads as an empty one.
    explicit Z4TextReader(std::FILE* file) : file_(file) {}
    ~Z4TextReader();

    Z4TextReader(const Z4TextReader&) = delete;
    Z4TextReader& operator=(const Z4TextReader&) = delete;

    // Opens the named file for reading; the reader owns it and closes it.
    // Returns false (and holds no file) when it cannot be opened or is not a
    // regular file (see z4fopen).
    bool open(const char* path);
    // Closes an owned file and drops a borrowed one; the reader is then empty.
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // Next character as an unsigned char value, or EOF at the end of the data.
    int getc();

    // Like fgets: reads characters up to and including the next line feed,
    // at most size - 1 of them, and terminates them with a zero byte.
    // Returns buf, or null when the data ended before any character was read
    // (or size is below 1). A size of 1 stores the empty text.
    char* gets(char* buf, int size);

    // Reads one line without its line feed into line. Returns false when the
    // data ended before any character was read. A last line without a line
    // feed is returned like any other. Zero bytes are kept.
    bool getline(std::string& line);

    // True once every character of the data has been delivered.
    bool eof();
    // True when reading the file failed; the data read before stays valid.
    bool failed() const { return error_; }

  private:
    // Reads and translates the next block; false when no data is left.
    bool fill();

    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;   // next character to deliver
    std::size_t end_ = 0;   // end of the translated characters
    bool carryCR_ = false;  // a block ended in CR: it waits for the next byte
    bool done_ = false;     // no further raw data: end of file, 0x1A or error
    bool error_ = false;
};

// fgets over a text reader.
inline char* z4fgets(char* buf, int size, Z4TextReader& in) {
    return in.gets(buf, size);
}

// Reads the rest of the file, from its current position, in text mode into
// out (replacing its contents). Returns false on a read error; out then holds
// the text read before it. A null file gives false and an empty text.
bool z4textread(std::FILE* file, std::string& out);

// Reads a whole named file in text mode into out. Returns false when the
// file cannot be opened (out is then empty) or reading it fails.
bool z4textreadfile(const char* path, std::string& out);

}  // namespace zbl
