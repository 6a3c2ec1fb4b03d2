// The record readers' speed: for every format, a file of typical layout (three channels of 60000
// samples for the fixed-field volumes, one for the others) made in memory and read whole, format
// recognised, as the command reads it; the best of the runs in MB/s of file text.
//   bench_formats [REPEATS [FORMAT]]   (FORMAT: that format alone, for a profiler)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "records.h"
#include "repeats_argument.h"

namespace {

// Six builders each compose a complete synthetic file as a string, with samples from wave and
// number formatting from printed, and main then times parse_channels on those strings. Every text
// is built before the first clock reading, so composing never counts towards a result. The headers
// spell out the sample count or duration as literal text (60000, 600 s), so this constant cannot
// change without them.
constexpr int kSamples = 60000;

// The magnitude stays within 0.31, which the fixed columns depend on: times 980.665 it is at most
// 304.00615, and with a minus sign that fills a %10.5f field exactly. The channel shifts the
// phase, so channels differ.
double wave(int i, int channel) {
  return 0.3 * std::sin(0.013 * i + channel) * std::cos(0.0007 * i) + 0.01 * std::sin(1.1 * i);
}

// The format must consume exactly one double, which is why integers are printed through %.0f. Text
// beyond 63 characters would be cut.
std::string printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string at2() {
  std::string text = "PEER NGA STRONG MOTION DATABASE RECORD\nTEST 1/1/2000, STATION, 090\n"
                     "ACCELERATION TIME SERIES IN UNITS OF G\nNPTS=  60000, DT=   .0100 SEC\n";
  for (int i = 0; i < kSamples; ++i) {
    text += printed("%15.7E", wave(i, 0));
    // 60000 is a multiple of 5, so the last data line is closed too; the builders with 8 values a
    // line rely on the same.
    if (i % 5 == 4) text += '\n';
  }
  return text;
}

std::string two_column() {
  std::string text;
  for (int i = 0; i < kSamples; ++i) {
    text += printed("%.2f", i * 0.01) + printed(" %.7E\n", wave(i, 0));
  }
  return text;
}

std::string cosmos() {
  std::string text;
  for (int channel = 1; channel <= 3; ++channel) {
    text += "Corrected acceleration    (Format v01.20 with 13 text lines) Src: bench\n";
    for (int k = 2; k <= 8; ++k) text += "text line\n";
    text += "Sta Chan   " + std::to_string(channel) + ": " + std::to_string(channel * 90) +
            " deg\n";
    for (int k = 10; k <= 13; ++k) text += "text line\n";
    text += "100 Integer-header values follow on 10 lines, Format= (10I8)\n";
    for (int k = 0; k < 100; ++k) {
      // k counts from zero. Entry 53 repeats the angle of the channel line, so channel 2 has 180
      // in both places.
      text += printed("%8.0f", k == 0 ? 2 : k == 2 ? 4 : k == 53 ? channel * 90 : -999);
      if (k % 10 == 9) text += '\n';
    }
    text += "100 Real-header values follow on 20 lines, Format= (5F15.6)\n";
    for (int k = 0; k < 100; ++k) {
      text += printed("%15.6f", k == 33 ? 0.01 : -999.0);
      if (k % 5 == 4) text += '\n';
    }
    text += "  1 Comment line(s) follow, each starting with a \"|\":\n| bench\n";
    text += "   60000 acceleration pts, approx  600 secs, units=cm/sec2 (04), Format=(8F10.5)\n";
    for (int i = 0; i < kSamples; ++i) {
      text += printed("%10.5f", 980.665 * wave(i, channel));
      if (i % 8 == 7) text += '\n';
    }
    text += "End-of-data for Chan " + std::to_string(channel) + " acceleration\n";
  }
  return text;
}

std::string csmip() {
  std::string text;
  for (int channel = 1; channel <= 3; ++channel) {
    text += "Uncorrected Accelerogram Data          (Avol1 v2.0, 4/18 CSMIP)\n";
    for (int k = 2; k <= 6; ++k) text += "text line\n";
    text += "Chan  " + std::to_string(channel) + ":  " + std::to_string(channel * 90) + " Deg\n";
    for (int k = 8; k <= 13; ++k) text += "text line\n";
    for (int k = 0; k < 100; ++k) {
      text += printed("%5.0f", k);
      // 100 is no multiple of 16: six full lines hold 96 values, and the k == 99 test closes the
      // seventh after the remaining 4. The 50 reals below end the same way.
      if (k % 16 == 15 || k == 99) text += '\n';
    }
    for (int k = 0; k < 50; ++k) {
      text += printed("%10.5f", 0.0);
      if (k % 8 == 7 || k == 49) text += '\n';
    }
    text += " 60000 Accelerogram points at 100 pts/sec in units of g.       Format: (8f9.6)\n";
    for (int i = 0; i < kSamples; ++i) {
      text += printed("%9.6f", wave(i, channel));
      if (i % 8 == 7) text += '\n';
    }
    text += "/&  ----------  End of Data for Station Channel   " + std::to_string(channel) +
            "  ----------\n";
  }
  return text;
}

std::string knet() {
  const char* labels[][2] = {
      {"Origin Time", "2018/01/24 19:51:00"}, {"Lat.", "41.008"}, {"Long.", "142.427"},
      {"Depth. (km)", "34"}, {"Mag.", "6.3"}, {"Station Code", "AOM001"},
      {"Station Lat.", "41.5119"}, {"Station Long.", "140.9125"}, {"Station Height(m)", "30"},
      {"Record Time", "2018/01/24 19:51:47"}, {"Sampling Freq(Hz)", "100Hz"},
      {"Duration Time(s)", "600"}, {"Dir.", "N-S"}, {"Scale Factor", "2000(gal)/8388608"},
      {"Max. Acc. (gal)", "0"}, {"Last Correction", "2018/01/24 19:51:32"}, {"Memo.", ""}};
  std::string text;
  for (const auto& label : labels) {
    text += label[0];
    // Pads the label to 18 columns. The subtraction is unsigned, so a label longer than 18 would
    // wrap to a huge count and make append throw; the longest here has 17.
    text.append(18 - std::string(label[0]).size(), ' ');
    text += std::string(label[1]) + "\n";
  }
  for (int i = 0; i < kSamples; ++i) {
    // Samples are whole counts, which the header's scale factor turns into gal: 310000 counts are
    // about 73.9 gal.
    text += printed("%9.0f", std::round(1e6 * wave(i, 1)));
    if (i % 8 == 7) text += '\n';
  }
  return text;
}

std::string esm() {
  std::string text =
      "EVENT_NAME: BENCH\nNETWORK: IT\nSTATION_CODE: AMT\nLOCATION: \nSTREAM: HNE\n"
      "NDATA: 60000\nSAMPLING_INTERVAL_S: 0.010000\nUNITS: cm/s^2\nDATA_TYPE: ACCELERATION\n";
  for (int i = 0; i < kSamples; ++i) text += printed("%.6E\n", 980.665 * wave(i, 2));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // The count is capped at 2 so that a format name in argv[2] is not passed on as an argument to
  // the repeats parser.
  const int repeats = bench::RepeatsArgument(argc > 2 ? 2 : argc, argv, 20);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"at2", at2()},     {"two-column", two_column()}, {"cosmos", cosmos()},
                        {"csmip", csmip()}, {"knet", knet()},             {"esm", esm()}};
  std::printf("%-12s %10s %10s %10s\n", "format", "bytes", "samples", "MB/s");
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Case& c : cases) {
    // A name that matches no case leaves just the table heading.
    if (!only.empty() && only != c.name) continue;
    double best = 1e300;
    std::size_t samples = 0;
    for (int r = 0; r < repeats; ++r) {
      auto start = std::chrono::steady_clock::now();
      std::vector<vibrek_spectrum::Record> records =
          vibrek_spectrum::parse_channels(c.name, c.text, "");
      // The clock is read while records is still alive, so freeing the result is not timed.
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds < best) best = seconds;
      // Reset on each run, so the total covers one parse, summed over its channels.
      samples = 0;
      for (const auto& record : records) samples += record.acc.size();
    }
    std::printf("%-12s %10zu %10zu %10.1f\n", c.name, c.text.size(), samples,
                static_cast<double>(c.text.size()) / best / 1e6);
  }
  return 0;
}
