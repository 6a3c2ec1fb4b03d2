#include "records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "arguments.h"
#include "formats/format.h"
#include "formats/reading.h"
#include "text.h"
#include "thread_start.h"

namespace vibrek_spectrum {

namespace {

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ends_with_at2(const std::string& path) {
  if (path.size() < 4) return false;
  std::string_view tail(path.data() + path.size() - 4, 4);
  std::string_view rest = tail;
  return take_word(&rest, ".AT2");
}

// The bytes a format is recognised from: enough for the longest text header of its first lines.
constexpr std::size_t kHeadBytes = 1 << 16;

// The files record_names_each gives each thread at least.
constexpr std::size_t kNamesPerThread = 64;

// The bytes of a file, read straight into a buffer of their size that nothing fills before the
// read does: a record's text is read once, not copied on, and not cleared first.
class FileText {
 public:
  std::string_view view() const { return std::string_view(data_.get(), size_); }

  // The bytes of path (at most limit); any fault is "cannot read: " and the system's words.
  static FileText read(const std::string& path,
                       std::size_t limit = static_cast<std::size_t>(-1)) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail(path + ": cannot read: " + std::strerror(errno));
    // A regular file is read into its size and one byte more, so that the read that finds its
    // end needs no larger buffer; anything else, or a file that grew, into a doubling one.
    std::size_t capacity = kFirstCapacity;
    struct stat info;
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uintmax_t>(info.st_size) < static_cast<std::size_t>(-1)) {
      capacity = static_cast<std::size_t>(info.st_size) + 1;
    }
    FileText text;
    text.reserve(std::min(capacity, limit));
    while (text.size_ < limit) {
      if (text.size_ == text.capacity_) {
        text.reserve(std::min(text.capacity_ > limit / 2 ? limit : 2 * text.capacity_, limit));
      }
      ssize_t got = ::read(fd.get(), text.data_.get() + text.size_,
                           std::min(text.capacity_ - text.size_, kLargestRead));
      if (got < 0) {
        if (errno == EINTR) continue;
        fail(path + ": cannot read: " + std::strerror(errno));
      }
      if (got == 0) break;
      text.size_ += static_cast<std::size_t>(got);
    }
    return text;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 1 << 16;
  static constexpr std::size_t kLargestRead = 1 << 30;

