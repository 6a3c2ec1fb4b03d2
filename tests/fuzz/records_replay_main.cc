// Runs the record readers' fuzz target without libFuzzer: over the seed files given on the command
// line, every truncation of each (as a cut-off download leaves it), and random mutations of them
// (bytes replaced, inserted, deleted, with a fixed seed), each read by each of the readers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Builds file bodies in memory and passes each to the fuzz entry point once per reader. Seeds are
// loaded first, from files or from the regular files directly inside a directory; then come their
// prefixes, their mutations and finally seedless noise. The target reports a violation by
// aborting, so the closing count is printed only when every call returned.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" const int kRecordReaders;

namespace {

long count = 0;

// The target takes its first byte modulo the reader count as the selector, so one slot is inserted
// in front and rewritten for each call.
void run_all_readers(std::vector<std::uint8_t> body) {
  body.insert(body.begin(), 0);
  for (int reader = 0; reader < kRecordReaders; ++reader) {
    body[0] = static_cast<std::uint8_t>(reader);
    LLVMFuzzerTestOneInput(body.data(), body.size());
    ++count;
  }
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (int a = 1; a < argc; ++a) {
    const std::filesystem::path arg(argv[a]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) seeds.push_back(read_file(entry.path()));
      }
    } else {
      seeds.push_back(read_file(arg));
    }
  }
  // Without seeds the run fails, so a mistyped or empty directory cannot pass.
  if (seeds.empty()) return 1;
  // One generator serves all seeds in turn, so adding or reordering seeds changes the later
  // mutations.
  std::mt19937 random(20261226);
  const char alphabet[] = "0123456789+-.eE \t\r\n\x0b\x0c\x1c,=#'\"NPTSDnaif\xc3\xa9\xff";
  for (const auto& seed : seeds) {
    // Both ends count: a 200-byte seed gives 201 bodies, from empty to whole.
    for (std::size_t cut = 0; cut <= seed.size(); ++cut) {
      run_all_readers(std::vector<std::uint8_t>(seed.begin(), seed.begin() + cut));
    }
    for (int round = 0; round < 3000; ++round) {
      std::vector<std::uint8_t> mutated = seed;
      int edits = 1 + static_cast<int>(random() % 8);
      for (int e = 0; e < edits; ++e) {
        // The position may equal the size, which lets an insertion append; replacing and erasing
        // must check for it.
        std::size_t at = mutated.empty() ? 0 : random() % (mutated.size() + 1);
        std::uint8_t byte = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                                              : alphabet[random() % (sizeof alphabet - 1)];
        switch (random() % 3) {
          case 0:
            if (at < mutated.size()) mutated[at] = byte;
            break;
          case 1:
            mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), byte);
            break;
          default:
            if (at < mutated.size()) {
              mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
      }
      run_all_readers(mutated);
    }
  }
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> noise(random() % 200);
    for (auto& byte : noise) byte = alphabet[random() % (sizeof alphabet - 1)];
    run_all_readers(noise);
  }
  std::printf("read %ld inputs\n", count);
  return 0;
}