  // Room for capacity bytes, the ones read kept.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (size_ != 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The driver to read content with: the one named, else the first whose test recognises it, else
// AT2 for the extension, else two-column.
const FormatDriver& driver_for(const std::string& path, std::string_view content,
                               const std::string& format) {
  if (!format.empty()) {
    const FormatDriver* named = find_format(format);
    if (named == nullptr) fail(path + ": no reader for the format " + py_repr(format));
    return *named;
  }
  for (const FormatDriver& driver : format_drivers()) {
    if (driver.detect != nullptr && driver.detect(content)) return driver;
  }
  return *find_format(ends_with_at2(path) ? "at2" : "two-column");
}

// "PATH#N" as (PATH, N) when N is a channel number and no file is called PATH#N; false otherwise.
bool channel_reference(const std::string& name, std::string* path, int* channel) {
  std::size_t hash = name.rfind('#');
  if (hash == std::string::npos || hash + 1 == name.size() || name.size() - hash > 7) return false;
  int number = 0;
  for (std::size_t i = hash + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  struct stat info;
  if (::stat(name.c_str(), &info) == 0) return false;
  *path = name.substr(0, hash);
  *channel = number;
  return true;
}

// The text of a record file; the faults of read_file.
FileText record_text(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(path + ": no such file");
    fail(path + ": cannot read: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) fail(path + ": is a folder, not a record file");
  return FileText::read(path);
}

}  // namespace

std::string read_file(const std::string& path) { return std::string(record_text(path).view()); }

std::vector<Record> parse_channels(const std::string& path, std::string_view content,
                                   const std::string& units, const std::string& format) {
  if (!is_utf8(content)) fail(path + ": not a text file");
  const FormatDriver& driver = driver_for(path, content, format);
  std::vector<Record> records = driver.read(path, content, units);
  for (std::size_t i = 1; i < records.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (records[i].channel == records[j].channel) {
        fail(path + ": two channels numbered " + std::to_string(records[i].channel) +
             ": PATH#N cannot name them");
      }
    }
  }
  for (Record& record : records) {
    record.name = records.size() > 1 ? path + "#" + std::to_string(record.channel) : path;
  }
  return records;
}

std::vector<Record> read_channels(const std::string& path, const std::string& units,
                                  const std::string& format) {
  FileText content = record_text(path);
  return parse_channels(path, content.view(), units, format);
}

Record parse_record(const std::string& path, std::string_view content, const std::string& units,
                    const std::string& format) {
  std::vector<Record> records = parse_channels(path, content, units, format);
  return std::move(records.front());
}

Record read_record(const std::string& name, const std::string& units, const std::string& format) {
  std::string path;
  int channel = 0;
  if (!channel_reference(name, &path, &channel)) {
    FileText content = record_text(name);
    std::vector<Record> records = parse_channels(name, content.view(), units, format);
    if (records.size() > 1) {
      fail(name + ": the file holds " + std::to_string(records.size()) +
           " channels: name one as " + name + "#N");
    }
    return std::move(records.front());
  }
  FileText content = record_text(path);
  std::vector<Record> records = parse_channels(path, content.view(), units, format);
  for (Record& record : records) {
    if (record.channel == channel) {
      record.name = name;
      return std::move(record);
    }
  }
  std::string numbers;
  for (const Record& record : records) {
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(record.channel);
  }
  fail(name + ": the file has no channel " + std::to_string(channel) + " (its channels: " +
       numbers + ")");
}

std::vector<std::string> record_names(const std::string& path, const std::string& format) {
  // Only a regular file is looked into (a pipe is read once, when its record is); its first
  // bytes tell its format, and only a format of several channels needs the whole file.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {path};
  if (!format.empty() && find_format(format) != nullptr && !find_format(format)->several_channels) {
    return {path};
  }
  const FormatDriver& driver = driver_for(path, FileText::read(path, kHeadBytes).view(), format);
  if (!driver.several_channels) return {path};
  FileText content = record_text(path);
  if (!is_utf8(content.view())) return {path};  // the reader's own fault comes when it is read
  std::vector<std::string> names;
  try {
    for (const Record& record : parse_channels(path, content.view(), "", driver.name)) {
      names.push_back(record.name);
    }
  } catch (const RecordError&) {
    return {path};  // the fault is reported when the file itself is read
  }
  return names;
}

std::vector<std::vector<std::string>> record_names_each(const std::vector<std::string>& paths,
                                                        const std::string& format) {
  std::vector<std::vector<std::string>> found(paths.size());
  // A file takes some 15 microseconds (its first 64 KiB read and looked at): threads pay for
  // their start only over a few hundred files each.
  std::size_t threads = std::min(usable_cores(), paths.size() / kNamesPerThread + 1);
  std::atomic<bool> out_of_memory{false};
  for_each_index(paths.size(), threads, [&](std::size_t i) {
    try {
      found[i] = record_names(paths[i], format);
    } catch (const std::exception&) {
      try {
        found[i] = {paths[i]};
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
    }
  });
  if (out_of_memory) throw std::bad_alloc();
  return found;
}

std::vector<double> parse_periods(const std::string& path, std::string_view content) {
  if (!is_utf8(content)) fail(path + ": not a text file");
  std::vector<double> periods;
  std::ptrdiff_t line_number = 0;
  for (std::string_view line : split_lines(content)) {
    ++line_number;
    line = line.substr(0, line.find('#'));
    for_each_field(line, [&](std::string_view field) {
      double period = number(field, path, line_number, "period");
      try {
        checked_values({period}, ValueRange::kPeriod, where(path, line_number));
      } catch (const ArgumentError& e) {
        fail(e.what());
      }
      periods.push_back(period);
      return true;
    });
  }
  if (periods.empty()) fail(path + ": no periods in the file");
  return periods;
}

std::vector<double> read_periods(const std::string& path) {
  return parse_periods(path, FileText::read(path).view());
}

}  // namespace vibrek_spectrum
